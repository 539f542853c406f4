#include "platform/linux/fd_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FdTerminalOutput::FdTerminalOutput(int fd) : fd_(fd), writeFd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Retire();  // nothing to write to (the stream was closed before we started)
        return;
    }
    terminal_ = ::isatty(fd) == 1;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        return;  // a file takes every write at once, and keeps its own offset and append mode
    }
    if (S_ISSOCK(st.st_mode)) {
        socket_ = true;  // non-blocking per call, the shared socket left as it is
        return;
    }
    // A pipe or a terminal: a description of our own, so that O_NONBLOCK does not reach the shell
    // or whoever else shares the original one.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        writeFd_ = own;
        ownFd_ = true;
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
        restoreFlags_ = flags;
    }
}

FdTerminalOutput::~FdTerminalOutput() {
    if (ownFd_ && !gone_) {
        ::close(writeFd_);
    }
    if (restoreFlags_ >= 0 && !gone_) {
        ::fcntl(fd_, F_SETFL, restoreFlags_);
    }
}

TerminalWrite FdTerminalOutput::Write(std::string_view data) {
    using Outcome = TerminalWrite::Outcome;
    while (!gone_) {
        const ssize_t n = socket_ ? ::send(writeFd_, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(writeFd_, data.data(), data.size());
        if (n > 0 || data.empty()) {
            return {Outcome::Taken, n > 0 ? static_cast<size_t>(n) : 0};
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return {Outcome::Waiting, 0};
        }
        if (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) {
            return {Outcome::NoRoom, 0};
        }
        Retire();  // the reader is gone (EPIPE, a hung-up terminal) or the descriptor is unusable
    }
    return {Outcome::Gone, 0};
}

bool FdTerminalOutput::WaitWritable(int timeoutMs) {
    if (gone_) {
        return false;
    }
    pollfd p{writeFd_, POLLOUT, 0};
    return ::poll(&p, 1, timeoutMs) >= 0 || errno == EINTR;
}

void FdTerminalOutput::Retire() {
    gone_ = true;
    if (ownFd_) {
        ::close(writeFd_);
    }
    writeFd_ = -1;
    // The number stays taken, by /dev/null: a file or socket opened later must not land on it.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        if (null != fd_) {
            ::dup2(null, fd_);
            ::close(null);
        }
    }
}

TerminalRead FdTerminalInput::ReadSome(std::string& bytes) {
    char buffer[16384];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
        return TerminalRead::Bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return TerminalRead::Nothing;
    }
    return TerminalRead::End;
}

}  // namespace platform

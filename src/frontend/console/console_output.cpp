#include "frontend/console/console_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tamix {

namespace {

constexpr std::string_view kColourEnd = "\033[0m";

std::string DroppedNotice(size_t count) {
    return "(" + std::to_string(count) + (count == 1 ? " line" : " lines") +
           " dropped: the output was not read in time)\n";
}

}  // namespace

std::string ShowControlCharacters(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
            shown += '^';
            shown += static_cast<char>(byte ^ 0x40);
        } else {
            shown += c;
        }
    }
    return shown;
}

ConsoleOutput::ConsoleOutput(int fd, size_t capacity) : fd_(fd), writeFd_(fd), capacity_(capacity) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Break();  // nothing to write to (the stream was closed before we started)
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

ConsoleOutput::~ConsoleOutput() {
    Drain(0);
    if (ownFd_ && !closed_) {
        ::close(writeFd_);
    }
    if (restoreFlags_ >= 0 && !closed_) {
        ::fcntl(fd_, F_SETFL, restoreFlags_);
    }
}

bool ConsoleOutput::Fits(size_t bytes) const {
    return buffer_.size() - sent_ + bytes <= capacity_;
}

void ConsoleOutput::Line(std::string_view text, std::string_view colour) {
    if (closed_) {
        return;
    }
    Flush();  // room first, if the reader has taken some
    std::string line;
    line.reserve(text.size() + colour.size() + kColourEnd.size() + 1);
    line += colour;
    line += terminal_ ? ShowControlCharacters(text) : std::string(text);
    if (!colour.empty()) {
        line += kColourEnd;
    }
    line += '\n';
    if (dropped_ > 0) {
        const std::string notice = DroppedNotice(dropped_);
        if (!Fits(notice.size() + line.size())) {
            ++dropped_;
            return;
        }
        buffer_ += notice;
        dropped_ = 0;
    }
    if (!Fits(line.size())) {
        ++dropped_;
        return;
    }
    buffer_ += line;
    Flush();
}

void ConsoleOutput::Flush() {
    while (!closed_ && sent_ < buffer_.size()) {
        const char* data = buffer_.data() + sent_;
        const size_t size = buffer_.size() - sent_;
        const ssize_t n = socket_ ? ::send(writeFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(writeFd_, data, size);
        if (n > 0) {
            sent_ += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) {
            // A full disk may have room again later: these lines are lost, not the stream.
            dropped_ += static_cast<size_t>(
                std::count(buffer_.begin() + static_cast<std::ptrdiff_t>(sent_), buffer_.end(), '\n'));
            sent_ = buffer_.size();
            break;
        }
        Break();  // the reader is gone (EPIPE, a hung-up terminal) or the descriptor is unusable
    }
    if (sent_ == buffer_.size()) {
        buffer_.clear();
        sent_ = 0;
    } else if (sent_ > capacity_ / 2) {
        buffer_.erase(0, sent_);
        sent_ = 0;
    }
}

void ConsoleOutput::Drain(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Flush();
    while (Pending()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        pollfd p{writeFd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            return;
        }
        Flush();
    }
}

void ConsoleOutput::Break() {
    closed_ = true;
    buffer_.clear();
    sent_ = 0;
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

}  // namespace tamix

#include "platform/linux/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace platform {

namespace {

volatile sig_atomic_t signalWriteFd = -1;

void OnSignal(int number) {
    const int saved = errno;
    const char byte = number == SIGHUP ? kHangUpByte : kTerminationByte;
    [[maybe_unused]] ssize_t ignored = ::write(signalWriteFd, &byte, 1);
    errno = saved;
}

void Catch(int number, struct sigaction* old) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, old);
}

}  // namespace

SignalPipe::SignalPipe() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    signalWriteFd = fds_[1];
    Catch(SIGINT, &oldInt_);
    Catch(SIGTERM, &oldTerm_);
}

SignalPipe::~SignalPipe() {
    if (fds_[0] < 0) {
        return;
    }
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    if (hangUpCaught_) {
        sigaction(SIGHUP, &oldHup_, nullptr);
    }
    signalWriteFd = -1;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void SignalPipe::CatchHangUp() {
    if (fds_[0] < 0 || hangUpCaught_) {
        return;
    }
    hangUpCaught_ = true;
    Catch(SIGHUP, &oldHup_);
}

SignalsCame SignalPipe::Drain() {
    SignalsCame came;
    char buffer[64];
    for (ssize_t n; fds_[0] >= 0 && (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == kHangUpByte) {
                ++came.hangUps;
            } else {
                came.termination = true;
            }
        }
    }
    return came;
}

void IgnoreUnusedSignals() {
    const int unused[] = {SIGPIPE, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                          SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR,  SIGXFSZ};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Only those still at their default: a handler someone installed on purpose stays.
    auto ignoreIfDefault = [&ignore](int number) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            sigaction(number, &ignore, nullptr);
        }
    };
    for (const int number : unused) {
        ignoreIfDefault(number);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        ignoreIfDefault(number);
    }
}

}  // namespace platform

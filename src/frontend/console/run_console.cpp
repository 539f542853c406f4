#include "frontend/console/run_console.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include "controls/scheduler.h"
#include "core/principal.h"
#include "platform/clock.h"
#include "platform/console_windows.h"
#include "platform/platform.h"

namespace tamix {

namespace {

int signalWriteFd = -1;

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(signalWriteFd, &byte, 1);
    errno = saved;
}

// SIGINT and SIGTERM become a byte in a pipe; the loop does the rest.
class SignalPipe {
  public:
    SignalPipe() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds_[0] = fds_[1] = -1;
            return;
        }
        signalWriteFd = fds_[1];
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~SignalPipe() {
        if (fds_[0] < 0) {
            return;
        }
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        signalWriteFd = -1;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int ReadFd() const { return fds_[0]; }

  private:
    int fds_[2] = {-1, -1};
    struct sigaction oldInt_ {
    }, oldTerm_{};
};

}  // namespace

int RunConsole(platform::Platform& platform, const std::string& appFolder, ConsoleIo io) {
    SignalPipe signals;
    if (io.signalFd < 0) {
        io.signalFd = signals.ReadFd();
    }
    ConsoleFrontend frontend(io);
    if (platform.dialogs == nullptr) {
        platform.dialogs = &frontend;
    }
    if (platform.consoles != nullptr) {
        platform.consoles->SetViewer(&frontend);
    }
    int exitCode = 0;
    {
        platform::Clock* clock = platform.clock;
        controls::Scheduler scheduler([clock] { return clock != nullptr ? clock->TickMs() : 0; });
        Principal principal(platform, scheduler, appFolder);
        frontend.Attach(principal);
        principal.Load();
        exitCode = principal.ExitRequested() ? principal.ExitCode() : frontend.Run();
        frontend.Detach();
    }
    if (platform.consoles != nullptr) {
        platform.consoles->SetViewer(nullptr);
    }
    if (platform.dialogs == &frontend) {
        platform.dialogs = nullptr;
    }
    return exitCode;
}

}  // namespace tamix

#include "control/ctl_client.h"

#include <windows.h>

#include <chrono>

#include "base/text.h"
#include "control/control_paths.h"
#include "control/control_protocol.h"
#include "control/ctl_request.h"
#include "control/win32/pipe_security.h"
#include "platform/win32/system/wide_text.h"

namespace control {

namespace {

constexpr const char* kPrefix = kCtlPrefix;

using Clock = std::chrono::steady_clock;

DWORD MsLeft(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) {
        return INFINITE;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) {
            ::CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// One overlapped read or write on the pipe, waited for up to the deadline; false when it failed or
// did not finish in time (then it is cancelled).
bool Transfer(HANDLE pipe, HANDLE event, bool write, char* data, DWORD size, DWORD& done,
              Clock::time_point deadline, bool& late) {
    OVERLAPPED operation{};
    operation.hEvent = event;
    ::ResetEvent(event);
    const BOOL started = write ? ::WriteFile(pipe, data, size, nullptr, &operation)
                               : ::ReadFile(pipe, data, size, nullptr, &operation);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    if (::WaitForSingleObject(event, MsLeft(deadline)) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &operation);
        ::GetOverlappedResult(pipe, &operation, &done, TRUE);
        late = true;
        return false;
    }
    return ::GetOverlappedResult(pipe, &operation, &done, TRUE) != FALSE;
}

// A streaming answer: its text, then every line the launcher sends as it comes, until it ends the
// connection (the launcher ended) or out can no longer be written to.
int FollowStream(HANDLE pipe, HANDLE event, const std::string& text, const std::string& pending,
                 std::ostream& out, bool terminal) {
    const auto write = [&](const std::string& bytes) {
        out << (terminal ? base::ShowControlCharacters(bytes) : bytes);
        out.flush();
        return static_cast<bool>(out);
    };
    if (!write(text) || !write(pending)) {
        return kCtlDone;
    }
    const auto forever = Clock::time_point::max();
    while (true) {
        char buffer[16384];
        DWORD done = 0;
        bool late = false;
        if (!Transfer(pipe, event, false, buffer, sizeof buffer, done, forever, late) ||
            !write(std::string(buffer, done))) {
            return kCtlDone;
        }
    }
}

}  // namespace

int RunCtl(const std::string& rootOrKey, const std::vector<std::string>& words, std::ostream& out,
           std::ostream& err, const CtlOptions& options) {
    CtlRequest request;
    if (const int refused = PrepareCtlRequest(rootOrKey, words, err, options, request); refused != kCtlDone) {
        return refused;
    }
    std::string line = request.line;
    const std::string& key = request.key;
    const std::string& target = request.target;
    const std::string name = PipeName(key);
    const std::wstring wideName = base::Widen(name);

    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    const auto noAnswer = [&]() {
        err << kPrefix << "the launcher of " << target << " did not answer within "
            << options.timeoutMs / 1000.0 << " s\n";
        return kCtlNoLauncher;
    };
    // The launcher's identity level only: a pipe's server may learn who we are, not act as us.
    HANDLE opened = INVALID_HANDLE_VALUE;
    while (true) {
        opened =
            ::CreateFileW(wideName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            break;
        }
        const DWORD why = ::GetLastError();
        if (why == ERROR_PIPE_BUSY) {
            // Every instance taken (a launcher too busy to make the next): wait until the deadline.
            if (MsLeft(deadline) == 0) {
                return noAnswer();
            }
            ::WaitNamedPipeW(wideName.c_str(), std::min<DWORD>(MsLeft(deadline), 100));
            continue;
        }
        if (why == ERROR_ACCESS_DENIED) {
            err << kPrefix << "permission denied: " << name
                << " belongs to another user (a launcher may be controlled only by its own user, SYSTEM "
                   "or an administrator)\n";
            return kCtlRefused;
        }
        err << kPrefix << "no launcher runs for " << target << " (" << name << ": "
            << base::SystemErrorText(why) << ")\n";
        return kCtlNoLauncher;
    }
    Handle pipe(opened);
    std::string why;
    if (!PipeOwnedByTrusted(pipe.get(), why)) {
        err << kPrefix << "not sent to " << name << ": " << why << "\n";
        return kCtlRefused;
    }
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (event.get() == nullptr) {
        err << kPrefix << "cannot make an event: " << base::SystemErrorText(::GetLastError()) << "\n";
        return kCtlNoLauncher;
    }

    line += '\n';
    bool late = false;
    std::size_t sent = 0;
    while (sent < line.size()) {
        DWORD done = 0;
        if (!Transfer(pipe.get(), event.get(), true, line.data() + sent,
                      static_cast<DWORD>(line.size() - sent), done, deadline, late)) {
            if (late) {
                return noAnswer();
            }
            break;  // refused at the door: its answer may be waiting to be read
        }
        sent += done;
    }
    std::string received;
    Answer answer;
    while (true) {
        char buffer[16384];
        DWORD done = 0;
        if (!Transfer(pipe.get(), event.get(), false, buffer, sizeof buffer, done, deadline, late)) {
            if (late) {
                return noAnswer();
            }
            err << kPrefix << "the launcher of " << target << " ended the connection without answering\n";
            return kCtlNoLauncher;
        }
        received.append(buffer, done);
        const std::size_t used = ParseAnswer(received, answer);
        if (used == std::string::npos) {
            err << kPrefix << "the launcher's answer could not be read\n";
            return kCtlNoLauncher;
        }
        if (used > 0) {
            received.erase(0, used);
            break;
        }
    }
    if (answer.status == 0 && !answer.stream.empty()) {
        return FollowStream(pipe.get(), event.get(), answer.text, received, out, options.outIsTerminal);
    }
    if (answer.status == 0) {
        PrintCtlText(out, answer.text, options.outIsTerminal);
        return kCtlDone;
    }
    PrintCtlText(err, answer.text, options.errIsTerminal);
    return kCtlRefused;
}

}  // namespace control

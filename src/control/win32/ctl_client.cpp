#include "control/ctl_client.h"

#include <windows.h>

#include <chrono>
#include <filesystem>

#include "base/text.h"
#include "control/control_paths.h"
#include "control/control_protocol.h"
#include "control/win32/pipe_security.h"
#include "platform/win32/system/wide_text.h"

namespace control {

namespace {

constexpr const char* kPrefix = "tamix-launcher: ";

using Clock = std::chrono::steady_clock;

DWORD MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

void PrintText(std::ostream& stream, const std::string& answer, bool terminal) {
    const std::string text = terminal ? base::ShowControlCharacters(answer) : answer;
    stream << text;
    if (!text.empty() && text.back() != '\n') {
        stream << '\n';
    }
    stream.flush();
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(base::Widen(path)), error);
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

}  // namespace

int RunCtl(const std::string& rootOrKey, const std::vector<std::string>& words, std::ostream& out,
           std::ostream& err, const CtlOptions& options) {
    std::string line;
    for (const std::string& word : words) {
        if (word.find_first_of("\r\n") != std::string::npos) {
            err << kPrefix << "a command cannot contain a line break\n";
            return kCtlRefused;
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) {
        err << kPrefix << "no command given (try: ctl help)\n";
        return kCtlRefused;
    }

    // A folder by that name wins over a key that looks the same.
    std::string key = rootOrKey;
    std::string target = rootOrKey;
    if (!LooksLikeSettingsKey(rootOrKey) || IsFolder(rootOrKey)) {
        const std::string root = ServerRootOf(rootOrKey.empty() ? "." : rootOrKey);
        if (!IsFolder(root)) {
            err << kPrefix << "no folder " << root << "\n";
            return kCtlNoLauncher;
        }
        if (!options.keyOfRoot) {
            err << kPrefix << "cannot name the launcher of " << root << "\n";
            return kCtlNoLauncher;
        }
        key = options.keyOfRoot(root);
        target = root;
    }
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
            break;
        }
    }
    if (answer.status == 0) {
        PrintText(out, answer.text, options.outIsTerminal);
        return kCtlDone;
    }
    PrintText(err, answer.text, options.errIsTerminal);
    return kCtlRefused;
}

}  // namespace control

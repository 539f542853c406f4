#include "platform/win32/win32_processes.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/monotonic.h"
#include "platform/console_capture.h"
#include "platform/win32/capture_file.h"
#include "platform/win32/ctrl_c_sender.h"
#include "platform/win32/system/wide_text.h"

namespace platform {
namespace {

using win32::CaptureOpen;
using win32::EndsWithLineEnd;
using win32::FileSize;
using win32::LocalTimeText;
using win32::OpenCaptureForAppend;
using win32::RotateIfFull;
using win32::WriteAllTo;

constexpr size_t kPruneFloor = 16;

HANDLE AsHandle(base::Waitable end) {
    return reinterpret_cast<HANDLE>(end.SystemHandle());
}

// A path for CreateProcessW, which takes neither "/" nor, for its folder, the "\\?\" form.
std::wstring ProcessPath(const std::string& path) {
    std::wstring wide = base::Widen(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

std::string FileNameOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return base::Narrow(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

std::optional<uint64_t> CreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return std::nullopt;
    }
    return (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

bool Ended(HANDLE process) {
    return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

std::wstring ImagePath(HANDLE process) {
    std::vector<wchar_t> buffer(32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!::QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
        return {};
    }
    return std::wstring(buffer.data(), size);
}

// Runs `commandLine` of `program` without a console or inherited handles and waits for its exit
// code at most `waitMs`; nullopt when it did not start or did not end in time (it is ended then).
std::optional<DWORD> RunHelper(const std::wstring& program, std::wstring commandLine, DWORD waitMs) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                          nullptr, nullptr, &startup, &started)) {
        return std::nullopt;
    }
    ::CloseHandle(started.hThread);
    std::optional<DWORD> code;
    DWORD exitCode = 0;
    if (::WaitForSingleObject(started.hProcess, waitMs) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(started.hProcess, &exitCode)) {
        code = exitCode;
    } else {
        ::TerminateProcess(started.hProcess, 1);
    }
    ::CloseHandle(started.hProcess);
    return code;
}

const char* ClassName(PriorityLevel level) {
    switch (level) {
        case PriorityLevel::Idle:
            return "idle";
        case PriorityLevel::BelowNormal:
            return "below normal";
        case PriorityLevel::Normal:
            return "normal";
        case PriorityLevel::AboveNormal:
            return "above normal";
        case PriorityLevel::High:
            return "high";
    }
    return "normal";
}

}  // namespace

Win32Processes::Win32Processes(std::string ctrlCSender)
    : ctrlCSender_(std::move(ctrlCSender)), pruneAt_(kPruneFloor), captureLimit_(kCaptureLimitBytes) {}

Win32Processes::~Win32Processes() {
    // The servers go on running; only the launcher's hold on them ends.
    for (const auto& [pid, child] : children_) {
        ::CloseHandle(child.process);
    }
}

uint32_t Win32Processes::OwnPid() {
    return ::GetCurrentProcessId();
}

std::string Win32Processes::OwnExecutable() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            return base::Narrow(std::wstring_view(buffer.data(), n));
        }
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<ProcessEntry> Win32Processes::ReadEntry(uint32_t pid, const std::wstring& snapshotName) {
    ProcessEntry entry;
    entry.Pid = pid;
    // Another user's elevated or a protected process opens for nothing: its snapshot name is all.
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (process != nullptr) {
        // Ended and held open by someone: its ports and files are closed already, like a zombie's.
        if (Ended(process)) {
            ::CloseHandle(process);
            return std::nullopt;
        }
        const std::wstring path = ImagePath(process);
        entry.ExePath = base::Narrow(path);
        if (!path.empty()) {
            entry.ExeName = FileNameOf(path);
        }
        const auto known = handled_.find(pid);
        entry.ByThisLauncher = known != handled_.end() && CreationTime(process) == known->second;
        ::CloseHandle(process);
    }
    if (entry.ExeName.empty()) {
        entry.ExeName = base::Narrow(snapshotName);
    }
    return entry;
}

std::vector<ProcessEntry> Win32Processes::Snapshot() {
    return Walk({}, true);
}

std::vector<ProcessEntry> Win32Processes::FindByNames(std::span<const std::string_view> exeNames) {
    return Walk(exeNames, false);
}

std::vector<ProcessEntry> Win32Processes::Walk(std::span<const std::string_view> exeNames, bool all) {
    auto wanted = [&](std::string_view name) {
        return all || std::any_of(exeNames.begin(), exeNames.end(),
                                  [&](std::string_view exeName) { return SameExeName(name, exeName); });
    };
    std::vector<ProcessEntry> found;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return found;
    }
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL more = ::Process32FirstW(snapshot, &process); more;
         more = ::Process32NextW(snapshot, &process)) {
        // Pid 0 is the idle loop, no process.
        if (process.th32ProcessID == 0) {
            continue;
        }
        // The snapshot's name is the image's file name: only the candidates are opened.
        const std::wstring name = process.szExeFile;
        if (!wanted(base::Narrow(name))) {
            continue;
        }
        auto entry = ReadEntry(process.th32ProcessID, name);
        if (entry && wanted(entry->ExeName)) {
            found.push_back(std::move(*entry));
        }
    }
    ::CloseHandle(snapshot);
    return found;
}

void Win32Processes::Handled(uint32_t pid, void* process) {
    if (const auto created = CreationTime(process)) {
        handled_[pid] = *created;
    }
}

void Win32Processes::ForgetEnded() {
    if (handled_.size() < pruneAt_) {
        return;
    }
    for (auto it = handled_.begin(); it != handled_.end();) {
        const HANDLE process =
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, it->first);
        const bool same = process != nullptr && !Ended(process) && CreationTime(process) == it->second;
        if (process != nullptr) {
            ::CloseHandle(process);
        }
        it = same ? std::next(it) : handled_.erase(it);
    }
    pruneAt_ = std::max(kPruneFloor, 2 * handled_.size());
}

bool Win32Processes::Terminate(uint32_t pid) {
    if (pid == 0 || pid == ::GetCurrentProcessId()) {
        return false;
    }
    const auto child = children_.find(pid);
    HANDLE process = child != children_.end() ? child->second.process : nullptr;
    const bool own = process == nullptr;
    if (own) {
        process =
            ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
        if (process == nullptr) {
            return false;
        }
    }
    // Remembered before the kill: once ended it cannot say whose it was.
    Handled(pid, process);
    const bool ended = ::TerminateProcess(process, 1) != 0;
    if (own) {
        ::CloseHandle(process);
    }
    Reap();
    return ended;
}

bool Win32Processes::AskToEnd(uint32_t pid) {
    if (pid == 0 || pid == ::GetCurrentProcessId() || ctrlCSender_.empty()) {
        return false;
    }
    // Held while the sender runs, so the pid cannot pass to another process meanwhile.
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    bool sent = false;
    if (!Ended(process)) {
        Handled(pid, process);
        const std::wstring sender = ProcessPath(ctrlCSender_);
        const std::wstring commandLine =
            L"\"" + sender + L"\" " + kSendCtrlCOption + L" " + std::to_wstring(pid);
        sent = RunHelper(sender, commandLine, kSenderWaitMs) == DWORD{0};
    }
    ::CloseHandle(process);
    return sent;
}

base::Waitable Win32Processes::WatchEnd(uint32_t pid) {
    if (pid == 0) {
        return {};
    }
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return {};
    }
    return base::Waitable(reinterpret_cast<base::Waitable::Handle>(process));
}

void Win32Processes::CloseEndWatch(base::Waitable end) {
    if (end.Valid()) {
        ::CloseHandle(AsHandle(end));
    }
}

std::optional<bool> Win32Processes::HasEnded(base::Waitable end) {
    if (!end.Valid()) {
        return std::nullopt;
    }
    switch (::WaitForSingleObject(AsHandle(end), 0)) {
        case WAIT_OBJECT_0:
            return true;
        case WAIT_TIMEOUT:
            return false;
        default:
            return std::nullopt;
    }
}

uint32_t Win32Processes::ClassFor(PriorityLevel level) {
    switch (level) {
        case PriorityLevel::Idle:
            return IDLE_PRIORITY_CLASS;
        case PriorityLevel::BelowNormal:
            return BELOW_NORMAL_PRIORITY_CLASS;
        case PriorityLevel::Normal:
            return NORMAL_PRIORITY_CLASS;
        case PriorityLevel::AboveNormal:
            return ABOVE_NORMAL_PRIORITY_CLASS;
        case PriorityLevel::High:
            return HIGH_PRIORITY_CLASS;
    }
    return NORMAL_PRIORITY_CLASS;
}

PriorityResult Win32Processes::SetPriority(uint32_t pid, PriorityLevel level) {
    PriorityResult result;
    if (pid == 0) {
        return result;
    }
    const HANDLE process = ::OpenProcess(PROCESS_SET_INFORMATION, FALSE, pid);
    DWORD error = 0;
    if (process == nullptr) {
        error = ::GetLastError();
        if (error == ERROR_INVALID_PARAMETER) {
            return result;  // gone: the crash watchdog tells
        }
    } else {
        if (!::SetPriorityClass(process, ClassFor(level))) {
            error = ::GetLastError();
        }
        ::CloseHandle(process);
    }
    if (error != 0) {
        result.Error = std::string("the system refused priority class ") + ClassName(level) + " (" +
                       base::SystemErrorText(error) + ")";
    }
    return result;
}

std::optional<PriorityLevel> Win32Processes::PriorityOf(uint32_t pid) {
    if (pid == 0) {
        return std::nullopt;
    }
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return std::nullopt;
    }
    const DWORD priorityClass = ::GetPriorityClass(process);
    ::CloseHandle(process);
    using L = PriorityLevel;
    for (const L level : {L::Idle, L::BelowNormal, L::Normal, L::AboveNormal, L::High}) {
        if (ClassFor(level) == priorityClass) {
            return level;
        }
    }
    return std::nullopt;
}

SpawnResult Win32Processes::Spawn(const std::string& path, const std::string& captureFile) {
    SpawnResult result;
    RotateIfFull(captureFile, captureLimit_, 2 * captureLimit_);
    const CaptureOpen capture = OpenCaptureForAppend(captureFile);
    if (capture.file == INVALID_HANDLE_VALUE) {
        result.Error = "cannot open the console capture file " + captureFile + ": " + capture.reason +
                       (capture.refused ? "; it is not written" : "");
        return result;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
        result.Error = "cannot open NUL: " + base::SystemErrorText(::GetLastError());
        ::CloseHandle(capture.file);
        return result;
    }

    const std::wstring program = ProcessPath(path);
    std::string line = CaptureStartLine(FileNameOf(program), LocalTimeText()) + "\r\n";
    if (!EndsWithLineEnd(captureFile)) {
        line.insert(0, "\r\n");
    }
    WriteAllTo(capture.file, line);
    LARGE_INTEGER written{};
    const uint64_t startSize =
        ::GetFileSizeEx(capture.file, &written) ? static_cast<uint64_t>(written.QuadPart) : 0;

    // Only these two handles are inherited, whatever else of the launcher is inheritable meanwhile.
    HANDLE inheritedHandles[] = {nul, capture.file};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    const bool listed =
        ::InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inheritedHandles,
                                    sizeof inheritedHandles, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = nul;
    startup.StartupInfo.hStdOutput = capture.file;
    startup.StartupInfo.hStdError = capture.file;
    startup.lpAttributeList = listed ? list : nullptr;
    // The real servers open conf\ relative to their working directory: they run in the root.
    const std::wstring folder = std::filesystem::path(program).parent_path().wstring();
    // No arguments: the command line is the quoted path alone (a file name holds no quote). No new
    // process group: it would start the server with Ctrl-C ignored, and it would never save. Out of
    // the launcher's job where it may leave, so that it outlives a launcher whose job is closed.
    std::wstring commandLine = L"\"" + program + L"\"";
    DWORD flags = CREATE_NEW_CONSOLE | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // Ignoring Ctrl-C (the NULL handler) is inherited, also into a new console: a server started so
    // would never save. The launcher handles its own Ctrl-C with a handler function instead.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    PROCESS_INFORMATION started{};
    bool ok =
        ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         flags | CREATE_BREAKAWAY_FROM_JOB, nullptr,
                         folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started) != 0;
    DWORD error = ok ? 0 : ::GetLastError();
    if (!ok && error == ERROR_ACCESS_DENIED) {
        ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started) != 0;
        error = ok ? 0 : ::GetLastError();
    }
    if (listed) {
        ::DeleteProcThreadAttributeList(list);
    }
    ::CloseHandle(nul);
    ::CloseHandle(capture.file);
    if (!ok) {
        result.Error = base::SystemErrorText(error);
        return result;
    }
    ::CloseHandle(started.hThread);
    result.Pid = started.dwProcessId;
    children_[result.Pid] = Child{started.hProcess, captureFile, startSize, base::MonotonicMs()};
    Handled(result.Pid, started.hProcess);
    return result;
}

void Win32Processes::Reap() {
    ForgetEnded();
    // Nothing to collect on Windows; an ended child's handle is let go, and its pid with it.
    for (auto it = children_.begin(); it != children_.end();) {
        if (Ended(it->second.process)) {
            ::CloseHandle(it->second.process);
            it = children_.erase(it);
        } else {
            ++it;
        }
    }
    RotateCapturesIfDue();
}

void Win32Processes::RotateCapturesIfDue() {
    const int64_t now = base::MonotonicMs();
    if (capturesCheckedMs_ && now - *capturesCheckedMs_ < capturePeriodMs_) {
        return;
    }
    capturesCheckedMs_ = now;
    for (const auto& [pid, child] : children_) {
        RotateIfFull(child.captureFile, captureLimit_);
    }
}

std::optional<int64_t> Win32Processes::CheckCapture(uint32_t pid) {
    const auto it = children_.find(pid);
    if (it == children_.end() || Ended(it->second.process)) {
        return std::nullopt;
    }
    Child& child = it->second;
    const int64_t now = base::MonotonicMs();
    uint64_t size = FileSize(child.captureFile).value_or(0);
    const uint64_t grown = size > child.lastSize ? size - child.lastSize : 0;
    const int64_t elapsed = std::max<int64_t>(1, now - child.lastCheckMs);
    // As on Linux: rotated a little early rather than late, looks halfway to the bound at the
    // pace since the last one, thinning out to once a second.
    const uint64_t rotateAt = CaptureRotateAt(captureLimit_, grown);
    if (size >= rotateAt && RotateIfFull(child.captureFile, rotateAt)) {
        size = FileSize(child.captureFile).value_or(0);
    }
    child.lastSize = size;
    child.lastCheckMs = now;
    return NextCaptureCheckMs(size, rotateAt, captureLimit_, grown, elapsed, child.quietMs);
}

std::unique_ptr<Processes> MakeWin32Processes(std::string ctrlCSenderPath) {
    return std::make_unique<Win32Processes>(std::move(ctrlCSenderPath));
}

}  // namespace platform

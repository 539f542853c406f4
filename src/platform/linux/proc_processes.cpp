#include "platform/linux/proc_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "base/files.h"
#include "base/monotonic.h"
#include "platform/console_capture.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/proc_files.h"
#include "platform/regular_files.h"

extern char** environ;

namespace platform {
namespace {

constexpr uint32_t kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
// handled_ is never pruned below this size.
constexpr size_t kPruneFloor = 16;

// A process file descriptor, -1 where the kernel has none.
int OpenPidFd(uint32_t pid) {
    if (pid == 0 || pid > 0x7FFFFFFFu) {
        return -1;
    }
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
    if (fd < 0) {
        return -1;
    }
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The start line begins a line of its own, also after a process that ended mid-line.
std::string StartLineFor(const std::string& captureFile, const std::string& path) {
    const std::string exeName = std::filesystem::path(path).filename().string();
    std::string line = CaptureStartLine(exeName, LocalTimeText()) + "\n";
    FileOutcome outcome;
    const int fd = OpenForReading(captureFile, outcome);
    if (fd < 0) {
        return line;
    }
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 &&
        last != '\n') {
        line.insert(0, "\n");
    }
    ::close(fd);
    return line;
}

bool ParsePid(const char* name, uint32_t& pid) {
    if (*name < '1' || *name > '9') {
        return false;
    }
    uint64_t value = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFu) {
            return false;
        }
    }
    pid = static_cast<uint32_t>(value);
    return true;
}

std::string ReadArgv0(uint32_t pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%u/cmdline", pid);
    auto text = procfs::ReadSmallFile(path);
    if (!text || text->empty()) {
        return {};
    }
    return text->substr(0, text->find('\0'));
}

// Kernel threads are most of a server machine's processes and never a server; they are the children
// of kthreadd, so one read names them all. Empty where /proc does not list children, or where pid 2
// is not kthreadd (a container's own pid namespace).
std::set<uint32_t> KernelThreads() {
    std::set<uint32_t> threads;
    const auto kthreadd = procfs::ReadStat(2);
    if (!kthreadd || !(kthreadd->Flags & kKernelThreadFlag)) {
        return threads;
    }
    const auto children = procfs::ReadSmallFile("/proc/2/task/2/children");
    if (!children) {
        return threads;
    }
    // Each pid is followed by a blank: a number cut off by the read's limit is left out.
    std::size_t at = 0;
    for (std::size_t end; (end = children->find(' ', at)) != std::string::npos; at = end + 1) {
        uint32_t pid = 0;
        if (ParsePid(children->substr(at, end - at).c_str(), pid)) {
            threads.insert(pid);
        }
    }
    threads.insert(2);
    return threads;
}

// Calls `visit` with every process id of /proc, in the table's order.
template <typename Visit>
void ForEachPid(Visit&& visit) {
    DIR* dir = ::opendir("/proc");
    if (!dir) {
        return;
    }
    while (const dirent* d = ::readdir(dir)) {
        uint32_t pid = 0;
        if (ParsePid(d->d_name, pid)) {
            visit(pid);
        }
    }
    ::closedir(dir);
}

// The snapshot entry of a process whose exe link has been read (with the errno of a failed read),
// nullopt for one that has ended.
std::optional<ProcessEntry> ReadEntry(uint32_t pid, std::string exePath, int exeError,
                                      const std::map<uint32_t, uint64_t>& handled) {
    const auto stat = procfs::ReadStat(pid);
    if (!stat || procfs::IsGone(stat->State)) {
        return std::nullopt;
    }
    ProcessEntry entry;
    entry.Pid = pid;
    entry.ExePath = std::move(exePath);
    const auto known = handled.find(pid);
    entry.ByThisLauncher = known != handled.end() && known->second == stat->StartTime;
    if (entry.ExePath.empty() && !(stat->Flags & kKernelThreadFlag)) {
        // Another user's, one that is not dumpable, or one ending: what else can be read decides.
        const auto uid = procfs::ReadRealUid(pid);
        entry.OwnerIsLauncherUser = uid && *uid == uint32_t{::getuid()};
        entry.WorkingDir = procfs::ReadCwdLink(pid);
    }
    // Giving up its memory, not yet a zombie.
    entry.Ending = entry.ExePath.empty() && exeError == ENOENT && !(stat->Flags & kKernelThreadFlag);
    if (entry.Ending) {
        entry.ExeName = stat->Comm;
    } else if (!entry.ExePath.empty()) {
        entry.ExeName = procfs::BaseName(entry.ExePath);
    } else if (!(stat->Flags & kKernelThreadFlag)) {
        entry.ExeName = procfs::BaseName(ReadArgv0(pid));
    }
    if (entry.ExeName.empty()) {
        entry.ExeName = stat->Comm;
    }
    return entry;
}

}  // namespace

ProcProcesses::ProcProcesses() : pruneAt_(kPruneFloor), captureLimit_(kCaptureLimitBytes) {}

ProcProcesses::~ProcProcesses() {
    Reap();
    for (const auto& [pid, child] : children_) {
        CloseEndWatch(base::Waitable(child.endFd));
    }
}

uint32_t ProcProcesses::OwnPid() {
    return static_cast<uint32_t>(::getpid());
}

std::string ProcProcesses::OwnExecutable() {
    return procfs::ReadExeLink(static_cast<uint32_t>(::getpid()));
}

std::vector<ProcessEntry> ProcProcesses::Snapshot() {
    std::vector<ProcessEntry> entries;
    ForEachPid([&](uint32_t pid) {
        int error = 0;
        std::string exePath = procfs::ReadExeLink(pid, &error);
        if (auto entry = ReadEntry(pid, std::move(exePath), error, handled_)) {
            entries.push_back(std::move(*entry));
        }
    });
    return entries;
}

std::vector<ProcessEntry> ProcProcesses::FindByNames(std::span<const std::string_view> exeNames) {
    // The exe link alone names most processes; the stat line (for the zombie check) and the fallbacks
    // are read only for the candidates and for the processes without a readable link.
    auto wanted = [&](std::string_view name) {
        return std::any_of(exeNames.begin(), exeNames.end(),
                           [&](std::string_view exeName) { return SameExeName(name, exeName); });
    };
    std::vector<ProcessEntry> found;
    const std::set<uint32_t> kernelThreads = KernelThreads();
    ForEachPid([&](uint32_t pid) {
        if (kernelThreads.count(pid) != 0) {
            return;
        }
        int error = 0;
        std::string exePath = procfs::ReadExeLink(pid, &error);
        std::string name;
        if (!exePath.empty()) {
            name = procfs::BaseName(exePath);
        } else if (error == ENOENT) {
            // No executable: a kernel thread or an ending process, both named by their comm.
            name = procfs::ReadComm(pid);
        } else {
            name = procfs::BaseName(ReadArgv0(pid));  // another user's; a kernel thread has no command line
            if (name.empty()) {
                name = procfs::ReadComm(pid);
            }
        }
        // An empty name, or a comm the kernel escaped, is left to the full reading.
        if (!name.empty() && name.find('\\') == std::string::npos && !wanted(name)) {
            return;
        }
        auto entry = ReadEntry(pid, std::move(exePath), error, handled_);
        if (entry && wanted(entry->ExeName)) {
            found.push_back(std::move(*entry));
        }
    });
    return found;
}

bool ProcProcesses::Terminate(uint32_t pid) {
    return Signal(pid, SIGKILL);
}

bool ProcProcesses::AskToEnd(uint32_t pid) {
    return Signal(pid, SIGTERM);
}

bool ProcProcesses::Signal(uint32_t pid, int number) {
    // pid 0 and values that turn negative as pid_t would address process groups.
    if (pid == 0 || pid > 0x7FFFFFFFu) {
        return false;
    }
    // Remembered before the signal: once killed it cannot say whose it was.
    Handled(pid);
    const bool sent = ::kill(static_cast<pid_t>(pid), number) == 0;
    Reap();
    return sent;
}

base::Waitable ProcProcesses::WatchEnd(uint32_t pid) {
    return base::Waitable(OpenPidFd(pid));
}

void ProcProcesses::CloseEndWatch(base::Waitable end) {
    if (end.Valid()) {
        ::close(end.Fd());
    }
}

std::optional<bool> ProcProcesses::HasEnded(base::Waitable end) {
    if (!end.Valid()) {
        return std::nullopt;
    }
    const int fd = end.Fd();
    // A process file descriptor is readable from the process's end on, also after it was collected.
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready == 0) {
        return false;
    }
    if (ready < 0 || (p.revents & POLLNVAL) != 0) {
        return std::nullopt;
    }
    return true;
}

int ProcProcesses::NiceFor(PriorityLevel level) {
    switch (level) {
        case PriorityLevel::Idle:
            return 19;
        case PriorityLevel::BelowNormal:
            return 10;
        case PriorityLevel::Normal:
            return 0;
        case PriorityLevel::AboveNormal:
            return -5;
        case PriorityLevel::High:
            return -10;
    }
    return 0;
}

PriorityResult ProcProcesses::SetPriority(uint32_t pid, PriorityLevel level) {
    PriorityResult result;
    const int nice = NiceFor(level);
    // setpriority with id 0 would change the launcher itself.
    if (pid == 0 || pid > 0x7FFFFFFFu) {
        return result;
    }
    // Linux keeps a nice value per thread, so every thread of the server gets it.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%u/task", pid);
    DIR* dir = ::opendir(path);
    if (!dir) {
        return result;  // gone: the crash watchdog tells
    }
    int refused = 0;
    while (const dirent* d = ::readdir(dir)) {
        uint32_t tid = 0;
        // A thread that ended meanwhile (ESRCH) is no refusal.
        if (ParsePid(d->d_name, tid) && ::setpriority(PRIO_PROCESS, id_t{tid}, nice) != 0 && errno != ESRCH &&
            refused == 0) {
            refused = errno;
        }
    }
    ::closedir(dir);
    if (refused != 0) {
        result.Error =
            "the system refused nice value " + std::to_string(nice) + " (" + std::strerror(refused) + ")";
        if (refused == EACCES || refused == EPERM) {
            result.Error += ": lowering a nice value needs root, CAP_SYS_NICE or a higher RLIMIT_NICE";
        }
    }
    return result;
}

std::optional<PriorityLevel> ProcProcesses::PriorityOf(uint32_t pid) {
    const std::optional<int> nice = NiceValue(pid);
    if (!nice) {
        return std::nullopt;
    }
    using L = PriorityLevel;
    for (const L level : {L::Idle, L::BelowNormal, L::Normal, L::AboveNormal, L::High}) {
        if (NiceFor(level) == *nice) {
            return level;
        }
    }
    return std::nullopt;
}

SpawnResult ProcProcesses::Spawn(const std::string& path, const std::string& captureFile) {
    SpawnResult result;
    // The root may be writable by game accounts: a link planted there must not get the output.
    // A file far past its bound (it grew while nobody rotated it) keeps its last two bounds' worth,
    // rather than cost a copy of all of it.
    RotateCaptureIfFull(captureFile, captureLimit_, 2 * captureLimit_);
    FileOutcome outcome;
    const int capture = OpenForAppend(captureFile, outcome);
    if (capture < 0) {
        result.Error = "cannot open the console capture file " + captureFile + ": " + outcome.Reason +
                       (outcome.Refused ? "; it is not written" : "");
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, capture, 1);
    posix_spawn_file_actions_adddup2(&actions, capture, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The real servers open conf/ relative to their working directory: they run in their own folder,
    // the server root, wherever the launcher was started from.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }

    // A new session: the server has no controlling terminal of ours and outlives the launcher.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    WriteAll(capture, StartLineFor(captureFile, path));
    struct stat written {};
    const uint64_t startSize = ::fstat(capture, &written) == 0 ? static_cast<uint64_t>(written.st_size) : 0;
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(capture);
    if (rc != 0) {
        result.Error = std::strerror(rc);
        return result;
    }
    result.Pid = static_cast<uint32_t>(pid);
    // Not collected yet, so the pid cannot name another process: no race in opening its descriptor.
    children_[result.Pid] = Child{captureFile, OpenPidFd(result.Pid), startSize, base::MonotonicMs()};
    Handled(result.Pid);
    return result;
}

void ProcProcesses::Handled(uint32_t pid) {
    if (const auto stat = procfs::ReadStat(pid)) {
        handled_[pid] = stat->StartTime;
    }
}

void ProcProcesses::ForgetEnded() {
    // Lookups compare the start time, so an entry left from an ended process does no harm: the map
    // is only kept from growing, rereading its entries when it has doubled.
    if (handled_.size() < pruneAt_) {
        return;
    }
    for (auto it = handled_.begin(); it != handled_.end();) {
        const auto stat = procfs::ReadStat(it->first);
        if (!stat || stat->StartTime != it->second) {
            it = handled_.erase(it);
        } else {
            ++it;
        }
    }
    pruneAt_ = std::max(kPruneFloor, 2 * handled_.size());
}

void ProcProcesses::Reap() {
    ForgetEnded();
    // One look at every child's descriptor tells which have ended; a child without one is asked.
    std::vector<pollfd> watched;
    for (const auto& [pid, child] : children_) {
        if (child.endFd >= 0) {
            watched.push_back(pollfd{child.endFd, POLLIN, 0});
        }
    }
    const bool polled = watched.empty() || ::poll(watched.data(), watched.size(), 0) >= 0;
    size_t next = 0;
    for (auto it = children_.begin(); it != children_.end();) {
        bool ask = true;
        if (it->second.endFd >= 0) {
            ask = !polled || watched[next].revents != 0;
            ++next;
        }
        if (!ask) {
            ++it;
            continue;
        }
        int status = 0;
        const pid_t rc = ::waitpid(static_cast<pid_t>(it->first), &status, WNOHANG);
        if (rc == 0 || (rc < 0 && errno == EINTR)) {
            ++it;
        } else {
            CloseEndWatch(base::Waitable(it->second.endFd));
            it = children_.erase(it);  // collected, or not ours any more
        }
    }
    RotateCapturesIfDue();
}

void ProcProcesses::RotateCapturesIfDue() {
    const int64_t now = base::MonotonicMs();
    if (capturesCheckedMs_ && now - *capturesCheckedMs_ < capturePeriodMs_) {
        return;
    }
    capturesCheckedMs_ = now;
    for (const auto& [pid, child] : children_) {
        // One whose writes are watched is looked at with each write already.
        if (child.growthFd >= 0) {
            continue;
        }
        // A live server's output keeps coming; a file far past its bound keeps two bounds' worth.
        RotateCaptureIfFull(child.captureFile, captureLimit_, 2 * captureLimit_);
    }
}

std::optional<int64_t> ProcProcesses::CheckCapture(uint32_t pid) {
    const auto it = children_.find(pid);
    if (it == children_.end()) {
        return std::nullopt;
    }
    Child& child = it->second;
    const int64_t now = base::MonotonicMs();
    base::FileInfo info;
    uint64_t size = base::PathInfo(child.captureFile, base::Links::NotFollowed, info) == 0 ? info.Size : 0;
    const uint64_t grown = size > child.lastSize ? size - child.lastSize : 0;
    const int64_t elapsed = std::max<int64_t>(1, now - child.lastCheckMs);
    // A file that would pass its bound before the next look at the pace since the last one is rotated
    // now, a little early, rather than that much late.
    const uint64_t rotateAt = CaptureRotateAt(captureLimit_, grown);
    if (size >= rotateAt && RotateCaptureIfFull(child.captureFile, rotateAt, 2 * captureLimit_)) {
        size = base::PathInfo(child.captureFile, base::Links::NotFollowed, info) == 0 ? info.Size : 0;
    }
    child.lastSize = size;
    child.lastCheckMs = now;
    if (child.growthFd >= 0 && grown == 0 && size < rotateAt) {
        // Nothing new: the next write wakes the caller, whenever it comes, and is looked at soon after.
        child.quietMs = kCaptureCheckMinMs;
        return kCaptureCheckMinMs;
    }
    return NextCaptureCheckMs(size, rotateAt, captureLimit_, grown, elapsed, child.quietMs);
}

base::Waitable ProcProcesses::WatchCaptureGrowth(uint32_t pid) {
    const auto it = children_.find(pid);
    if (it == children_.end()) {
        return {};
    }
    // Writes and truncations of the file, by whichever process; a rotation keeps the file itself.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    if (::inotify_add_watch(fd, it->second.captureFile.c_str(), IN_MODIFY) < 0) {
        ::close(fd);
        return {};
    }
    it->second.growthFd = fd;
    return base::Waitable(fd);
}

void ProcProcesses::ClearCaptureGrowth(base::Waitable growth) {
    if (!growth.Valid()) {
        return;
    }
    // The kernel folds repeated writes into one queued event, so this is a read or two.
    char events[4096];
    while (::read(growth.Fd(), events, sizeof events) > 0) {
    }
}

void ProcProcesses::CloseCaptureGrowth(base::Waitable growth) {
    if (!growth.Valid()) {
        return;
    }
    for (auto& [pid, child] : children_) {
        if (child.growthFd == growth.Fd()) {
            child.growthFd = -1;
        }
    }
    ::close(growth.Fd());
}

std::optional<int> ProcProcesses::NiceValue(uint32_t pid) {
    if (pid == 0) {
        return std::nullopt;
    }
    const auto stat = procfs::ReadStat(pid);
    if (!stat || procfs::IsGone(stat->State)) {
        return std::nullopt;
    }
    return stat->Nice;
}

}  // namespace platform

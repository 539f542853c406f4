#pragma once

// The few system calls tests make around the code under test, one place per system. Where a system
// has no such thing (FIFOs, a umask, owners, fork, file-size limits on Windows), the call says so and
// the test skips with the reason.

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace test_system {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// A symbolic link, where this system and its C++ library can make one (MinGW's cannot; under Wine
// none can be made at all).
inline bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error && std::filesystem::is_symlink(link, error);
}

// Whether a symbolic link can be made in folder (tried with a link of its own, removed again).
inline bool CanMakeSymlinks(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".symlink-probe";
    const bool made = MakeSymlink("nowhere", probe);
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return made;
}

inline constexpr const char* kNoSymlinks = "this system cannot make symbolic links here";
inline constexpr const char* kNoFifos = "this system has no FIFOs";
inline constexpr const char* kNoUmask = "this system has no umask";
inline constexpr const char* kNoModes = "this system has no permission bits that bind";
inline constexpr const char* kNoFork = "this system cannot fork a child that gives up root";
inline constexpr const char* kNoSizeLimit = "this system has no per-process file-size limit";

// The file that swallows what is written to it.
inline std::string NullDevice() {
    return kWindows ? "NUL" : "/dev/null";
}

inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

inline std::tm UtcParts(std::time_t at) {
    std::tm parts{};
#ifdef _WIN32
    ::gmtime_s(&parts, &at);
#else
    ::gmtime_r(&at, &parts);
#endif
    return parts;
}

// A TZ value for a zone that is always eastMinutes ahead of UTC (negative: behind), in the form this
// system's C library reads.
inline std::string FixedTimeZone(int eastMinutes) {
    const int behind = -eastMinutes;
    const int hours = (behind < 0 ? -behind : behind) / 60;
    const int minutes = (behind < 0 ? -behind : behind) % 60;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%s%d:%02d", behind < 0 ? "-" : "", hours, minutes);
    if (kWindows) {
        return std::string("TST") + offset;  // the C runtime takes a three-letter name
    }
    char name[16];
    std::snprintf(name, sizeof name, "<%c%02d%02d>", eastMinutes < 0 ? '-' : '+', hours, minutes);
    return name + std::string(offset);
}

#ifdef _WIN32

inline bool MakeFifo(const std::string&) {
    return false;
}
// A FIFO opened for reading without waiting; -1 where there are none.
inline bool IsFifo(const std::string&) {
    return false;
}
inline int OpenFifoReader(const std::string&) {
    return -1;
}
inline std::string ReadAndClose(int) {
    return "";
}
inline bool HasUmask() {
    return false;
}
inline unsigned SetUmask(unsigned) {
    return 0;
}
inline bool HasPermissionBits() {
    return false;
}
inline bool IsRoot() {
    return false;
}
inline bool GiveToNobody(const std::string&) {
    return false;
}
inline bool RunUnprivileged(const std::function<std::array<int, 2>()>&, std::array<int, 2>&) {
    return false;
}
inline bool HasFileSizeLimit() {
    return false;
}
inline bool LimitFileSize(std::uint64_t) {
    return false;
}

// Limits every file this process writes to `bytes` while it lives; Active() false where it cannot.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t) {}
    bool Active() const { return false; }
};

#else

inline constexpr uid_t kNobody = 65534;

inline bool MakeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}
inline bool IsFifo(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}
inline int OpenFifoReader(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
inline std::string ReadAndClose(int fd) {
    char got[256];
    const ssize_t n = ::read(fd, got, sizeof got);
    ::close(fd);
    return n > 0 ? std::string(got, static_cast<size_t>(n)) : "";
}
inline bool HasUmask() {
    return true;
}
// The mask before.
inline unsigned SetUmask(unsigned mask) {
    return ::umask(mode_t{mask & 0777});
}
inline bool HasPermissionBits() {
    return true;
}
inline bool IsRoot() {
    return ::geteuid() == 0;
}
inline bool GiveToNobody(const std::string& path) {
    return ::chown(path.c_str(), kNobody, kNobody) == 0;
}

// Runs body in a child process, which first gives up root where it has it (so that permissions
// bind); its two numbers in reply, {-1, 0} when it could not give up root.
inline bool RunUnprivileged(const std::function<std::array<int, 2>()>& body, std::array<int, 2>& reply) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::array<int, 2> result = {-1, 0};
        if (::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)) {
            result = body();
        }
        [[maybe_unused]] ssize_t n = ::write(pipeFds[1], result.data(), sizeof result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    reply = {-2, 0};
    const bool got = ::read(pipeFds[0], reply.data(), sizeof reply) == static_cast<ssize_t>(sizeof reply);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return got;
}

inline bool HasFileSizeLimit() {
    return true;
}
// For a child: every file it writes ends at `bytes` (a write past it fails with EFBIG).
inline bool LimitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

// Lets the process write at most `bytes` per file while it lives; a longer write fails with EFBIG.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return true; }

  private:
    rlimit saved_{};
    sighandler_t previousHandler_;
};

#endif

}  // namespace test_system

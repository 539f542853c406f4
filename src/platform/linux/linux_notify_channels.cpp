#include "platform/linux/linux_notify_channels.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/linux/curl_web_poster.h"

extern char** environ;

namespace platform {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class SpawnCommandRunner : public CommandRunner {
  public:
    CommandStart Start(const std::string& program, const std::vector<std::string>& args,
                       const EnvironmentList& env) override {
        CommandStart start;
        // The launcher's environment with the event's fields over it.
        std::map<std::string, std::string> merged;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            if (equals != std::string::npos) {
                merged[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        for (const auto& [name, value] : env) {
            merged[name] = value;
        }
        std::vector<std::string> envText;
        for (const auto& [name, value] : merged) {
            envText.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& text : envText) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> argText{program};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& text : argText) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Its output would mix into the launcher's log on the terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int rc =
            program.find('/') != std::string::npos
                ? ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data())
                : ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (rc != 0) {
            start.error = std::strerror(rc);
            return start;
        }
        start.pid = static_cast<uint32_t>(pid);
        const long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) {
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
            start.ended = base::Waitable(fd);
        }
        return start;
    }

    void Kill(const CommandStart& command) override {
        if (command.pid == 0) {
            return;
        }
        // Only while it is not collected: its pid (and group) cannot have been given out again.
        int status = 0;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(command.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            ::kill(-static_cast<pid_t>(command.pid), SIGKILL);
            ::kill(static_cast<pid_t>(command.pid), SIGKILL);
        }
        (void)status;
    }

    std::optional<int> Finish(const CommandStart& command) override {
        std::optional<int> result;
        int status = 0;
        if (command.pid != 0 &&
            ::waitpid(static_cast<pid_t>(command.pid), &status, WNOHANG) == static_cast<pid_t>(command.pid)) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        if (command.ended.Valid()) {
            ::close(command.ended.Fd());
        }
        return result;
    }
};

class SystemdServiceManager : public ServiceManager {
  public:
    SystemdServiceManager() : address_(Env("NOTIFY_SOCKET")) {
        const std::string usec = Env("WATCHDOG_USEC");
        const std::string pid = Env("WATCHDOG_PID");
        // A watchdog meant for another process of the service is not ours to ping.
        if (!usec.empty() && (pid.empty() || pid == std::to_string(::getpid()))) {
            watchdogMs_ = std::strtoll(usec.c_str(), nullptr, 10) / 1000;
        }
        // They are the launcher's: the servers and the notification commands it starts must not
        // take them for their own.
        ::unsetenv("NOTIFY_SOCKET");
        ::unsetenv("WATCHDOG_USEC");
        ::unsetenv("WATCHDOG_PID");
    }
    bool Present() override { return !address_.empty(); }
    int64_t WatchdogMs() override { return Present() ? watchdogMs_ : 0; }
    bool Notify(const std::string& state) override { return Present() && SendDatagram(address_, state); }

  private:
    std::string address_;
    int64_t watchdogMs_ = 0;
};

class NativeJournal : public Journal {
  public:
    explicit NativeJournal(std::string socketPath)
        : socketPath_(std::move(socketPath)),
          underSystemd_(!Env("JOURNAL_STREAM").empty() || !Env("INVOCATION_ID").empty()) {
        // "DEVICE:INODE" of the stream systemd connected; stdout is it when they match.
        const std::string stream = Env("JOURNAL_STREAM");
        struct stat out {};
        if (!stream.empty() && ::fstat(1, &out) == 0) {
            takesStdout_ = stream == std::to_string(out.st_dev) + ":" + std::to_string(out.st_ino);
        }
    }
    bool TakesStdout() override { return takesStdout_; }
    bool Available() override { return underSystemd_; }
    bool Write(const EnvironmentList& fields) override {
        if (!underSystemd_) {
            return false;
        }
        std::string entry;
        for (const auto& [name, value] : fields) {
            if (value.find('\n') == std::string::npos) {
                entry += name + "=" + value + "\n";
                continue;
            }
            // A value with a line end: the name, a line end, its size as 64-bit little endian, itself.
            entry += name + "\n";
            uint64_t size = value.size();
            for (int i = 0; i < 8; ++i) {
                entry += static_cast<char>(size & 0xff);
                size >>= 8;
            }
            entry += value + "\n";
        }
        return SendDatagram(socketPath_, entry);
    }

  private:
    std::string socketPath_;
    bool underSystemd_;
    bool takesStdout_ = false;
};

}  // namespace

bool SendDatagram(const std::string& address, const std::string& data) {
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    if (address.empty() || address.size() >= sizeof(target.sun_path) ||
        (address[0] != '/' && address[0] != '@')) {
        return false;
    }
    std::memcpy(target.sun_path, address.data(), address.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
    if (address[0] == '@') {
        target.sun_path[0] = '\0';  // abstract: no trailing zero counted
    } else {
        length += 1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    ssize_t sent;
    do {
        sent = ::sendto(fd, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&target),
                        length);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == static_cast<ssize_t>(data.size());
}

std::unique_ptr<WebPoster> MakeLinuxWebPoster() {
    return std::make_unique<CurlWebPoster>();
}

std::unique_ptr<CommandRunner> MakeLinuxCommandRunner() {
    return std::make_unique<SpawnCommandRunner>();
}

std::unique_ptr<ServiceManager> MakeLinuxServiceManager() {
    return std::make_unique<SystemdServiceManager>();
}

std::unique_ptr<Journal> MakeLinuxJournal(const std::string& socketPath) {
    return std::make_unique<NativeJournal>(socketPath);
}

}  // namespace platform

#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/waitable.h"

namespace platform {

// One HTTP(S) POST as the webhook sends it.
struct WebRequest {
    std::string url;
    std::string body;
    std::string contentType = "application/json";
    int timeoutMs = 10000;
};

// How it went: the answer's status, or why there was none (then status is 0).
struct WebResult {
    int status = 0;
    std::string error;
};

// POSTs that never block: the owner's event loop watches Waitable() for reading and calls Service()
// when it is readable or MsUntilService() has passed; outcomes come from inside Service().
class WebPoster {
  public:
    virtual ~WebPoster() = default;
    using Done = std::function<void(const WebResult&)>;
    // 0 when it could not even be started (done is not called then; error says why).
    virtual uint64_t Post(const WebRequest& request, Done done, std::string& error) = 0;
    virtual void Cancel(uint64_t id) = 0;
    virtual base::Waitable Waitable() = 0;
    virtual void Service() = 0;
    // When Service() is due even without readiness; nullopt when nothing is under way.
    virtual std::optional<int64_t> MsUntilService() = 0;
};

using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

// A command the notifications run: a program and its arguments, never through a shell.
struct CommandStart {
    uint32_t pid = 0;      // 0 when it did not start
    base::Waitable ended;  // readable once it has ended
    std::string error;     // why it did not start
};

class CommandRunner {
  public:
    virtual ~CommandRunner() = default;
    // Starts program (a path, or a name looked up in PATH) with args, its environment the
    // launcher's plus env, stdin from the null device, in a process group of its own.
    virtual CommandStart Start(const std::string& program, const std::vector<std::string>& args,
                               const EnvironmentList& env) = 0;
    // The hard kill of its process group (its own children too).
    virtual void Kill(const CommandStart& command) = 0;
    // Collects it once ended and releases `ended`: its exit status, or -signal; nullopt when unknown.
    virtual std::optional<int> Finish(const CommandStart& command) = 0;
};

// The service manager that started the launcher (systemd's notify socket), if any.
class ServiceManager {
  public:
    virtual ~ServiceManager() = default;
    // Whether there is one to tell.
    virtual bool Present() = 0;
    // The watchdog's interval it asked for, 0 when none.
    virtual int64_t WatchdogMs() = 0;
    // Sends one state text ("READY=1", "WATCHDOG=1"); false when it could not be sent.
    virtual bool Notify(const std::string& state) = 0;
};

// The system journal's native protocol, where the launcher runs under the service manager.
class Journal {
  public:
    virtual ~Journal() = default;
    virtual bool Available() = 0;
    // One entry: fields such as MESSAGE, PRIORITY, SERVER, EVENT.
    virtual bool Write(const EnvironmentList& fields) = 0;
    // Standard output is the journal's own stream: a line written natively need not go there too.
    virtual bool TakesStdout() { return false; }
};

}  // namespace platform

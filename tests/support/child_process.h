#pragma once
#include <sys/types.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamix::testing {

// A program run by a test, with its stdin, stdout and stderr on pipes. The destructor kills it
// (SIGKILL, by its pid) if it still runs, and reaps it.
class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> args;                         // after the program name
        std::vector<std::pair<std::string, std::string>> env;  // set on top of the test's own
        std::vector<std::string> unsetEnv;                     // removed from it
        std::string workingFolder;                             // "" = the test's own
        int stdoutPipeBytes = 0;                               // 0 = the system's pipe size
    };

    ChildProcess(const std::string& program, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Write(const std::string& text);
    void CloseStdin();
    // Closes the test's end of the program's stdout, as `| head -2` does once it has its lines.
    void CloseOut();
    void Signal(int number);
    // Whether it still runs; reads none of its output (a reader that does not read).
    bool Running();

    // Collects output until `needle` appears in stdout (or stderr), at most timeoutMs.
    bool WaitForOut(const std::string& needle, int timeoutMs);
    bool WaitForErr(const std::string& needle, int timeoutMs);
    // The exit status once the program ended by itself within timeoutMs (-signal when killed).
    std::optional<int> Wait(int timeoutMs);

    const std::string& Out() {
        Drain(0);
        return out_;
    }
    const std::string& Err() {
        Drain(0);
        return err_;
    }

  private:
    void Drain(int timeoutMs);
    bool WaitFor(const std::string& needle, bool fromErr, int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1, outFd_ = -1, errFd_ = -1;
    std::string out_, err_;
    std::optional<int> status_;
};

// Pids of the live processes whose executable lies in `folder`.
std::vector<pid_t> ProcessesRunningFrom(const std::string& folder);
// Kills each of them by pid (SIGKILL) and waits until they are gone, at most a few seconds.
void KillProcessesRunningFrom(const std::string& folder);

}  // namespace tamix::testing

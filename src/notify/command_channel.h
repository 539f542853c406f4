#pragma once
#include <deque>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "controls/scheduler.h"
#include "notify/notify_event.h"
#include "platform/notify_channels.h"

namespace tamix {

// The notification command: a program and its arguments run without a shell, the event's fields in
// TAMIX_* environment variables, killed (its process group) once it has run for the time limit. At
// most kMaxRunning at once; kMaxQueue more wait, further ones are dropped.
class CommandChannel {
  public:
    using LogLine = std::function<void(const std::string& text, int kind)>;

    CommandChannel(controls::Scheduler& scheduler, platform::CommandRunner* runner, LogLine log);
    ~CommandChannel();
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;

    // No words turn it off.
    void Configure(std::vector<std::string> words, int timeoutS);
    bool Enabled() const { return !words_.empty() && runner_ != nullptr; }
    bool Available() const { return runner_ != nullptr; }
    void Send(const LauncherEvent& event, const std::string& message, const std::string& installation);
    std::size_t Running() const { return running_.size(); }

    // TAMIX_EVENT, TAMIX_SERVER, TAMIX_STATE, TAMIX_PID, TAMIX_TIME, TAMIX_TEXT, TAMIX_MESSAGE,
    // TAMIX_INSTALLATION.
    static platform::EnvironmentList Environment(const LauncherEvent& event, const std::string& message,
                                                 const std::string& installation);

    static constexpr std::size_t kMaxRunning = 4;
    static constexpr std::size_t kMaxQueue = 16;
    static constexpr int kDefaultTimeoutS = 30;

  private:
    struct Run {
        platform::CommandStart start;
        controls::Scheduler::CallId limit = 0;
        bool killed = false;
    };
    void StartNext();
    void Ended(std::list<Run>::iterator run);

    controls::Scheduler& scheduler_;
    platform::CommandRunner* runner_;
    LogLine log_;
    std::vector<std::string> words_;
    int timeoutS_ = kDefaultTimeoutS;
    std::deque<platform::EnvironmentList> queue_;
    std::list<Run> running_;
};

}  // namespace tamix

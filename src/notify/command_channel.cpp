#include "notify/command_channel.h"

namespace tamix {

namespace {

constexpr int kWarning = 1;

}  // namespace

CommandChannel::CommandChannel(controls::Scheduler& scheduler, platform::CommandRunner* runner, LogLine log)
    : scheduler_(scheduler), runner_(runner), log_(std::move(log)) {}

CommandChannel::~CommandChannel() {
    // Whatever still runs is the system's to finish; the launcher no longer watches it.
    for (Run& run : running_) {
        if (run.limit != 0) {
            scheduler_.CancelCall(run.limit);
        }
        if (run.start.ended.Valid()) {
            scheduler_.Unwatch(run.start.ended);
        }
        runner_->Finish(run.start);
    }
}

void CommandChannel::Configure(std::vector<std::string> words, int timeoutS) {
    words_ = std::move(words);
    timeoutS_ = timeoutS > 0 ? timeoutS : kDefaultTimeoutS;
}

platform::EnvironmentList CommandChannel::Environment(const LauncherEvent& event, const std::string& message,
                                                      const std::string& installation) {
    return {{"TAMIX_EVENT", event.event}, {"TAMIX_SERVER", event.server},
            {"TAMIX_STATE", event.state}, {"TAMIX_PID", std::to_string(event.pid)},
            {"TAMIX_TIME", event.time},   {"TAMIX_TEXT", event.text},
            {"TAMIX_MESSAGE", message},   {"TAMIX_INSTALLATION", installation}};
}

void CommandChannel::Send(const LauncherEvent& event, const std::string& message,
                          const std::string& installation) {
    if (!Enabled()) {
        return;
    }
    if (queue_.size() >= kMaxQueue) {
        log_("Notification command: too many waiting, one was dropped", kWarning);
        return;
    }
    queue_.push_back(Environment(event, message, installation));
    StartNext();
}

void CommandChannel::StartNext() {
    while (!queue_.empty() && running_.size() < kMaxRunning) {
        const platform::EnvironmentList env = std::move(queue_.front());
        queue_.pop_front();
        const std::vector<std::string> args(words_.begin() + 1, words_.end());
        platform::CommandStart start = runner_->Start(words_.front(), args, env);
        if (start.pid == 0) {
            log_("Notification command " + words_.front() + " could not be started: " + start.error,
                 kWarning);
            continue;
        }
        running_.push_back(Run{start});
        auto run = std::prev(running_.end());
        run->limit = scheduler_.CallAfter(int64_t{timeoutS_} * 1000, [this, run] {
            run->limit = 0;
            run->killed = true;
            runner_->Kill(run->start);
            if (!run->start.ended.Valid()) {
                Ended(run);  // nothing would tell its end
            }
        });
        if (run->start.ended.Valid()) {
            scheduler_.Watch(run->start.ended, [this, run] { Ended(run); });
        }
    }
}

void CommandChannel::Ended(std::list<Run>::iterator run) {
    if (run->start.ended.Valid()) {
        scheduler_.Unwatch(run->start.ended);
    }
    if (run->limit != 0) {
        scheduler_.CancelCall(run->limit);
    }
    const std::optional<int> status = runner_->Finish(run->start);
    const std::string program = words_.empty() ? "" : words_.front();
    if (run->killed) {
        log_("Notification command " + program + " was killed after " + std::to_string(timeoutS_) + " s",
             kWarning);
    } else if (status && *status != 0) {
        log_("Notification command " + program + " ended with status " + std::to_string(*status), kWarning);
    }
    running_.erase(run);
    StartNext();
}

}  // namespace tamix

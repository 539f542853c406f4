#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "controls/scheduler.h"
#include "notify/notify_event.h"
#include "platform/notify_channels.h"

namespace tamix {

// The webhook: an HTTP(S) POST of a JSON body per notification, one at a time from a bounded queue,
// each tried again after a pause when it got no answer or a 5xx/429, up to kMaxAttempts. Nothing
// waits: the poster's sockets and timer are watched on the scheduler.
class WebhookChannel {
  public:
    enum class Form { Generic, Chat };
    using LogLine = std::function<void(const std::string& text, int kind)>;

    WebhookChannel(controls::Scheduler& scheduler, platform::WebPoster* poster, LogLine log);
    ~WebhookChannel();
    WebhookChannel(const WebhookChannel&) = delete;
    WebhookChannel& operator=(const WebhookChannel&) = delete;

    // An empty url turns it off and empties the queue.
    void Configure(const std::string& url, Form form);
    bool Enabled() const { return !url_.empty() && poster_ != nullptr; }
    bool Available() const { return poster_ != nullptr; }
    void Send(const LauncherEvent& event, const std::string& message, const std::string& installation);
    std::size_t Queued() const { return queue_.size(); }

    // The body for one notification in either form.
    static std::string Body(Form form, const LauncherEvent& event, const std::string& message,
                            const std::string& installation);

    static constexpr std::size_t kMaxQueue = 32;
    static constexpr int kMaxAttempts = 4;
    static constexpr int kTimeoutMs = 10000;
    // The pause before the second, third and fourth attempt.
    static constexpr int64_t kBackoffMs[] = {1000, 5000, 15000};

  private:
    struct Item {
        std::string body;
        int attempts = 0;
    };
    void PostNext();
    void Posted(const platform::WebResult& result);
    void ArmService();

    controls::Scheduler& scheduler_;
    platform::WebPoster* poster_;
    LogLine log_;
    std::string url_;
    Form form_ = Form::Generic;
    std::deque<Item> queue_;
    uint64_t inFlight_ = 0;
    controls::Scheduler::CallId retry_ = 0;
    controls::Scheduler::CallId service_ = 0;
    bool watching_ = false;
    int dropped_ = 0;
};

}  // namespace tamix

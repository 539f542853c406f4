#include "notify/webhook_channel.h"

#include "control/control_protocol.h"

namespace tamix {

namespace {

constexpr int kWarning = 1;

bool WorthRetrying(const platform::WebResult& result) {
    return result.status == 0 || result.status == 429 || result.status >= 500;
}

}  // namespace

WebhookChannel::WebhookChannel(controls::Scheduler& scheduler, platform::WebPoster* poster, LogLine log)
    : scheduler_(scheduler), poster_(poster), log_(std::move(log)) {}

WebhookChannel::~WebhookChannel() {
    Configure("", form_);
    if (watching_) {
        scheduler_.Unwatch(poster_->Waitable());
    }
}

void WebhookChannel::Configure(const std::string& url, Form form) {
    form_ = form;
    if (url == url_) {
        return;
    }
    url_ = url;
    if (inFlight_ != 0) {
        poster_->Cancel(inFlight_);
        inFlight_ = 0;
    }
    if (retry_ != 0) {
        scheduler_.CancelCall(retry_);
        retry_ = 0;
    }
    if (service_ != 0) {
        scheduler_.CancelCall(service_);
        service_ = 0;
    }
    queue_.clear();
}

std::string WebhookChannel::Body(Form form, const LauncherEvent& event, const std::string& message,
                                 const std::string& installation) {
    using control::JsonQuote;
    if (form == Form::Chat) {
        return "{\"content\":" + JsonQuote(message) + "}";
    }
    return "{\"installation\":" + JsonQuote(installation) + ",\"time\":" + JsonQuote(event.time) +
           ",\"server\":" + JsonQuote(event.server) + ",\"event\":" + JsonQuote(event.event) +
           ",\"state\":" + JsonQuote(event.state) + ",\"pid\":" + std::to_string(event.pid) +
           ",\"text\":" + JsonQuote(event.text) + ",\"message\":" + JsonQuote(message) + "}";
}

void WebhookChannel::Send(const LauncherEvent& event, const std::string& message,
                          const std::string& installation) {
    if (!Enabled()) {
        return;
    }
    if (queue_.size() >= kMaxQueue) {
        // The oldest waiting one goes (not the one being posted): the newest news matter most.
        queue_.erase(queue_.begin() + (inFlight_ != 0 || retry_ != 0 ? 1 : 0));
        if (dropped_++ == 0) {
            log_("Webhook queue full: older notifications were dropped", kWarning);
        }
    }
    queue_.push_back({Body(form_, event, message, installation), 0});
    if (inFlight_ == 0 && retry_ == 0) {
        PostNext();
    }
}

void WebhookChannel::PostNext() {
    while (!queue_.empty() && inFlight_ == 0) {
        if (!watching_) {
            watching_ = true;
            scheduler_.Watch(poster_->Waitable(), [this] {
                poster_->Service();
                ArmService();
            });
        }
        Item& item = queue_.front();
        ++item.attempts;
        std::string error;
        inFlight_ = poster_->Post(
            {url_, item.body, "application/json", kTimeoutMs},
            [this](const platform::WebResult& result) { Posted(result); }, error);
        if (inFlight_ == 0) {
            log_("Webhook " + MaskedUrl(url_) + " could not be posted to: " + MaskSecrets(error, url_),
                 kWarning);
            queue_.pop_front();
        }
    }
    ArmService();
}

void WebhookChannel::ArmService() {
    if (service_ != 0) {
        scheduler_.CancelCall(service_);
        service_ = 0;
    }
    if (poster_ == nullptr) {
        return;
    }
    if (const auto ms = poster_->MsUntilService()) {
        service_ = scheduler_.CallAfter(*ms, [this] {
            service_ = 0;
            poster_->Service();
            ArmService();
        });
    }
}

void WebhookChannel::Posted(const platform::WebResult& result) {
    inFlight_ = 0;
    if (queue_.empty()) {
        return;
    }
    Item& item = queue_.front();
    const bool ok = result.status >= 200 && result.status < 300;
    if (ok) {
        dropped_ = 0;
        queue_.pop_front();
    } else {
        const std::string why = result.status != 0 ? "it answered " + std::to_string(result.status)
                                                   : MaskSecrets(result.error, url_);
        if (WorthRetrying(result) && item.attempts < kMaxAttempts) {
            retry_ = scheduler_.CallAfter(kBackoffMs[item.attempts - 1], [this] {
                retry_ = 0;
                PostNext();
            });
            return;
        }
        log_("Webhook " + MaskedUrl(url_) + " did not take a notification after " +
                 std::to_string(item.attempts) + " attempt(s): " + why,
             kWarning);
        queue_.pop_front();
    }
    // Called from inside the poster's Service: the next post starts from the loop.
    retry_ = scheduler_.CallAfter(0, [this] {
        retry_ = 0;
        PostNext();
    });
}

}  // namespace tamix

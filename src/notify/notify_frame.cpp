#include "notify/notify_frame.h"

#include <algorithm>
#include <string>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "core/main_window_layout.h"
#include "notify/notifier.h"
#include "notify/notify_words.h"

namespace tamix {

using controls::Placement;

namespace {

// What the Crashes box stands for: every event of a server in trouble.
constexpr NotifyKind kCrashKinds[] = {NotifyKind::Crash, NotifyKind::FreezeKill, NotifyKind::CrashLoop};

bool Has(const std::vector<NotifyKind>& events, NotifyKind kind) {
    return std::find(events.begin(), events.end(), kind) != events.end();
}

bool HasCrashKinds(const std::vector<NotifyKind>& events) {
    return std::all_of(std::begin(kCrashKinds), std::end(kCrashKinds),
                       [&events](NotifyKind kind) { return Has(events, kind); });
}

}  // namespace

void AddNotifyControls(controls::Form& form) {
    auto& desktop = form.Add<controls::CheckBox>("notifyDesktop");
    desktop.Caption("Desktop notification");
    desktop.ToolTip("Show the chosen events as notifications of the tray icon?");
    desktop.Place(Placement{kConfigurationTab, kNotifyFrame, 0, 0, 1, ""});

    auto& crashes = form.Add<controls::CheckBox>("notifyCrash");
    crashes.Caption("Crashes");
    crashes.ToolTip("Tell of crashes, freeze kills and crash loops?");
    crashes.Place(Placement{kConfigurationTab, kNotifyFrame, 0, 1, 1, ""});

    auto& test = form.Add<controls::Button>("notifyTest");
    test.Caption("Test");
    test.ToolTip("Send one test notification to each channel that is set");
    test.Place(Placement{kConfigurationTab, kNotifyFrame, 0, 2, 1, ""});

    auto& webhook = form.Add<controls::Label>("notifyWebhook");
    webhook.Caption("off");
    webhook.ToolTip("Set with: notify webhook URL [generic|chat]");
    webhook.Place(Placement{kConfigurationTab, kNotifyFrame, 1, 0, 3, "Webhook:"});
}

NotifyFrame::NotifyFrame(controls::Form& form, Notifier& notifier, StatusLogSink& log)
    : form_(form), notifier_(notifier), log_(log) {
    auto& desktop = form_.Get<controls::CheckBox>("notifyDesktop");
    connections_.push_back(desktop.Click.Connect([this, &desktop] {
        if (!showing_) {
            Run(std::string("desktop ") + (desktop.Value() ? "on" : "off"));
        }
    }));
    auto& crashes = form_.Get<controls::CheckBox>("notifyCrash");
    connections_.push_back(crashes.Click.Connect([this, &crashes] {
        if (showing_) {
            return;
        }
        std::vector<NotifyKind> events = notifier_.Events();
        for (const NotifyKind kind : kCrashKinds) {
            if (crashes.Value() && !Has(events, kind)) {
                events.push_back(kind);
            } else if (!crashes.Value()) {
                events.erase(std::remove(events.begin(), events.end(), kind), events.end());
            }
        }
        Run("events " + notify_words::EventsText(events));
    }));
    connections_.push_back(form_.Get<controls::Button>("notifyTest").Click.Connect([this] { Run("test"); }));
    connections_.push_back(notifier_.SettingsChanged.Connect([this] { Show(); }));
    Show();
}

void NotifyFrame::Show() {
    showing_ = true;
    form_.Get<controls::CheckBox>("notifyDesktop").Value(notifier_.DesktopOn() ? 1 : 0);
    form_.Get<controls::CheckBox>("notifyCrash").Value(HasCrashKinds(notifier_.Events()) ? 1 : 0);
    form_.Get<controls::Label>("notifyWebhook").Caption(notifier_.WebhookShown());
    showing_ = false;
}

void NotifyFrame::Run(const std::string& command) {
    std::vector<std::string> out;
    const bool taken = notifier_.NotifyCommand(command, out);
    for (const std::string& line : out) {
        log_.AddLogEntry("Notifications: " + line, taken ? 0 : 1);
    }
    // A refused command changed nothing: the controls go back to what is set.
    if (!taken) {
        Show();
    }
}

}  // namespace tamix

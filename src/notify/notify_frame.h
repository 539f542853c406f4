#pragma once
#include <vector>

#include "controls/event.h"

namespace controls {
class Form;
}  // namespace controls

namespace tamix {

class Notifier;
class StatusLogSink;

inline constexpr const char* kNotifyFrame = "Notifications";

// notifyDesktop, notifyCrash, notifyTest and notifyWebhook in the Notifications frame of the Configuration
// tab.
void AddNotifyControls(controls::Form& form);

// The frame over the notifier: every change goes through its `notify ...` commands, and the frame
// shows the settings again after each command, so the frame, the console and `ctl` always agree.
// The webhook's address is only shown masked; it is set from the console or `ctl`.
class NotifyFrame {
  public:
    NotifyFrame(controls::Form& form, Notifier& notifier, StatusLogSink& log);
    NotifyFrame(const NotifyFrame&) = delete;
    NotifyFrame& operator=(const NotifyFrame&) = delete;

    // The notifier's settings into the controls.
    void Show();

  private:
    void Run(const std::string& command);

    controls::Form& form_;
    Notifier& notifier_;
    StatusLogSink& log_;
    bool showing_ = false;
    std::vector<controls::Connection> connections_;
};

}  // namespace tamix

#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <map>

#include "controls/event.h"

namespace controls {
class Scheduler;
}

namespace tamix {

// Drives the launcher's event loop from Qt's: one QTimer, re-armed for the next due tick whenever the
// schedule changes, and a QSocketNotifier per watched waitable and readiness. Inside a modal dialog's
// nested loop it keeps firing; a watch whose callback runs has its notifiers off until it returns.
class SchedulerDriver : public QObject {
    Q_OBJECT
  public:
    // afterTick runs after every batch of ticks (the front end checks there whether to end).
    SchedulerDriver(controls::Scheduler& scheduler, std::function<void()> afterTick,
                    QObject* parent = nullptr);
    ~SchedulerDriver() override;

    void Rearm();
    // Milliseconds until the QTimer fires, -1 when it is stopped (for tests).
    int ArmedMs() const { return timer_.isActive() ? timer_.remainingTime() : -1; }

  private:
    void Fire();
    // One notifier per waitable the scheduler watches and readiness it wants.
    void SyncNotifiers();
    void Activated(QSocketNotifier* notifier, int fd, QSocketNotifier::Type type);

    controls::Scheduler& scheduler_;
    std::function<void()> afterTick_;
    QTimer timer_;
    controls::Connection connection_;
    std::map<std::pair<int, QSocketNotifier::Type>, QSocketNotifier*> notifiers_;
};

}  // namespace tamix

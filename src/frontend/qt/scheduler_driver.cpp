#include "frontend/qt/scheduler_driver.h"

#include <algorithm>
#include <cstdlib>

#include "controls/scheduler.h"

namespace tamix {

SchedulerDriver::SchedulerDriver(controls::Scheduler& scheduler, std::function<void()> afterTick,
                                 QObject* parent)
    : QObject(parent), scheduler_(scheduler), afterTick_(std::move(afterTick)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SchedulerDriver::Fire);
    connection_ = scheduler_.ScheduleChanged.Connect([this] { Rearm(); });
    Rearm();
}

SchedulerDriver::~SchedulerDriver() {
    connection_.Disconnect();
}

void SchedulerDriver::SyncNotifiers() {
    const std::vector<int> watched = scheduler_.WatchedFds();
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
        if (std::find(watched.begin(), watched.end(), it->first) == watched.end()) {
            // May run inside the notifier's own signal.
            it->second->setEnabled(false);
            it->second->deleteLater();
            it = notifiers_.erase(it);
        } else {
            ++it;
        }
    }
    for (int fd : watched) {
        if (notifiers_.count(fd) == 0) {
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
                scheduler_.FdReady(fd);
                Rearm();
                if (afterTick_) {
                    afterTick_();
                }
            });
            notifiers_[fd] = notifier;
        }
    }
}

void SchedulerDriver::Rearm() {
    SyncNotifiers();
    std::optional<int64_t> ms = scheduler_.MsUntilNextDue();
    if (!ms) {
        timer_.stop();
        return;
    }
    const int wait = static_cast<int>(std::clamp<int64_t>(*ms, 0, 24LL * 3600 * 1000));
    // Already armed for (about) the same moment.
    if (timer_.isActive() && std::abs(timer_.remainingTime() - wait) <= 1) {
        return;
    }
    timer_.start(wait);
}

void SchedulerDriver::Fire() {
    // A message box inside a tick runs a nested loop that fires here again; the scheduler skips the
    // timer whose handler is still running.
    scheduler_.RunDue();
    Rearm();
    if (afterTick_) {
        afterTick_();
    }
}

}  // namespace tamix

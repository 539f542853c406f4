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
    using Key = std::pair<int, QSocketNotifier::Type>;
    std::vector<Key> wanted;
    for (const controls::Scheduler::WatchEntry& watch : scheduler_.Watches()) {
        const int fd = watch.waitable.Fd();
        if (controls::Has(watch.wanted, controls::Readiness::Readable)) {
            wanted.emplace_back(fd, QSocketNotifier::Read);
        }
        if (controls::Has(watch.wanted, controls::Readiness::Writable)) {
            wanted.emplace_back(fd, QSocketNotifier::Write);
        }
    }
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
        const bool keep = std::find(wanted.begin(), wanted.end(), it->first) != wanted.end();
        if (keep) {
            it->second->setEnabled(true);
            ++it;
        } else if (scheduler_.Watched(base::Waitable(it->first.first))) {
            // Its callback runs (a nested loop): off until it returns.
            it->second->setEnabled(false);
            ++it;
        } else {
            // May run inside the notifier's own signal.
            it->second->setEnabled(false);
            it->second->deleteLater();
            it = notifiers_.erase(it);
        }
    }
    for (const Key& key : wanted) {
        if (notifiers_.count(key) == 0) {
            auto* notifier = new QSocketNotifier(key.first, key.second, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, notifier, key] { Activated(notifier, key.first, key.second); });
            notifiers_[key] = notifier;
        }
    }
}

void SchedulerDriver::Activated(QSocketNotifier* notifier, int fd, QSocketNotifier::Type type) {
    // Level-triggered: off while the callback runs, or a dialog it opens would spin on it.
    notifier->setEnabled(false);
    scheduler_.Ready(base::Waitable(fd), type == QSocketNotifier::Write ? controls::Readiness::Writable
                                                                        : controls::Readiness::Readable);
    Rearm();
    if (afterTick_) {
        afterTick_();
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

#include "platform/linux/poll_watches.h"

#include <poll.h>

#include <vector>

#include "controls/scheduler.h"

namespace platform {

namespace {

short PollEvents(controls::Readiness wanted) {
    short events = 0;
    if (controls::Has(wanted, controls::Readiness::Readable)) {
        events |= POLLIN;
    }
    if (controls::Has(wanted, controls::Readiness::Writable)) {
        events |= POLLOUT;
    }
    return events;
}

controls::Readiness Happened(short revents) {
    using controls::Readiness;
    Readiness happened = Readiness::None;
    if ((revents & POLLIN) != 0) {
        happened = happened | Readiness::Readable;
    }
    if ((revents & POLLOUT) != 0) {
        happened = happened | Readiness::Writable;
    }
    if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        happened = happened | Readiness::Closed;
    }
    return happened;
}

}  // namespace

bool PollWatches(controls::Scheduler& scheduler, int timeoutMs) {
    const std::vector<controls::Scheduler::WatchEntry> watches = scheduler.Watches();
    std::vector<pollfd> fds;
    fds.reserve(watches.size());
    for (const controls::Scheduler::WatchEntry& watch : watches) {
        fds.push_back(pollfd{watch.waitable.Fd(), PollEvents(watch.wanted), 0});
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) {
        return false;
    }
    bool served = false;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        // A callback before this one may have run a nested loop that served this watch already:
        // its result is asked again, so that a read on it cannot block.
        if (served && (::poll(&fds[i], 1, 0) <= 0 || fds[i].revents == 0)) {
            continue;
        }
        served = true;
        scheduler.Ready(watches[i].waitable, Happened(fds[i].revents));
        if ((fds[i].revents & POLLNVAL) != 0) {
            scheduler.Unwatch(watches[i].waitable);
        }
    }
    return served;
}

}  // namespace platform

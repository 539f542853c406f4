#include "platform/win32/wait_watches.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "controls/scheduler.h"

namespace platform {

namespace {

HANDLE HandleOf(base::Waitable waitable) {
    return reinterpret_cast<HANDLE>(waitable.SystemHandle());
}

// What a signalled handle tells the watch: what it asked for (Windows has one "signalled" state).
controls::Readiness Signalled(controls::Readiness wanted) {
    using controls::Readiness;
    Readiness happened = Readiness::None;
    if (controls::Has(wanted, Readiness::Readable)) {
        happened = happened | Readiness::Readable;
    }
    if (controls::Has(wanted, Readiness::Writable)) {
        happened = happened | Readiness::Writable;
    }
    return happened == Readiness::None ? Readiness::Readable : happened;
}

enum class HandleState { Quiet, Signalled, Unknown };

HandleState StateOf(HANDLE handle) {
    switch (::WaitForSingleObject(handle, 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            return HandleState::Signalled;
        case WAIT_TIMEOUT:
            return HandleState::Quiet;
        default:
            return HandleState::Unknown;
    }
}

}  // namespace

WatchWake WaitForWatches(controls::Scheduler& scheduler, int timeoutMs, bool messages) {
    const std::vector<controls::Scheduler::WatchEntry> watches = scheduler.Watches();
    // One wait takes at most 64 handles (63 with the message queue); more are rare (a watch per
    // server, the control channel, the console): the rest are looked at every few milliseconds.
    const size_t limit = messages ? MAXIMUM_WAIT_OBJECTS - 1 : MAXIMUM_WAIT_OBJECTS;
    const size_t waited = std::min(watches.size(), limit);
    std::vector<HANDLE> handles;
    handles.reserve(waited);
    for (size_t i = 0; i < waited; ++i) {
        handles.push_back(HandleOf(watches[i].waitable));
    }
    DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    if (watches.size() > waited) {
        timeout = std::min<DWORD>(timeout, 10);
    }
    const DWORD count = static_cast<DWORD>(handles.size());
    DWORD result = 0;
    if (messages) {
        result =
            ::MsgWaitForMultipleObjectsEx(count, handles.data(), timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    } else if (count == 0) {
        ::Sleep(timeout == INFINITE ? 1000 : timeout);
        result = WAIT_TIMEOUT;
    } else {
        result = ::WaitForMultipleObjects(count, handles.data(), FALSE, timeout);
    }
    if (messages && result == WAIT_OBJECT_0 + count) {
        return WatchWake::Messages;
    }
    if (result == WAIT_TIMEOUT && watches.size() == waited) {
        return WatchWake::Timeout;
    }
    // The wait took the signal of the handle that woke it (an auto-reset event is reset by then), so
    // that one is served as told; the others (a failed wait on a handle closed under it, handles
    // beyond the limit, more signalled at once) are each asked, in order.
    size_t woken = watches.size();
    if (result < WAIT_OBJECT_0 + count) {
        woken = result - WAIT_OBJECT_0;
    } else if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
        woken = result - WAIT_ABANDONED_0;
    }
    bool served = false;
    for (size_t i = 0; i < watches.size(); ++i) {
        const controls::Scheduler::WatchEntry& watch = watches[i];
        if (!scheduler.Watched(watch.waitable)) {
            continue;  // a callback before this one unwatched it
        }
        const HandleState state = i == woken ? HandleState::Signalled : StateOf(HandleOf(watch.waitable));
        if (state == HandleState::Quiet) {
            continue;
        }
        served = true;
        if (state == HandleState::Unknown) {
            scheduler.Ready(watch.waitable, controls::Readiness::Closed);
            scheduler.Unwatch(watch.waitable);
        } else {
            scheduler.Ready(watch.waitable, Signalled(watch.wanted));
        }
    }
    return served ? WatchWake::Served : WatchWake::Timeout;
}

bool WaitForWatchesOnly(controls::Scheduler& scheduler, int timeoutMs) {
    return WaitForWatches(scheduler, timeoutMs, false) == WatchWake::Served;
}

}  // namespace platform

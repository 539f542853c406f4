#pragma once

namespace controls {
class Scheduler;
}

namespace platform {

// What woke a wait.
enum class WatchWake { Timeout, Served, Messages };

// The Windows driver of the launcher's event loop: waits until a handle the scheduler watches is
// signalled or timeoutMs have passed (-1: no bound), then serves each signalled watch (a signalled
// handle is both readable and writable: the watch is told what it asked for). A callback may run a
// nested loop that serves the others, so each after the first is asked again before it is served. A
// handle the system no longer knows is told Closed once and dropped. Due timers are the caller's.
// With messages, window messages arriving for this thread also end the wait (Messages), for a window's
// loop; console mode waits without them. A handle stays signalled until someone resets it, so what is
// watched is an auto-reset event, or its callback resets it (or unwatches it), or the loop spins.
WatchWake WaitForWatches(controls::Scheduler& scheduler, int timeoutMs, bool messages = false);

// Console mode's driver, with the signature the console front end takes.
bool WaitForWatchesOnly(controls::Scheduler& scheduler, int timeoutMs);

}  // namespace platform

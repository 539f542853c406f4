#pragma once

namespace controls {
class Scheduler;
}

namespace platform {

// The Linux driver of the launcher's event loop: waits with poll(2) until a waitable the scheduler
// watches is ready or timeoutMs have passed (-1: no bound), then serves each ready watch. A callback
// may run a nested loop that serves the others, so each after the first is asked again before it is
// served (a read on a stale result could block). A watch whose descriptor was closed under it is told
// Closed once and dropped. Due timers are the caller's to run. Returns whether a watch was served.
bool PollWatches(controls::Scheduler& scheduler, int timeoutMs);

}  // namespace platform

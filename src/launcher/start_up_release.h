#pragma once
#include "controls/scheduler.h"
#include "platform/resident_pages.h"

namespace tamix {

// For a front end's loop (the front ends link the system's platform library): hands start-up's pages
// back once the start-up delays are over, and, when trimAfterMs is not 0, the heap's free pages once
// more at that time. Only a launcher that stays pays for it; what has not run when the loop ends is
// dropped.
class StartUpRelease {
  public:
    explicit StartUpRelease(controls::Scheduler& scheduler, int trimAfterMs = 0)
        : scheduler_(scheduler),
          release_(scheduler.CallAfter(platform::kReleaseStartUpPagesAfterMs,
                                       [] { platform::ReleaseStartUpPages(); })),
          trim_(trimAfterMs > 0 ? scheduler.CallAfter(trimAfterMs, [] { platform::TrimHeap(); }) : 0) {}
    ~StartUpRelease() {
        scheduler_.CancelCall(release_);
        if (trim_ != 0) {
            scheduler_.CancelCall(trim_);
        }
    }
    StartUpRelease(const StartUpRelease&) = delete;
    StartUpRelease& operator=(const StartUpRelease&) = delete;

  private:
    controls::Scheduler& scheduler_;
    controls::Scheduler::CallId release_;
    controls::Scheduler::CallId trim_;  // 0: none (call ids start at 1)
};

}  // namespace tamix

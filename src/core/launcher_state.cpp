#include "core/launcher_state.h"

#include "base/version.h"
#include "controls/form.h"
#include "platform/system_names.h"

namespace tamix {

LauncherVersion BuildVersion() {
    return {base::kVersionMajor, base::kVersionMinor, base::kVersionPatch};
}

LauncherState::LauncherState(platform::Platform& platform, controls::Scheduler& scheduler,
                             std::string appFolder)
    : platform_(platform),
      services_(platform::ResolveServices(platform, nulls_)),
      scheduler_(scheduler),
      appFolder_(platform::SystemSeparators(std::move(appFolder))),
      form_(std::make_unique<controls::Form>()) {
    // A drive's root on Windows is its letter and colon alone ("C:").
    while (appFolder_.size() > 1 && appFolder_.back() == platform::kPathSeparator) {
        appFolder_.pop_back();
    }
    if (appFolder_ == "/") {
        appFolder_.clear();  // the file system's root: ServerRoot is then "/"
    }
}

// Defined here because unique_ptr needs the complete Form, which the header only declares.
LauncherState::~LauncherState() = default;

}  // namespace tamix

#include "core/launcher_state.h"

#include "controls/form.h"

#ifndef TAMIX_VERSION_MAJOR
#define TAMIX_VERSION_MAJOR 0
#define TAMIX_VERSION_MINOR 0
#define TAMIX_VERSION_PATCH 0
#endif

namespace tamix {

LauncherVersion BuildVersion() {
    return {TAMIX_VERSION_MAJOR, TAMIX_VERSION_MINOR, TAMIX_VERSION_PATCH};
}

LauncherState::LauncherState(platform::Platform& platform, controls::Scheduler& scheduler,
                             std::string appFolder)
    : platform_(platform),
      services_(platform::ResolveServices(platform, nulls_)),
      scheduler_(scheduler),
      appFolder_(std::move(appFolder)),
      form_(std::make_unique<controls::Form>()) {
    while (appFolder_.size() > 1 && appFolder_.back() == '/') {
        appFolder_.pop_back();
    }
    if (appFolder_ == "/") {
        appFolder_.clear();  // the file system's root: ServerRoot is then "/"
    }
}

LauncherState::~LauncherState() = default;

}  // namespace tamix

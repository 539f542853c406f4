#include "base/product.h"
#include "controls/button.h"
#include "controls/form.h"
#include "controls/list_controls.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "core/launcher_state.h"
#include "core/main_window_layout.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "supervision/supervision.h"

namespace tamix {
namespace {}  // namespace

bool Supervision::StartAllowed() {
    auto refuse = [this](const char* text) {
        // Also in the log: an unattended automatic start shows there why nothing started.
        state_.AddLogEntry(text, Warning);
        state_.Services().dialogs.MsgBox(text, platform::MsgIcon::Exclamation, platform::MsgButtons::Ok, 0,
                                         base::kProductName);
    };
    std::string exes[kComponentCount];
    for (int i = 0; i < kComponentCount; ++i) {
        exes[i] = ExeText(i);
    }
    if (exes[0].empty() || exes[1].empty() || exes[2].empty()) {
        refuse("Please, select the right servers from the list");
        return false;
    }
    for (int i = 0; i < kComponentCount; ++i) {
        // A box still holding a number below the minimum (not left yet, or set by code).
        const std::optional<int32_t> typed = BoxTimeout(i);
        controls::TextBox& box = *controls_[i].timeout;
        if (box.Enabled() && typed && *typed < kMinTimeoutSeconds) {
            refuse(kMinTimeoutText);
            // The message names no box: the focus shows which one.
            if (box.Place().tab >= 0) {
                tabs_->Tab(box.Place().tab);
            }
            box.SetFocus();
            return false;
        }
    }
    if (exes[0] == exes[1] || exes[0] == exes[2] || exes[1] == exes[2]) {
        refuse("Please, select the right servers from the list!");
        return false;
    }
    return true;
}

bool Supervision::StartServers(int index) {
    if (index < 0 || index > kComponentCount || !StartAllowed()) {
        return false;
    }
    if (index < kComponentCount) {
        StartComponent(index);
        return true;
    }
    for (int i = 0; i < kComponentCount; ++i) {
        if (!Held(i)) {
            StartComponent(i);
        }
    }
    return true;
}

void Supervision::StopServers(int index) {
    if (index >= 0 && index < kComponentCount) {
        StopComponent(index);
        return;
    }
    if (index == kComponentCount) {
        for (int i = 0; i < kComponentCount; ++i) {
            if (Held(i)) {
                StopComponent(i);
            }
        }
    }
}

void Supervision::StartClick(int index) {
    // Only starts are checked: nothing may keep a server from being stopped.
    if (index == 3) {
        if (StartServers(3)) {
            tabs_->Tab(kStatusTab);
        }
    } else if (index == 4) {
        StopServers(3);
    } else if (index >= 0 && index < kComponentCount) {
        // A server waiting to retry is held: its button says Stop, and pressing it ends the wait
        // (the `start` command is what starts it at once).
        if (Watcher(index).Phase() == WatchPhase::Stopped) {
            StartServers(index);
        } else {
            StopServers(index);
        }
    }
}

void Supervision::BeforeStart(int i) {
    if (rereadAddress_) {
        rereadAddress_(i);
    }
    if (i == kMap) {
        mapStart_.RandomizeOnMapStart();
    }
}

}  // namespace tamix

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
namespace {


}  // namespace

void Supervision::StartClick(int index) {
    auto refuse = [this](const char* text) {
        // Also in the log: an unattended automatic start shows there why nothing started.
        state_.AddLogEntry(text, Warning);
        state_.Services().dialogs.MsgBox(text, platform::MsgIcon::Exclamation, platform::MsgButtons::Ok,
                                              0, base::kProductName);
    };
    std::string exes[kComponentCount];
    for (int i = 0; i < kComponentCount; ++i) {
        exes[i] = ExeText(i);
    }
    if (exes[0].empty() || exes[1].empty() || exes[2].empty()) {
        refuse("Please, select the right servers from the list");
        return;
    }
    for (int i = 0; i < kComponentCount; ++i) {
        const int32_t timeout = TimeoutSeconds(i);
        controls::TextBox& box = *controls_[i].timeout;
        if (box.Enabled() && timeout < 5) {
            refuse("The min autokill time is 5 second, please check.");
            // The message names no box: the focus shows which one.
            if (box.Place().tab >= 0) {
                tabs_->Tab(box.Place().tab);
            }
            box.SetFocus();
            return;
        }
    }
    if (exes[0] == exes[1] || exes[0] == exes[2] || exes[1] == exes[2]) {
        refuse("Please, select the right servers from the list!");
        return;
    }

    if (index == 3) {
        for (int i = 0; i < kComponentCount; ++i) {
            if (Record(i).ProcessId == 0) {
                StartComponent(i);
            }
        }
        tabs_->Tab(kStatusTab);
    } else if (index == 4) {
        for (int i = 0; i < kComponentCount; ++i) {
            if (Held(i)) {
                StopComponent(i);
            }
        }
    } else if (index >= 0 && index < kComponentCount) {
        // The button reads "Stop" while anything of the server is held or due.
        if (PhaseHolds(Watcher(index).Phase())) {
            StopComponent(index);
        } else {
            StartComponent(index);
        }
    }
}

void Supervision::BeforeStart(int i) {
    if (i == kMap) {
        mapStart_.RandomizeOnMapStart();
    }
}

}  // namespace tamix

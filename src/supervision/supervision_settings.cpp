// The supervision's rows of the settings table.
#include <algorithm>
#include <cstdlib>

#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/list_controls.h"
#include "controls/scheduler.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "core/launcher_state.h"
#include "core/main_window_layout.h"
#include "core/number_text.h"
#include "core/server_descriptor.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "supervision/supervision.h"

namespace tamix {

namespace {

// Saved values are found again under these names, so changing a prefix or suffix would cut
// existing installations off from their stored values.
std::string Name(int i, const char* suffix) {
    return std::string(kServers[i].prefix) + suffix;
}

}  // namespace

std::vector<SettingRow> Supervision::ServerSettingRows() {
    controls::Form& form = state_.Form();
    std::vector<SettingRow> rows;
    // The executables are loaded first, on their own (SettingsStore::LoadExecutableNames).
    for (int i = 0; i < kComponentCount; ++i) {
        auto& exes = form.Get<controls::ComboBox>("Exes", i);
        // A list without a selection (the server not in the root for now) keeps the name it started
        // with: an empty one would pick the root's first executable next time.
        SettingsStore& store = settings_;
        rows.push_back({Name(i, "Exe"), kServers[i].defaultExe, exes.FullName(), nullptr, [&exes, &store, i] {
                            return exes.Text().empty() ? store.SavedExe(i) : exes.Text();
                        }});
    }
    // Only loaded.
    for (int i = 0; i < kComponentCount; ++i) {
        controls::Timer& probe = *state_.Scheduler().FindTimer(kServers[i].probeTimer);
        rows.push_back({Name(i, "ChkInterval"), "10000", "",
                        [&probe](const std::string& value) {
                            const int64_t interval =
                                std::clamp<int64_t>(RoundHalfEven(LeadingNumber(value)), 1000, 60000);
                            probe.Interval(static_cast<int>(interval));
                        },
                        nullptr});
    }
    for (int i = 0; i < kComponentCount; ++i) {
        controls::TextBox& tto = *controls_[i].timeout;
        // A box that does not read as a number is saved with its last valid value; one saved below
        // the minimum (by an older launcher) is loaded as the default, or no start would be allowed.
        rows.push_back({Name(i, "Timeout"), kServers[i].defaultTimeoutText, tto.FullName(),
                        [this, &tto, i](const std::string& value) {
                            tto.Text(value);
                            if (const auto typed = BoxTimeout(i); typed && *typed < kMinTimeoutSeconds) {
                                state_.AddLogEntry(kMinTimeoutText, Warning);
                                tto.Text(kServers[i].defaultTimeoutText);
                            }
                        },
                        [this, i] { return TimeoutText(i); }});
    }
    for (int i = 0; i < kComponentCount; ++i) {
        controls::ComboBox& prior = *controls_[i].prior;
        const int def = kServers[i].defaultPriority;
        rows.push_back({Name(i, "Pri"), std::to_string(def), prior.FullName(),
                        [&prior, def](const std::string& value) {
                            prior.ListIndex(ListIndexOf(value, prior.ListCount(), def, false));
                        },
                        [&prior] { return std::to_string(prior.ListIndex()); }});
    }
    for (int i = 0; i < kComponentCount; ++i) {
        auto& autoStart = form.Get<controls::CheckBox>("chkAutoStart", i);
        rows.push_back({Name(i, "AutoStart"), "0", autoStart.FullName(),
                        [&autoStart](const std::string& value) { autoStart.Value(CheckValueOf(value)); },
                        [&autoStart] { return std::string(CheckText(autoStart)); }});
    }
    return rows;
}

// Reads the chkAutoStart boxes when the row is loaded, not when it is made. It must therefore come
// after the AutoStart rows of ServerSettingRows, or it would see the boxes before their saved
// values arrive.
std::vector<SettingRow> Supervision::AutoStartTabRow() {
    std::array<controls::CheckBox*, kComponentCount> autoStart{};
    for (int i = 0; i < kComponentCount; ++i) {
        autoStart[i] = &state_.Form().Get<controls::CheckBox>("chkAutoStart", i);
    }
    // Not a value: a step of the load. A server that starts by itself shows the Status tab.
    return {{"", "", tabs_->FullName(),
             [this, autoStart](const std::string&) {
                 if (std::any_of(autoStart.begin(), autoStart.end(),
                                 [](const controls::CheckBox* box) { return box->Value() == 1; })) {
                     tabs_->Tab(kStatusTab);
                 }
             },
             nullptr}};
}

std::vector<SettingRow> Supervision::AutokillSettingRows() {
    std::vector<SettingRow> rows;
    for (int i = 0; i <= kComponentCount; ++i) {
        auto& autokill = state_.Form().Get<controls::CheckBox>("chkAK", i);
        rows.push_back({i < kComponentCount ? Name(i, "AutoKillEnabled") : "MapFullAutokill", "0",
                        autokill.FullName(),
                        [&autokill](const std::string& value) { autokill.Value(CheckValueOf(value)); },
                        [&autokill] { return std::string(CheckText(autokill)); }});
    }
    // Only loaded: seconds between SIGTERM and the hard kill, for a stop and after a freeze.
    auto graceRow = [this](const char* name, const char* def, bool afterFreeze) {
        const int fallback = std::atoi(def);
        return SettingRow{name, def, "",
                          [this, afterFreeze, fallback](const std::string& value) {
                              const int64_t seconds =
                                  std::clamp<int64_t>(RoundHalfEven(LeadingNumber(value)), 0, 600);
                              for (auto& watcher : watchers_) {
                                  const int grace = value.empty() ? fallback : static_cast<int>(seconds);
                                  afterFreeze ? watcher->SetFreezeGrace(grace) : watcher->SetStopGrace(grace);
                              }
                          },
                          nullptr};
    };
    rows.push_back(graceRow("StopGraceTime", "15", false));
    rows.push_back(graceRow("FreezeGraceTime", "2", true));
    return rows;
}

}  // namespace tamix

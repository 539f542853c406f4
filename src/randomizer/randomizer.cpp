#include "randomizer/randomizer.h"

#include "controls/scheduler.h"
#include "core/launcher_state.h"

namespace tamix {

Randomizer::Randomizer(LauncherState& state, ServerControl& servers) : state_(state), servers_(servers) {
    // The calendar's timer, stopped until the calendar is loaded.
    state_.Scheduler().CreateTimer("tmr_Calendar", 15000, false);
}
Randomizer::~Randomizer() = default;

void Randomizer::LoadRandomizerData() {}
void Randomizer::SelectFirstCalendarItems() {}
void Randomizer::RandomizeOnMapStart() {}

std::vector<SettingRow> Randomizer::SettingRows() {
    return {};
}

}  // namespace tamix

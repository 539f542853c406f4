#include "randomizer/randomizer.h"

namespace tamix {

Randomizer::Randomizer(LauncherState& state, ServerControl& servers) : state_(state), servers_(servers) {}
Randomizer::~Randomizer() = default;

void Randomizer::LoadRandomizerData() {}
void Randomizer::SelectFirstCalendarItems() {}
void Randomizer::RandomizeOnMapStart() {}

std::vector<SettingRow> Randomizer::SettingRows() {
    return {};
}

}  // namespace tamix

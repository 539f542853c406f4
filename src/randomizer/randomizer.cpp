#include "randomizer/randomizer.h"

namespace tamix {

Randomizer::Randomizer(Principal& principal) : principal_(principal) {}
Randomizer::~Randomizer() = default;

void Randomizer::LoadRandomizerData() {}
void Randomizer::SelectFirstCalendarItems() {}
void Randomizer::RandomizeOnMapStart() {}

}  // namespace tamix

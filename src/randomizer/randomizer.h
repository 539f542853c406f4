#pragma once

namespace tamix {

class Principal;

// Battle randomizer: rules, runs and schedule. Only the hooks that start-up and the map start call
// exist so far.
class Randomizer {
public:
    explicit Randomizer(Principal& principal);
    ~Randomizer();

    void LoadRandomizerData();
    // Start-up step 12: the first day and restart entries of the calendar are selected.
    void SelectFirstCalendarItems();
    void RandomizeOnMapStart();

private:
    [[maybe_unused]] Principal& principal_;
};

}  // namespace tamix

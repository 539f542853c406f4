#pragma once
#include <array>
#include <functional>
#include <optional>

#include "controls/color.h"
#include "core/component.h"

namespace controls {
class Label;
}

namespace tamix {

class LauncherState;
class Shell;
class ServerControl;

constexpr int kLampPictureCount = 26;
// The picture with three grey lamps, shown until the first tick.
constexpr int kAllStoppedPicture = 8;

// Lamp colour of a status triple in Login, Char, Map order.
using StatusTriple = std::array<int, kComponentCount>;

// The picture that shows the triple, or nullopt for a triple without one (such as 1, 2, 1).
std::optional<int> PictureForStatus(const StatusTriple& status);
// The statuses drawn by picture k (0..25).
StatusTriple StatusOfPicture(int picture);

// Back colour of a Sem lamp on the Status tab.
controls::Color SemColor(int status);
// Lamp colour inside the tray pictures.
controls::Color PictureLampColor(int status);

// Drives the Sem lamps and the tray picture from the component states on every tmrAlarma tick.
class StatusLight {
  public:
    StatusLight(LauncherState& state, Shell& shell, ServerControl& servers);
    void Tick();
    // Where the lamps read each server's status; the servers' own by default (tests set their own).
    void StatusSource(std::function<ComponentStatus(int)> source) { source_ = std::move(source); }
    int PictureIndex() const { return pictureIndex_; }

  private:
    LauncherState& state_;
    Shell& shell_;
    ServerControl& servers_;
    std::function<ComponentStatus(int)> source_;
    int pictureIndex_ = 0;
    std::array<controls::Label*, kComponentCount> lamps_{};  // Sem(i), bound once
};

}  // namespace tamix

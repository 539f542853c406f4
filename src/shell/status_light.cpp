#include "shell/status_light.h"

#include "controls/form.h"
#include "controls/label.h"
#include "core/launcher_state.h"
#include "shell/shell.h"

namespace tamix {

namespace {

// Picture k shows kPictures[k]: Login, Char, Map.
constexpr std::array<StatusTriple, kLampPictureCount> kPictures{{
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 2, 2},
    {2, 2, 1}, {2, 1, 2}, {1, 2, 2}, {2, 2, 0}, {2, 0, 2}, {0, 2, 2}, {0, 0, 2}, {2, 0, 0}, {2, 1, 1},
    {0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {1, 1, 2}, {0, 2, 0},
}};

}  // namespace

// {1, 0, 1} gives 6, its place in the table. A triple that is not listed, such as {1, 2, 1}, gives
// no value.
std::optional<int> PictureForStatus(const StatusTriple& status) {
    for (int k = 0; k < kLampPictureCount; ++k) {
        if (kPictures[k] == status) {
            return k;
        }
    }
    return std::nullopt;
}

// An index outside the table answers {2, 2, 2}, the same triple as picture 8.
StatusTriple StatusOfPicture(int picture) {
    if (picture < 0 || picture >= kLampPictureCount) {
        return {2, 2, 2};
    }
    return kPictures[picture];
}

controls::Color SemColor(int status) {
    switch (status) {
        case static_cast<int>(ComponentStatus::Running):
            return {0, 192, 0};
        case static_cast<int>(ComponentStatus::Alarm):
            return {255, 0, 0};
        default:
            return {192, 192, 192};
    }
}

// Distinguishes the same cases as SemColor, with a darker green for Running.
controls::Color PictureLampColor(int status) {
    switch (status) {
        case static_cast<int>(ComponentStatus::Running):
            return {0, 128, 0};
        case static_cast<int>(ComponentStatus::Alarm):
            return {255, 0, 0};
        default:
            return {192, 192, 192};
    }
}

StatusLight::StatusLight(LauncherState& state, Shell& shell, ServerControl& servers)
    : state_(state), shell_(shell), servers_(servers) {
    for (int i = 0; i < kComponentCount; ++i) {
        lamps_[i] = dynamic_cast<controls::Label*>(state_.Form().Find("Sem", i));
    }
}

void StatusLight::Tick() {
    StatusTriple status;
    for (int i = 0; i < kComponentCount; ++i) {
        status[i] = static_cast<int>(source_ ? source_(i) : servers_.Status(i));
    }
    if (auto picture = PictureForStatus(status)) {
        pictureIndex_ = *picture;
    }
    shell_.SetTrayIcon(pictureIndex_);
    for (int i = 0; i < kComponentCount; ++i) {
        if (lamps_[i] != nullptr) {
            lamps_[i]->BackColor(SemColor(status[i]));
        }
    }
}

}  // namespace tamix

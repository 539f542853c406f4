#pragma once
#include <array>

#include "controls/color.h"
#include "frontend/win32/win32_api.h"

namespace tamix::win32 {

// The three lamps L, C, M (top to bottom) on black into a square of `size` pixels at (left, top):
// geometry on whole pixels, letters only where they can be read (32 pixels and more). The same
// drawing as the Qt window's.
void PaintLamps(HDC dc, int left, int top, int size, const std::array<controls::Color, 3>& lamps);

// Picture k (0..25) of the lamp list as an icon of size pixels; anything else gives three grey
// lamps. Kept for the run: the caller does not destroy it.
HICON LampIcon(int picture, int size);
// The launcher's own picture: one lamp of each state colour.
HICON LauncherIcon(int size);
// The unload button's picture: the lamps still lit, an arrow leaving them.
HICON UnloadIcon(int size);

}  // namespace tamix::win32

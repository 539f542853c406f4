#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <array>

class QPainter;

namespace tamix {

// The three lamps L, C, M (top to bottom) on black, drawn for a square of `size` pixels: geometry on
// whole pixels and centred, so the picture stays sharp at tray sizes; letters only where they can be
// read (32 pixels and more).
void PaintLamps(QPainter& painter, int size, const std::array<QColor, 3>& lamps);

// Picture k (0..25) of the lamp list, 32 by 32 pixels. Anything else gives the picture with three
// grey lamps.
QPixmap LampPicture(int picture);
// Picture k as an icon drawn afresh for every size and scale asked for; cached.
const QIcon& LampIcon(int picture);

// The launcher's own icon: the three-lamp picture with one lamp of each state colour. The same
// drawing as data/tamix-launcher.svg.
const QIcon& LauncherIcon();
// The unload button's picture: the lamps still lit, an arrow leaving them.
const QIcon& UnloadIcon();

}  // namespace tamix

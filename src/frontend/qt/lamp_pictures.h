#pragma once
#include <QIcon>
#include <QPixmap>

namespace tamix {

// Picture k (0..25) of the lamp list: lamps L, C and M from top to bottom on black, 32 by 32 pixels.
// Anything else gives the picture with three grey lamps.
QPixmap LampPicture(int picture);
// The same as an icon; cached, so repeated calls cost nothing.
const QIcon& LampIcon(int picture);

}  // namespace tamix

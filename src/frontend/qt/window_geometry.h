#pragma once
#include <QRect>

namespace tamix {

// A window's place and size fitted inside a screen's available area: the size shrunk to fit, then
// the place moved so that all of it, its top edge and title bar first, is on the screen.
QRect FitInside(const QRect& rect, const QRect& available);

}  // namespace tamix

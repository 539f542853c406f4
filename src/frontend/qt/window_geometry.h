#pragma once
#include <QRect>

namespace tamix {

// A window's place and size fitted inside a screen's available area: the size shrunk to fit, then
// the place moved so that all of it, its top edge and title bar first, is on the screen.
QRect FitInside(const QRect& rect, const QRect& available);

// Where a window of `size` (frame included) opens beside the window at `owner` (its frame): to its
// right, else to its left, else below it, where it fits whole; else fitted over the right side.
// Always fitted inside `available`.
QRect PlaceBeside(const QRect& owner, const QSize& size, const QRect& available);

}  // namespace tamix

#include "frontend/qt/window_geometry.h"

#include <algorithm>

namespace tamix {

QRect FitInside(const QRect& rect, const QRect& available) {
    if (!available.isValid()) {
        return rect;
    }
    const int width = std::min(rect.width(), available.width());
    const int height = std::min(rect.height(), available.height());
    // Right and bottom first, so that a window that still overhangs keeps its top-left on screen.
    const int left = std::max(std::min(rect.left(), available.left() + available.width() - width), available.left());
    const int top = std::max(std::min(rect.top(), available.top() + available.height() - height), available.top());
    return QRect(left, top, width, height);
}

}  // namespace tamix

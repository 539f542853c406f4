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
    const int left =
        std::max(std::min(rect.left(), available.left() + available.width() - width), available.left());
    const int top =
        std::max(std::min(rect.top(), available.top() + available.height() - height), available.top());
    return QRect(left, top, width, height);
}

QRect PlaceBeside(const QRect& owner, const QSize& size, const QRect& available) {
    const QRect candidates[] = {
        QRect(QPoint(owner.right() + 1, owner.top()), size),
        QRect(QPoint(owner.left() - size.width(), owner.top()), size),
        QRect(QPoint(owner.left(), owner.bottom() + 1), size),
    };
    for (const QRect& candidate : candidates) {
        // Beside it whole; sliding along the owner's side (up or left) to stay on the screen is fine.
        const QRect fitted = FitInside(candidate, available);
        if (fitted.size() == size && !fitted.intersects(owner)) {
            return fitted;
        }
    }
    return FitInside(candidates[0], available);
}

}  // namespace tamix

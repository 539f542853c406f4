#include "frontend/qt/quiet_tab_widget.h"

#include <QEvent>
#include <QTabBar>

namespace tamix {

bool QuietTabWidget::event(QEvent* event) {
    // While hidden, Qt only marks the layout for later (when shown); that is left to it.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        const Shape now = Now();
        if (laidOut_ == now) {
            return true;  // the pages have laid themselves out; nothing of this widget moves
        }
        laidOut_ = now;
    }
    return QTabWidget::event(event);
}

QuietTabWidget::Shape QuietTabWidget::Now() const {
    return Shape{size(), sizeHint(), minimumSizeHint(), tabBar()->sizeHint(), count(), currentIndex()};
}

}  // namespace tamix

#pragma once
#include <QSize>
#include <QTabWidget>
#include <optional>

namespace tamix {

// A tab widget that is not redrawn whole while nothing of its own layout changes. QTabWidget lays
// itself out again, and redraws everything, on every layout request that comes up from its pages;
// a label whose caption code changes (the free memory, every few seconds) sends one each time, so the
// whole window would be redrawn for one caption.
class QuietTabWidget : public QTabWidget {
  public:
    using QTabWidget::QTabWidget;

  protected:
    bool event(QEvent* event) override;

  private:
    // What its own layout is made from.
    struct Shape {
        QSize size, hint, minimumHint, barHint;
        int count = 0, current = -1;
        bool operator==(const Shape&) const = default;
    };
    Shape Now() const;

    std::optional<Shape> laidOut_;
};

}  // namespace tamix

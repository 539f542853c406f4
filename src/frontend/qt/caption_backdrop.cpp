#include "frontend/qt/caption_backdrop.h"

#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QVariant>

namespace tamix {

namespace {

class CaptionBackdrop : public QObject {
  public:
    explicit CaptionBackdrop(QLabel* label) : QObject(label), label_(label) {
        label->installEventFilter(this);
        Invalidate();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != label_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::Paint:
                return Paint();
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::PaletteChange:
            case QEvent::StyleChange:
            case QEvent::FontChange:
            case QEvent::ParentChange:
            case QEvent::Show:
            case QEvent::ActivationChange:
            case QEvent::EnabledChange:
                Invalidate();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    // Until the picture is taken anew, Qt paints what lies beneath as usual. It is taken once the
    // events that changed it are handled, outside any painting.
    void Invalidate() {
        backdrop_ = QPixmap();
        Opaque(false);
        if (!queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    queued_ = false;
                    Take();
                },
                Qt::QueuedConnection);
        }
    }

    // Opaque to Qt only while it paints its own backdrop: Qt then paints nothing beneath it.
    void Opaque(bool on) {
        if (label_->testAttribute(Qt::WA_OpaquePaintEvent) != on) {
            label_->setAttribute(Qt::WA_OpaquePaintEvent, on);
        }
    }

    // True when the event is taken: while the picture is being taken, the label shows nothing.
    bool Paint() {
        if (taking_) {
            return true;
        }
        if (!label_->testAttribute(Qt::WA_OpaquePaintEvent)) {
            return false;
        }
        QPainter painter(label_);
        if (backdrop_.devicePixelRatio() == label_->devicePixelRatioF() &&
            backdrop_.deviceIndependentSize().toSize() == label_->size()) {
            painter.drawPixmap(0, 0, backdrop_);
        } else {
            // Moved to another screen without a word: this once its window's colour, then anew.
            painter.fillRect(label_->rect(), label_->palette().window());
            Invalidate();
            label_->update();
        }
        return false;  // then the label's own painting, over it
    }

    void Take() {
        // A patch of its own colour is opaque already; a hidden one is taken when shown.
        if (label_->autoFillBackground() || !label_->isVisible() || label_->window() == label_) {
            return;
        }
        QWidget* window = label_->window();
        const qreal ratio = label_->devicePixelRatioF();
        const QRect area(label_->mapTo(window, QPoint(0, 0)), label_->size());
        QPixmap picture(area.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        taking_ = true;
        window->render(&picture, QPoint(), QRegion(area),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        taking_ = false;
        backdrop_ = picture;
        Opaque(true);
    }

    QLabel* label_;
    QPixmap backdrop_;
    bool taking_ = false;
    bool queued_ = false;
};

}  // namespace

void PaintCaptionOverItsBackdrop(QLabel* label) {
    static constexpr const char* kTaken = "tamixPaintsItsBackdrop";
    if (label != nullptr && !label->property(kTaken).toBool()) {
        label->setProperty(kTaken, true);
        new CaptionBackdrop(label);
    }
}

}  // namespace tamix

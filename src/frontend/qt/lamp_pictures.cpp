/*
 * Draws the three-lamp picture at whatever size is asked for and hands it out as a pixmap or as
 * icons. ColoursOfPicture turns a picture number into three lamp colours, and PaintLamps does the
 * drawing. The icons hold a drawing function rather than pixels, which PaintedIconEngine calls
 * again for each request. They live in function-local statics, so the references returned stay
 * valid for later use.
 */
#include "frontend/qt/lamp_pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "frontend/qt/view_context.h"
#include "shell/status_light.h"

namespace tamix {

namespace {

constexpr int kPictureSize = 32;

std::array<QColor, 3> ColoursOfPicture(int picture) {
    // The picture number must be in range already; LampPicture and LampIcon see to that. The array
    // has three places, so kComponentCount must not be above 3.
    const StatusTriple status = StatusOfPicture(picture);
    std::array<QColor, 3> colours;
    for (int i = 0; i < kComponentCount; ++i) {
        colours[i] = ToQColor(PictureLampColor(status[i]));
    }
    return colours;
}

// Draws with `paint` into a square of the asked size, at the asked scale, centred in the pixmap.
class PaintedIconEngine : public QIconEngine {
  public:
    using Painter = std::function<void(QPainter&, int size)>;
    explicit PaintedIconEngine(Painter paint) : paint_(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // Example: a rect 40 wide and 32 high gives side 32, moved 4 to the right. save and
        // restore matter because the painter belongs to the caller.
        const int side = std::min(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        paint_(*painter, side);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // Qt 6 passes the size in device pixels here (the logical size times scale).
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const QSize pixels = size;
        QPixmap pixmap(pixels);
        pixmap.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is given its ratio and returned.
            QPainter painter(&pixmap);
            const int side = std::min(pixels.width(), pixels.height());
            painter.translate((pixels.width() - side) / 2, (pixels.height() - side) / 2);
            paint_(painter, side);
            if (mode == QIcon::Disabled) {
                // SourceAtop tints only pixels already painted, so transparent parts stay
                // transparent.
                painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                painter.fillRect(QRect(0, 0, side, side), QColor(128, 128, 128, 160));
            }
        }
        // Set after the drawing, which counts in device pixels: 22 logical at scale 2 arrives as
        // 44, is drawn as 44 and then shown as 22. Set earlier, it would make the painter scale by
        // 2 once more.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new PaintedIconEngine(paint_); }
    QString key() const override { return QStringLiteral("tamix-painted"); }

  private:
    Painter paint_;
};

QIcon PaintedIcon(PaintedIconEngine::Painter paint) {
    return QIcon(new PaintedIconEngine(std::move(paint)));
}

}  // namespace

void PaintLamps(QPainter& painter, int size, const std::array<QColor, 3>& lamps) {
    if (size <= 0) {
        return;
    }
    painter.save();
    painter.fillRect(QRect(0, 0, size, size), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    // Example: size 32 gives margin 1, row 10, top 1, lamp 9, gap 2, left 6 and the lamps at x 17.
    // Size 16 gives margin 0, row 5, top 0, lamp 4, no letters, and the lamps at x 6. The lower
    // bounds of 1 keep tiny sizes from rounding down to nothing.
    const int margin = size / kPictureSize;
    const int row = std::max(1, (size - 2 * margin) / 3);
    const int top = (size - 3 * row) / 2;
    const int lamp = std::max(1, row - std::max(1, row / 9));
    const bool letters = size >= kPictureSize;
    const int gap = std::max(1, size / 16);
    const int left = letters ? (size - (lamp + gap + lamp)) / 2 : (size - lamp) / 2;
    const int lampLeft = letters ? left + lamp + gap : left;
    static constexpr std::array<const char*, 3> kLetters{"L", "C", "M"};
    if (letters) {
        QFont font("DejaVu Sans");
        font.setPixelSize(std::max(1, row * 8 / 10));
        font.setBold(true);
        painter.setFont(font);
    }
    for (int i = 0; i < 3; ++i) {
        const int y = top + i * row;
        if (letters) {
            // Set on each pass, as the ellipse below leaves the painter without a pen.
            painter.setPen(Qt::white);
            painter.drawText(QRect(left, y, lamp, row), Qt::AlignCenter, kLetters[i]);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(lamps[i]);
        painter.drawEllipse(QRectF(lampLeft, y + (row - lamp) / 2.0, lamp, lamp));
    }
    painter.restore();
}

QPixmap LampPicture(int picture) {
    if (picture < 0 || picture >= kLampPictureCount) {
        picture = kAllStoppedPicture;
    }
    // Needs no fill first, because PaintLamps paints the whole square black.
    QPixmap pixmap(kPictureSize, kPictureSize);
    QPainter painter(&pixmap);
    PaintLamps(painter, kPictureSize, ColoursOfPicture(picture));
    return pixmap;
}

const QIcon& LampIcon(int picture) {
    static std::array<QIcon, kLampPictureCount> icons;
    if (picture < 0 || picture >= kLampPictureCount) {
        picture = kAllStoppedPicture;
    }
    if (icons[picture].isNull()) {
        // Captured by value below, since the icon draws after this call has ended.
        const std::array<QColor, 3> colours = ColoursOfPicture(picture);
        icons[picture] =
            PaintedIcon([colours](QPainter& painter, int size) { PaintLamps(painter, size, colours); });
    }
    return icons[picture];
}

const QIcon& LauncherIcon() {
    static const QIcon icon = PaintedIcon([](QPainter& painter, int size) {
        PaintLamps(
            painter, size,
            {ToQColor(PictureLampColor(0)), ToQColor(PictureLampColor(1)), ToQColor(PictureLampColor(2))});
    });
    return icon;
}

const QIcon& UnloadIcon() {
    static const QIcon icon = PaintedIcon([](QPainter& painter, int size) {
        // The lamps stay lit (the servers keep running); the arrow is the launcher going.
        const int tile = size * 5 / 8;
        // Example: size 24 gives a tile of 15, moved down by 4. The tile reaches 32, and with it
        // the letters, from size 52 on.
        painter.save();
        painter.translate(0, (size - tile) / 2);
        const QColor running = ToQColor(PictureLampColor(0));
        PaintLamps(painter, tile, {running, running, running});
        painter.restore();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal mid = size / 2.0;
        const qreal head = size * 0.22;
        QPainterPath arrow;
        // The shaft starts at 40 percent of the width, over the lamps, whose tile ends at 62.5
        // percent; drawn later, it lies on top. The tip stops one pixel short of the edge, which
        // leaves room for the rim.
        arrow.moveTo(size * 0.40, mid - size * 0.08);
        arrow.lineTo(size - head, mid - size * 0.08);
        arrow.lineTo(size - head, mid - head);
        arrow.lineTo(size - 1.0, mid);
        arrow.lineTo(size - head, mid + head);
        arrow.lineTo(size - head, mid + size * 0.08);
        arrow.lineTo(size * 0.40, mid + size * 0.08);
        arrow.closeSubpath();
        // A white rim keeps the arrow apart from light and dark buttons alike.
        painter.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
        painter.setBrush(QColor(0, 90, 200));
        painter.drawPath(arrow);
        painter.restore();
    });
    return icon;
}

}  // namespace tamix

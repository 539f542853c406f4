#include "frontend/qt/lamp_pictures.h"

#include <QPainter>
#include <array>

#include "shell/status_light.h"

namespace tamix {

namespace {

QColor ToQColor(controls::Color c) {
    return QColor(c.r, c.g, c.b);
}

}  // namespace

QPixmap LampPicture(int picture) {
    if (picture < 0 || picture >= kLampPictureCount) {
        picture = kAllStoppedPicture;
    }
    const StatusTriple status = StatusOfPicture(picture);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(8);
    font.setBold(true);
    painter.setFont(font);
    static constexpr std::array<const char*, kComponentCount> kLetters{"L", "C", "M"};
    for (int i = 0; i < kComponentCount; ++i) {
        const int top = 1 + i * 10;
        painter.setPen(Qt::white);
        painter.drawText(QRectF(2, top, 9, 10), Qt::AlignCenter, kLetters[i]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ToQColor(PictureLampColor(status[i])));
        painter.drawEllipse(QRectF(14, top + 0.25, 9.5, 9.5));
    }
    return pixmap;
}

const QIcon& LampIcon(int picture) {
    static std::array<QIcon, kLampPictureCount> icons;
    if (picture < 0 || picture >= kLampPictureCount) {
        picture = kAllStoppedPicture;
    }
    if (icons[picture].isNull()) {
        icons[picture] = QIcon(LampPicture(picture));
    }
    return icons[picture];
}

}  // namespace tamix

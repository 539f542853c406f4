#pragma once
#include <QColor>
#include <QString>
#include <string>

#include "controls/color.h"
#include "launcher/view_context.h"

namespace tamix {

inline QColor ToQColor(controls::Color c) {
    return QColor(c.r, c.g, c.b);
}
inline QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace tamix

#pragma once
#include <QColor>
#include <QString>
#include <functional>
#include <string>

#include "controls/color.h"

namespace tamix {

// What every widget binding shares with the front end.
struct ViewContext {
    // True once the launcher is ending: operator input then reaches no model.
    std::function<bool()> ending;
    // Runs after every operator action (the front end checks there whether to end).
    std::function<void()> afterAction;

    // Runs an operator action on a model unless the launcher is ending.
    template <class F>
    void Act(F&& action) const {
        if (ending && ending()) {
            return;
        }
        action();
        if (afterAction) {
            afterAction();
        }
    }
};

inline QColor ToQColor(controls::Color c) {
    return QColor(c.r, c.g, c.b);
}
inline QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace tamix

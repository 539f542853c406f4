#include "controls/button.h"

namespace controls {

Button::Button(std::string name, int index) : Control(std::move(name), index) {}

void Button::Caption(std::string caption) {
    if (caption_ == caption)
        return;
    caption_ = std::move(caption);
    NotifyView();
}

void Button::BackColor(Color color) {
    if (backColor_ == color)
        return;
    backColor_ = color;
    NotifyView();
}

bool Button::PerformClick() {
    if (!Enabled())
        return false;
    Click();
    return true;
}

}  // namespace controls

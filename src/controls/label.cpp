#include "controls/label.h"

namespace controls {

Label::Label(std::string name, int index) : Control(std::move(name), index) {}

void Label::Caption(std::string caption) {
    if (caption_ == caption)
        return;
    caption_ = std::move(caption);
    NotifyView();
}

void Label::BackColor(Color color) {
    if (backColor_ == color)
        return;
    backColor_ = color;
    NotifyView();
}

void Label::ForeColor(Color color) {
    if (foreColor_ == color)
        return;
    foreColor_ = color;
    NotifyView();
}

}  // namespace controls

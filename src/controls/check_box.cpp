#include "controls/check_box.h"

namespace controls {

CheckBox::CheckBox(std::string name, int index) : Control(std::move(name), index) {}

void CheckBox::Value(int value) {
    int normalized = value != 0 ? 1 : 0;
    if (normalized == value_)
        return;
    value_ = normalized;
    NotifyView();
    Click();
}

void CheckBox::Caption(std::string caption) {
    if (caption_ == caption)
        return;
    caption_ = std::move(caption);
    NotifyView();
}

std::string CheckBox::GetText() const {
    return value_ ? "1" : "0";
}

bool CheckBox::SetFromText(std::string_view text) {
    int value = 0;
    if (!Enabled() || !ParseInt(text, value) || (value != 0 && value != 1))
        return false;
    Value(value);
    return true;
}

bool CheckBox::PerformClick() {
    if (!Enabled())
        return false;
    Value(value_ ? 0 : 1);
    return true;
}

}  // namespace controls

#include "controls/scroll_bar.h"

#include <algorithm>

namespace controls {

ScrollBar::ScrollBar(std::string name, int index) : Control(std::move(name), index) {}

void ScrollBar::Apply(int value) {
    value = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    if (value == value_)
        return;
    value_ = value;
    NotifyView();
    Change();
}

void ScrollBar::Min(int value) {
    if (min_ == value)
        return;
    min_ = value;
    NotifyView();
    Apply(value_);
}

void ScrollBar::Max(int value) {
    if (max_ == value)
        return;
    max_ = value;
    NotifyView();
    Apply(value_);
}

void ScrollBar::Value(int value) {
    Apply(value);
}

void ScrollBar::SmallChange(int value) {
    value = std::max(value, 1);
    if (smallChange_ == value)
        return;
    smallChange_ = value;
    NotifyView();
}

void ScrollBar::LargeChange(int value) {
    value = std::max(value, 1);
    if (largeChange_ == value)
        return;
    largeChange_ = value;
    NotifyView();
}

void ScrollBar::Scroll(int steps) {
    if (!Enabled() || steps == 0)
        return;
    long long delta = static_cast<long long>(steps) * smallChange_;
    if (max_ < min_)
        delta = -delta;
    long long target = std::clamp<long long>(value_ + delta, std::min(min_, max_), std::max(min_, max_));
    Apply(static_cast<int>(target));
}

std::string ScrollBar::GetText() const {
    return std::to_string(value_);
}

bool ScrollBar::SetFromText(std::string_view text) {
    int value = 0;
    if (!Enabled() || !ParseInt(text, value))
        return false;
    if (value < std::min(min_, max_) || value > std::max(min_, max_))
        return false;
    Apply(value);
    return true;
}

}  // namespace controls

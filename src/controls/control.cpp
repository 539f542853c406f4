#include "controls/control.h"

#include <charconv>
#include <cstdio>

#include "controls/color.h"

namespace controls {

Control::Control(std::string name, int index) : name_(std::move(name)), index_(index < 0 ? -1 : index) {}

Control::~Control() = default;

std::string Control::FullName() const {
    if (index_ < 0)
        return name_;
    return name_ + "(" + std::to_string(index_) + ")";
}

void Control::Enabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    NotifyView();
}

void Control::Visible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    NotifyView();
}

void Control::ToolTip(std::string text) {
    if (toolTip_ == text)
        return;
    toolTip_ = std::move(text);
    NotifyView();
}

void Control::Place(Placement place) {
    place_ = std::move(place);
    NotifyView();
}

std::string Control::GetText() const {
    return {};
}

bool Control::SetFromText(std::string_view) {
    return false;
}

bool Control::PerformClick() {
    return false;
}

bool ParseInt(std::string_view text, int& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

std::string ToHex(Color c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c.r, c.g, c.b);
    return buffer;
}

}  // namespace controls

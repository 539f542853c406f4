#include "controls/tab_strip.h"

namespace controls {

namespace {
const std::string kEmpty;
}

TabStrip::TabStrip(std::string name, int index) : Control(std::move(name), index) {}

void TabStrip::AddTab(std::string caption) {
    captions_.push_back(std::move(caption));
    // The first tab is selected from the start, as a tab strip always shows one.
    if (tab_ < 0)
        tab_ = 0;
    NotifyView();
}

const std::string& TabStrip::TabCaption(int index) const {
    if (index < 0 || index >= TabCount())
        return kEmpty;
    return captions_[index];
}

bool TabStrip::TabCaption(int index, std::string caption) {
    if (index < 0 || index >= TabCount())
        return false;
    if (captions_[index] == caption)
        return true;
    captions_[index] = std::move(caption);
    NotifyView();
    return true;
}

bool TabStrip::Tab(int index) {
    if (index < 0 || index >= TabCount())
        return false;
    if (index == tab_)
        return true;
    previousTab_ = tab_;
    tab_ = index;
    NotifyView();
    Click();
    return true;
}

std::string TabStrip::GetText() const {
    return TabCaption(tab_);
}

bool TabStrip::SetFromText(std::string_view text) {
    if (!Enabled())
        return false;
    for (int i = 0; i < TabCount(); ++i) {
        if (captions_[i] == text)
            return Tab(i);
    }
    int index = 0;
    return ParseInt(text, index) && Tab(index);
}

}  // namespace controls

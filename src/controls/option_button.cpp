#include "controls/option_button.h"

#include <algorithm>
#include <stdexcept>

namespace controls {

std::shared_ptr<OptionGroup> OptionGroup::Create(std::initializer_list<OptionButton*> members) {
    auto group = std::make_shared<OptionGroup>();
    for (OptionButton* member : members)
        group->Add(*member);
    return group;
}

void OptionGroup::Add(OptionButton& button) {
    if (button.group_.get() == this)
        return;
    // Keeps the group alive while the button is in it; throws bad_weak_ptr if not made by Create.
    std::shared_ptr<OptionGroup> self = shared_from_this();
    if (button.group_)
        button.group_->Remove(button);
    members_.push_back(&button);
    button.group_ = std::move(self);
}

void OptionGroup::Remove(OptionButton& button) {
    members_.erase(std::remove(members_.begin(), members_.end(), &button), members_.end());
}

OptionButton* OptionGroup::Selected() const {
    for (OptionButton* member : members_) {
        if (member->Value())
            return member;
    }
    return nullptr;
}

OptionButton::OptionButton(std::string name, int index) : Control(std::move(name), index) {}

OptionButton::~OptionButton() {
    if (group_)
        group_->Remove(*this);
}

void OptionButton::Value(bool selected) {
    if (!selected) {
        if (!value_)
            return;
        value_ = false;
        NotifyView();
        return;
    }
    if (group_) {
        // Copy: a cleared button's view handler could, in theory, regroup buttons.
        std::vector<OptionButton*> members = group_->Members();
        for (OptionButton* other : members) {
            if (other != this && other->value_) {
                other->value_ = false;
                other->NotifyView();
            }
        }
    }
    if (!value_) {
        value_ = true;
        NotifyView();
    }
    Click();
}

void OptionButton::Caption(std::string caption) {
    if (caption_ == caption)
        return;
    caption_ = std::move(caption);
    NotifyView();
}

void OptionButton::Style(ButtonStyle style) {
    if (style_ == style)
        return;
    style_ = style;
    NotifyView();
}

std::string OptionButton::GetText() const {
    return value_ ? "1" : "0";
}

bool OptionButton::SetFromText(std::string_view text) {
    int value = 0;
    if (!Enabled() || !ParseInt(text, value))
        return false;
    if (value == 1) {
        Value(true);
        return true;
    }
    // The operator cannot clear an option button, only choose another.
    return value == 0 && !value_;
}

bool OptionButton::PerformClick() {
    if (!Enabled())
        return false;
    Value(true);
    return true;
}

}  // namespace controls

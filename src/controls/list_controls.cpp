#include "controls/list_controls.h"

namespace controls {

namespace {
const std::string kEmpty;
}

bool ListControl::AddItem(std::string item, int index) {
    if (index < -1 || index > ListCount())
        return false;
    if (index == -1)
        index = ListCount();
    items_.insert(items_.begin() + index, std::move(item));
    if (listIndex_ >= index)
        ++listIndex_;
    NotifyView();
    return true;
}

bool ListControl::RemoveItem(int index) {
    if (index < 0 || index >= ListCount())
        return false;
    items_.erase(items_.begin() + index);
    if (listIndex_ == index) {
        listIndex_ = -1;
    } else if (listIndex_ > index) {
        --listIndex_;
    }
    NotifyView();
    return true;
}

void ListControl::Clear() {
    if (items_.empty() && listIndex_ == -1)
        return;
    items_.clear();
    listIndex_ = -1;
    NotifyView();
}

const std::string& ListControl::List(int index) const {
    if (index < 0 || index >= ListCount())
        return kEmpty;
    return items_[index];
}

bool ListControl::List(int index, std::string item) {
    if (index < 0 || index >= ListCount())
        return false;
    if (items_[index] == item)
        return true;
    items_[index] = std::move(item);
    NotifyView();
    return true;
}

int ListControl::FindItem(std::string_view text) const {
    for (int i = 0; i < ListCount(); ++i) {
        if (items_[i] == text)
            return i;
    }
    return -1;
}

bool ListControl::ListIndex(int index) {
    if (index < -1 || index >= ListCount())
        return false;
    if (index == listIndex_)
        return true;
    listIndex_ = index;
    NotifyView();
    Click();
    return true;
}

const std::string& ListControl::Text() const {
    return List(listIndex_);
}

std::string ListControl::GetText() const {
    return Text();
}

bool ListControl::SetFromText(std::string_view text) {
    if (!Enabled())
        return false;
    int index = FindItem(text);
    if (index < 0 && !ParseInt(text, index))
        return false;
    return ListIndex(index);
}

}  // namespace controls

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "controls/control.h"

namespace controls {

// The list operations shared by the drop-down list and the list box. One item at most is selected.
class ListControl : public Control {
  public:
    using Control::Control;

    // Inserts at index (-1 = at the end); false when index is out of range. Items at or behind
    // index move down, and so does the selection, without Click.
    bool AddItem(std::string item, int index = -1);
    // false when index is out of range. Removing the selected item leaves no selection (no Click).
    bool RemoveItem(int index);
    // Removes all items and the selection (no Click).
    void Clear();
    int ListCount() const { return static_cast<int>(items_.size()); }
    // "" when index is out of range, as VB gives it.
    const std::string& List(int index) const;
    // Replaces an item's text; false when index is out of range.
    bool List(int index, std::string item);
    const std::vector<std::string>& Items() const { return items_; }
    // The first item equal to text, -1 when none.
    int FindItem(std::string_view text) const;

    // -1 for none. A change raises Click; an index outside -1..ListCount()-1 changes nothing and
    // returns false.
    int ListIndex() const { return listIndex_; }
    bool ListIndex(int index);
    // The selected item's text, "" when none is selected.
    const std::string& Text() const;

    Event<> Click;

    std::string GetText() const override;  // the selected item's text
    // An item's exact text selects it; else a number selects that index (-1 clears).
    bool SetFromText(std::string_view text) override;

  private:
    std::vector<std::string> items_;
    int listIndex_ = -1;
};

// Drop-down list style: the operator chooses from the list only, no typing.
class ComboBox : public ListControl {
  public:
    explicit ComboBox(std::string name, int index = -1) : ListControl(std::move(name), index) {}
    std::string_view TypeName() const override { return "ComboBox"; }
};

class ListBox : public ListControl {
  public:
    explicit ListBox(std::string name, int index = -1) : ListControl(std::move(name), index) {}
    std::string_view TypeName() const override { return "ListBox"; }
};

}  // namespace controls

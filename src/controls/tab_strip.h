#pragma once

#include <string>
#include <vector>

#include "controls/control.h"

namespace controls {

class TabStrip : public Control {
  public:
    explicit TabStrip(std::string name, int index = -1);

    void AddTab(std::string caption);
    int TabCount() const { return static_cast<int>(captions_.size()); }
    // "" when index is out of range.
    const std::string& TabCaption(int index) const;
    bool TabCaption(int index, std::string caption);

    // The selected tab, -1 only while there is none. A change raises Click; an index out of range
    // changes nothing and returns false.
    int Tab() const { return tab_; }
    bool Tab(int index);
    // The tab selected before the last change.
    int PreviousTab() const { return previousTab_; }

    Event<> Click;

    std::string_view TypeName() const override { return "TabStrip"; }
    std::string GetText() const override;              // the selected tab's caption
    bool SetFromText(std::string_view text) override;  // a caption or an index

  private:
    std::vector<std::string> captions_;
    int tab_ = -1;
    int previousTab_ = -1;
};

}  // namespace controls

#pragma once

#include "controls/control.h"

namespace controls {

class CheckBox : public Control {
  public:
    explicit CheckBox(std::string name, int index = -1);

    // 0 unchecked, 1 checked; any other number counts as 1. A change raises Click.
    int Value() const { return value_; }
    void Value(int value);
    const std::string& Caption() const { return caption_; }
    void Caption(std::string caption);

    Event<> Click;

    std::string_view TypeName() const override { return "CheckBox"; }
    std::string GetText() const override;              // "0" or "1"
    bool SetFromText(std::string_view text) override;  // "0" or "1"
    bool PerformClick() override;                      // toggles

  private:
    int value_ = 0;
    std::string caption_;
};

}  // namespace controls

#pragma once

#include "controls/control.h"

namespace controls {

// Min may be larger than Max (a vertical bar whose upper arrow raises the value).
class ScrollBar : public Control {
  public:
    explicit ScrollBar(std::string name, int index = -1);

    int Min() const { return min_; }
    void Min(int value);
    int Max() const { return max_; }
    void Max(int value);
    // Clamped to the range between Min and Max; a change raises Change. A new Min or Max moves the
    // value into the range the same way.
    int Value() const { return value_; }
    void Value(int value);
    int SmallChange() const { return smallChange_; }
    void SmallChange(int value);
    int LargeChange() const { return largeChange_; }
    void LargeChange(int value);

    Event<> Change;

    // Operator: steps of SmallChange towards Max (negative: towards Min).
    void Scroll(int steps);

    std::string_view TypeName() const override { return "ScrollBar"; }
    std::string GetText() const override;
    bool SetFromText(std::string_view text) override;  // a number in the range

  private:
    void Apply(int value);

    int min_ = 0;
    int max_ = 32767;
    int value_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
};

}  // namespace controls

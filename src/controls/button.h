#pragma once

#include "controls/color.h"
#include "controls/control.h"

namespace controls {

class Button : public Control {
  public:
    explicit Button(std::string name, int index = -1);

    const std::string& Caption() const { return caption_; }
    void Caption(std::string caption);
    Color BackColor() const { return backColor_; }
    void BackColor(Color color);

    Event<> Click;

    std::string_view TypeName() const override { return "Button"; }
    std::string GetText() const override { return caption_; }
    bool PerformClick() override;  // raises Click when enabled

  private:
    std::string caption_;
    Color backColor_ = colors::ButtonFace;
};

}  // namespace controls

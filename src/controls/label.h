#pragma once

#include "controls/color.h"
#include "controls/control.h"

namespace controls {

class Label : public Control {
  public:
    explicit Label(std::string name, int index = -1);

    const std::string& Caption() const { return caption_; }
    void Caption(std::string caption);
    Color BackColor() const { return backColor_; }
    void BackColor(Color color);
    Color ForeColor() const { return foreColor_; }
    void ForeColor(Color color);

    std::string_view TypeName() const override { return "Label"; }
    std::string GetText() const override { return caption_; }

  private:
    std::string caption_;
    Color backColor_ = colors::ButtonFace;
    Color foreColor_ = colors::Black;
};

}  // namespace controls

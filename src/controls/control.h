#pragma once

#include <string>
#include <string_view>

#include "controls/event.h"

namespace controls {

// Where the subsystem that creates a control wants it shown, so a front end can lay out any control
// generically.
struct Placement {
    int tab = -1;       // tab of the main tab strip, -1 when outside the tabs
    std::string frame;  // caption of the frame that holds it, "" for none
    int row = 0;        // grid position inside the frame (or tab)
    int column = 0;
    int columnSpan = 1;
    std::string label;  // static text shown in front of it ("File:"), "" for none
};

// Base of every window-control model. Controls are owned by a Form and never copied.
class Control {
  public:
    Control(std::string name, int index);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    // -1 when the control is not a member of a control array.
    int Index() const { return index_; }
    // "Exes(0)" for an array member, "cmdParam" otherwise.
    std::string FullName() const;

    bool Enabled() const { return enabled_; }
    void Enabled(bool enabled);
    bool Visible() const { return visible_; }
    void Visible(bool visible);
    const std::string& ToolTip() const { return toolTip_; }
    void ToolTip(std::string text);
    const Placement& Place() const { return place_; }
    void Place(Placement place);

    // View channel: raised after every property change, for views only; logic never connects to it.
    Event<> ViewChanged;

    // The generic text interface of the console front end.
    virtual std::string_view TypeName() const = 0;
    // The control's value as text ("1", the selected item, the caption, ...).
    virtual std::string GetText() const;
    // Sets the value as the operator would. Returns false, changing nothing, when the text does not
    // fit the control (an index out of range, a disabled control, a read-only control).
    virtual bool SetFromText(std::string_view text);
    // The operator's click. Returns false where a click makes no sense or the control is disabled.
    virtual bool PerformClick();

  protected:
    void NotifyView() { ViewChanged(); }

  private:
    std::string name_;
    int index_;
    bool enabled_ = true;
    bool visible_ = true;
    std::string toolTip_;
    Placement place_;
};

// Parses a decimal int of the whole text (blanks around allowed); false when it is not one.
bool ParseInt(std::string_view text, int& value);

}  // namespace controls

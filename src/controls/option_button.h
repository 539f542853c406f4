#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "controls/control.h"

namespace controls {

class OptionButton;

// The option buttons of one container: selecting one clears the others. Kept alive by its members;
// a member leaves the group when it is destroyed.
class OptionGroup : public std::enable_shared_from_this<OptionGroup> {
  public:
    static std::shared_ptr<OptionGroup> Create(std::initializer_list<OptionButton*> members = {});
    // Moves the button here from any group it was in. The group must have been made by Create.
    void Add(OptionButton& button);
    const std::vector<OptionButton*>& Members() const { return members_; }
    // nullptr when none is selected.
    OptionButton* Selected() const;

  private:
    friend class OptionButton;
    void Remove(OptionButton& button);
    std::vector<OptionButton*> members_;
};

// How a front end draws an option button: a round option beside its caption, or a push button that
// stays down while it is selected.
enum class ButtonStyle { Standard, Graphical };

class OptionButton : public Control {
  public:
    explicit OptionButton(std::string name, int index = -1);
    ~OptionButton() override;

    bool Value() const { return value_; }
    // true selects it, clears the others of its group and always raises Click (even when it was
    // selected already); false only clears it, without Click.
    void Value(bool selected);
    const std::string& Caption() const { return caption_; }
    void Caption(std::string caption);
    ButtonStyle Style() const { return style_; }
    void Style(ButtonStyle style);
    // nullptr while the button is alone.
    OptionGroup* Group() const { return group_.get(); }

    Event<> Click;

    std::string_view TypeName() const override { return "OptionButton"; }
    std::string GetText() const override;              // "0" or "1"
    bool SetFromText(std::string_view text) override;  // "1" selects; "0" fits only when already clear
    bool PerformClick() override;                      // selects

  private:
    friend class OptionGroup;
    bool value_ = false;
    std::string caption_;
    ButtonStyle style_ = ButtonStyle::Standard;
    std::shared_ptr<OptionGroup> group_;
};

}  // namespace controls

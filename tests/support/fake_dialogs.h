#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace tamix::testing {

// Message boxes and the file dialog with scripted answers. Every box is recorded; a box that waits
// for an answer takes the next scripted one, or its default button when none is left. OnMsgBox,
// when set, runs while the box "waits" (so a test can let timers tick meanwhile).
class FakeDialogs : public platform::Dialogs {
  public:
    struct Box {
        std::string Text;
        platform::MsgIcon Icon;
        platform::MsgButtons Buttons;
        int DefaultButton;
        std::string Title;
    };

    platform::MsgAnswer MsgBox(const std::string& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                               int defaultButton, const std::string& title) override;
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override;

    // The answer a box with these buttons gives for its default button.
    static platform::MsgAnswer DefaultAnswer(platform::MsgButtons buttons, int defaultButton);

    std::deque<platform::MsgAnswer> Answers;
    std::deque<std::string> Files;  // answers of OpenFile; "" cancels
    std::vector<Box> Boxes;
    std::vector<std::string> FileTitles;
    std::function<void(const Box&)> OnMsgBox;

    // Texts of the boxes shown so far.
    std::vector<std::string> Texts() const;
};

}  // namespace tamix::testing

#include "support/fake_dialogs.h"

namespace tamix::testing {

using platform::MsgAnswer;
using platform::MsgButtons;

MsgAnswer FakeDialogs::DefaultAnswer(MsgButtons buttons, int defaultButton) {
    switch (buttons) {
        case MsgButtons::Ok:
            return MsgAnswer::Ok;
        case MsgButtons::OkCancel:
            return defaultButton == 1 ? MsgAnswer::Cancel : MsgAnswer::Ok;
        case MsgButtons::YesNo:
            return defaultButton == 1 ? MsgAnswer::No : MsgAnswer::Yes;
        case MsgButtons::YesNoCancel:
            return defaultButton == 2   ? MsgAnswer::Cancel
                   : defaultButton == 1 ? MsgAnswer::No
                                        : MsgAnswer::Yes;
    }
    return MsgAnswer::Ok;
}

MsgAnswer FakeDialogs::MsgBox(const std::string& text, platform::MsgIcon icon, MsgButtons buttons,
                              int defaultButton, const std::string& title) {
    Boxes.push_back(Box{text, icon, buttons, defaultButton, title});
    if (OnMsgBox) {
        OnMsgBox(Boxes.back());
    }
    if (buttons == MsgButtons::Ok) {
        return MsgAnswer::Ok;
    }
    if (Answers.empty()) {
        return DefaultAnswer(buttons, defaultButton);
    }
    const MsgAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::string FakeDialogs::OpenFile(const std::string& title, const std::string&, const std::string&) {
    FileTitles.push_back(title);
    if (Files.empty()) {
        return "";
    }
    std::string file = Files.front();
    Files.pop_front();
    return file;
}

std::vector<std::string> FakeDialogs::Texts() const {
    std::vector<std::string> texts;
    for (const Box& box : Boxes) {
        texts.push_back(box.Text);
    }
    return texts;
}

}  // namespace tamix::testing

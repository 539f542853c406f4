#pragma once
#include <string>

#include "platform/dialogs.h"

namespace tamix {

class CommandRoom;

// The dialogs of a front end whose message boxes are its own (the window): a captured command's go
// into its answer, the others to the front end's, marked as open so that the control channel waits.
class CommandDialogs : public platform::Dialogs {
  public:
    CommandDialogs(platform::Dialogs& frontEnd, CommandRoom& commands)
        : frontEnd_(frontEnd), commands_(commands) {}

    platform::MsgAnswer MsgBox(const std::string& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                               int defaultButton, const std::string& title) override;
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override;

  private:
    platform::Dialogs& frontEnd_;
    CommandRoom& commands_;
};

}  // namespace tamix

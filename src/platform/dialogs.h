#pragma once
#include <string>
#include <vector>

namespace platform {

enum class MsgIcon { None, Critical, Exclamation, Question, Information, Warning };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// Message boxes and the file-open dialog. While one waits, timers keep ticking.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // defaultButton: 0 = first button, 1 = second, 2 = third.
    virtual MsgAnswer MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons, int defaultButton,
                             const std::string& title) = 0;
    // Returns the chosen path, or empty when cancelled.
    virtual std::string OpenFile(const std::string& title, const std::string& filter,
                                 const std::string& initialFolder) = 0;
    // The boxes are written to stderr already (console mode); else a message that must also reach
    // whoever started the program from a terminal or a script is written there as well.
    virtual bool WritesToStderr() const { return false; }
};

}  // namespace platform

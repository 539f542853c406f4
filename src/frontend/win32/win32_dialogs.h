#pragma once
#include <string>

#include "frontend/win32/win32_api.h"
#include "platform/dialogs.h"

namespace tamix::win32 {

// "All files|*|Executables (*.exe)|*.exe" as GetOpenFileNameW wants it: pairs ended by NULs, the
// whole ended by one more; a lone "*" becomes "*.*".
std::wstring Win32FileFilter(const std::string& filter);

// Message boxes (MessageBoxW) and the file-open dialog (GetOpenFileNameW), owned by the main window
// while it is shown. While one waits, the launcher's timers and watches keep being served.
class Win32Dialogs : public platform::Dialogs {
  public:
    void SetOwner(HWND owner) { owner_ = owner; }

    platform::MsgAnswer MsgBox(const std::string& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                               int defaultButton, const std::string& title) override;
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override;

    // Answers the boxes open on this thread as their Esc key would (a session's end must not wait
    // for the operator). Returns how many it answered.
    static int AnswerOpenBoxes();

  private:
    HWND Owner() const;
    HWND owner_ = nullptr;
};

}  // namespace tamix::win32

#pragma once
#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace tamix {

// Message boxes on QMessageBox and the file-open dialog on QFileDialog. Both are modal and run a
// nested event loop, so the launcher's timers keep ticking while they wait.
class QtDialogs : public platform::Dialogs {
  public:
    void SetParent(QWidget* parent) { parent_ = parent; }

    platform::MsgAnswer MsgBox(const std::string& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                               int defaultButton, const std::string& title) override;
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override;

  private:
    QPointer<QWidget> parent_;
};

// "Executables|*.exe|All files|*.*" -> "Executables (*.exe);;All files (*.*)".
QString QtFileFilter(const std::string& filter);

}  // namespace tamix

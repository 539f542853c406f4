#pragma once
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/console_windows.h"

namespace tamix {

// Turns a server's console bytes into lines as a terminal shows them: CR LF and LF end a line, a
// bare CR returns to the start of the line, so the text after it replaces what the line held.
class ConsoleLineAssembler {
  public:
    // Feeds bytes; complete lines are added to `finished`.
    void Feed(std::string_view bytes, std::vector<std::string>& finished);
    // The line being written, not yet ended.
    const std::string& Pending() const { return pending_; }
    void Reset();

  private:
    std::string pending_;
    bool carriageReturn_ = false;
};

// One server's console output, followed live from its capture file while the window is shown.
class ConsoleWindowView : public QPlainTextEdit {
  public:
    ConsoleWindowView(std::string captureFile, const QString& title);
    void Follow(bool on);
    // Reads what the file gained since the last read (for tests; the timer calls it too).
    void Poll();

  private:
    void Show(const std::vector<std::string>& lines);

    std::string captureFile_;
    int64_t offset_ = -1;  // -1: the file was not read yet
    ConsoleLineAssembler assembler_;
    QTimer poll_;
};

// The front end's console windows, one per console handle; shown and hidden on request.
class QtConsoleViewer : public platform::ConsoleViewer {
  public:
    QtConsoleViewer();
    ~QtConsoleViewer() override;
    void Show(uint32_t window, const std::string& captureFile, const std::string& title) override;
    void Hide(uint32_t window) override;
    // nullptr when that console has no window yet.
    ConsoleWindowView* View(uint32_t window) const;

  private:
    std::map<uint32_t, std::unique_ptr<ConsoleWindowView>> views_;
};

}  // namespace tamix

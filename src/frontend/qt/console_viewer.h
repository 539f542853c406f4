#pragma once
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/console_windows.h"

namespace tamix {

// Turns a server's console bytes into lines as a terminal shows them: CR LF and LF end a line, a
// bare CR returns to the start of the line, so the text after it replaces what the line held. A line
// is kept up to its first 16 KiB, however long it runs.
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

// One server's console output, followed live from its capture file while the window is shown: the
// output since the server's last start (the capture's start line), as the show command gives it.
class ConsoleWindowView : public QPlainTextEdit {
  public:
    ConsoleWindowView(std::string captureFile, const QString& title);
    void Follow(bool on);
    // Reads what the file gained since the last read (for tests; the timer calls it too).
    void Poll();
    // Called when the operator closes the window with its own close button.
    std::function<void()> closedByOperator;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Show(std::vector<std::string> lines);

    std::string captureFile_;
    int64_t offset_ = -1;  // -1: the file was not read yet
    ConsoleLineAssembler assembler_;
    QTimer poll_;
};

// The front end's console windows, shown and hidden on request. One window per capture file, so a
// restarted server (a new console handle) keeps its window instead of getting a second one.
class QtConsoleViewer : public platform::ConsoleViewer {
  public:
    QtConsoleViewer();
    ~QtConsoleViewer() override;
    void Show(uint32_t window, const std::string& captureFile, const std::string& title) override;
    void Hide(uint32_t window) override;
    // nullptr when that console has no window yet.
    ConsoleWindowView* View(uint32_t window) const;

    // The installation's name for the window titles ("map-server — [Name]"); read at every show.
    void SetInstallationName(std::function<std::string()> name) { installationName_ = std::move(name); }
    // The window the consoles open beside (nullptr: where the desktop puts them).
    void SetOwner(QWidget* owner) { owner_ = owner; }
    // Hides the window of the server with this executable name, whatever console it was shown for.
    void HideExecutable(const std::string& executable);
    // Whether the window of the server with this executable name is open.
    bool IsOpen(const std::string& executable) const;
    // Called after a window opened or closed; byOperator when its own close button closed it.
    std::function<void(const std::string& executable, bool byOperator)> visibilityChanged;

  private:
    struct Entry {
        std::unique_ptr<ConsoleWindowView> view;
        std::string executable;
        bool placed = false;
    };
    void Notify(const std::string& executable, bool byOperator);
    void PlaceBesideOwner(ConsoleWindowView& view) const;

    std::map<std::string, Entry> views_;            // by capture file
    std::map<uint32_t, std::string> fileOfWindow_;  // console handle -> capture file
    std::function<std::string()> installationName_;
    QPointer<QWidget> owner_;
};

}  // namespace tamix

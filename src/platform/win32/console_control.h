#pragma once
#include <atomic>
#include <cstdint>

#include "platform/termination_signals.h"

namespace platform {

// Windows' ways of ending a console program, as one waitable for the loop: Ctrl-C and Ctrl-Break,
// the console window closed, the user logging off and the system shutting down (console control
// events), and the session's end told to a hidden window of its own (WM_QUERYENDSESSION and
// WM_ENDSESSION: a program that loads user32, as this one does, gets no logoff or shutdown control
// event). Each is a termination: the loop stops the held servers and closes.
//
// After Ctrl-C and Ctrl-Break the launcher runs on until it has done so. A closed console, a logoff
// and a shutdown end the process as soon as their handler returns, so the handler waits for Done()
// (the run is over) up to kEndBoundMs, the few seconds Windows grants: servers that are not stopped
// by then are left running, as a server is never killed without its stop.
//
// One at a time; the handlers go when it goes.
class ConsoleControlSignals : public TerminationSignals {
  public:
    // endBoundMs: how long an ending handler waits for Done() (tests shorten it).
    explicit ConsoleControlSignals(uint32_t endBoundMs = kEndBoundMs);
    ~ConsoleControlSignals() override;
    ConsoleControlSignals(const ConsoleControlSignals&) = delete;
    ConsoleControlSignals& operator=(const ConsoleControlSignals&) = delete;

    // An auto-reset event, set when one came.
    base::Waitable Waitable() const override;
    SignalsCame Drain() override;
    // The run is over: a handler waiting for it returns, and Windows ends the process.
    void Done();

    // What the system's handler does with one control event (CTRL_C_EVENT ...): true when it was
    // taken. Returns at once, or for the events that end the process after Done() or the bound.
    // Public because nothing delivers these events to a program without a console (tests, Wine).
    bool Deliver(uint32_t controlType);
    // What the hidden window does with WM_ENDSESSION (ending: its wParam).
    void SessionEnding(bool ending);
    // The hidden window that hears of the session's end (an HWND), or null where none could be made.
    void* SessionWindow() const { return window_.load(); }

    static constexpr uint32_t kEndBoundMs = 4500;

    // The hidden window's thread.
    void RunWindow();

  private:
    uint32_t endBoundMs_;
    void* event_ = nullptr;     // auto-reset: a termination came
    void* done_ = nullptr;      // manual-reset: the run is over
    void* windowUp_ = nullptr;  // manual-reset: the window thread has made its window (or failed)
    void* thread_ = nullptr;
    std::atomic<uint32_t> windowThreadId_{0};
    std::atomic<void*> window_{nullptr};
    std::atomic<bool> came_{false};
    bool handlerSet_ = false;
};

}  // namespace platform

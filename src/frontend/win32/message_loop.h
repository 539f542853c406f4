#pragma once
#include <functional>

#include "frontend/win32/win32_api.h"

namespace controls {
class Scheduler;
}

namespace tamix::win32 {

// The window's event loop: waits for the scheduler's watched handles, its next due timer and the
// thread's window messages at once (platform::WaitForWatches with messages), runs what is due and
// hands each message to preTranslate (the dialog keys) before dispatching it. afterService runs
// after every wake (the front end checks there whether to end). Runs until ended() says so or
// WM_QUIT comes; returns WM_QUIT's code, else 0.
class MessageLoop {
  public:
    MessageLoop(controls::Scheduler& scheduler, std::function<bool()> ended,
                std::function<bool(MSG&)> preTranslate, std::function<void()> afterService);
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    int Run();
    // One round without waiting: messages, signalled watches, due timers (for tests).
    void RunPending();

  private:
    friend class ModalService;
    bool DispatchPending(int& quitCode);
    controls::Scheduler& scheduler_;
    std::function<bool()> ended_;
    std::function<bool(MSG&)> preTranslate_;
    std::function<void()> afterService_;
    MessageLoop* outer_ = nullptr;
};

// While a modal loop of the system runs (a message box, the file dialog, the tray menu), the
// present MessageLoop's timers and watches keep being served by a thread timer that loop
// dispatches. Without a MessageLoop running, it does nothing.
class ModalService {
  public:
    ModalService();
    ~ModalService();
    ModalService(const ModalService&) = delete;
    ModalService& operator=(const ModalService&) = delete;

  private:
    bool counted_ = false;
    UINT_PTR timer_ = 0;
};

}  // namespace tamix::win32

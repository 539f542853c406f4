#include "frontend/win32/message_loop.h"

#include <algorithm>
#include <cstdint>

#include "controls/scheduler.h"
#include "platform/win32/wait_watches.h"

namespace tamix::win32 {

namespace {

// The loop that runs on this thread now (the window has one thread).
MessageLoop* current = nullptr;
int modalDepth = 0;
constexpr UINT kModalServiceMs = 15;

void ServeDue(controls::Scheduler& scheduler, const std::function<void()>& after) {
    platform::WaitForWatches(scheduler, 0, false);
    scheduler.RunDue();
    if (after) {
        after();
    }
}

}  // namespace

MessageLoop::MessageLoop(controls::Scheduler& scheduler, std::function<bool()> ended,
                         std::function<bool(MSG&)> preTranslate, std::function<void()> afterService)
    : scheduler_(scheduler),
      ended_(std::move(ended)),
      preTranslate_(std::move(preTranslate)),
      afterService_(std::move(afterService)),
      outer_(current) {
    current = this;
}

MessageLoop::~MessageLoop() {
    current = outer_;
}

bool MessageLoop::DispatchPending(int& quitCode) {
    MSG message{};
    // A bound, so a flood of posted messages cannot keep the timers waiting.
    for (int i = 0; i < 200 && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (message.message == WM_QUIT) {
            quitCode = static_cast<int>(message.wParam);
            return true;
        }
        if (preTranslate_ && preTranslate_(message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return false;
}

void MessageLoop::RunPending() {
    int quitCode = 0;
    DispatchPending(quitCode);
    ServeDue(scheduler_, afterService_);
}

int MessageLoop::Run() {
    int quitCode = 0;
    while (!(ended_ && ended_())) {
        const std::optional<int64_t> due = scheduler_.MsUntilNextDue();
        const int timeout = due ? static_cast<int>(std::clamp<int64_t>(*due, 0, 24LL * 3600 * 1000)) : -1;
        const platform::WatchWake wake = platform::WaitForWatches(scheduler_, timeout, true);
        // A message box opened by a watch or a timer runs its own loop; the scheduler skips the
        // timer whose handler is still running.
        scheduler_.RunDue();
        if (afterService_) {
            afterService_();
        }
        if (wake == platform::WatchWake::Messages || wake == platform::WatchWake::Timeout) {
            if (DispatchPending(quitCode)) {
                return quitCode;
            }
        }
    }
    return quitCode;
}

ModalService::ModalService() {
    if (!current) {
        return;
    }
    counted_ = true;
    if (modalDepth++ > 0) {
        return;
    }
    timer_ = ::SetTimer(nullptr, 0, kModalServiceMs, [](HWND, UINT, UINT_PTR, DWORD) {
        if (current) {
            ServeDue(current->scheduler_, current->afterService_);
        }
    });
}

ModalService::~ModalService() {
    if (timer_) {
        ::KillTimer(nullptr, timer_);
    }
    if (counted_) {
        --modalDepth;
    }
}

}  // namespace tamix::win32

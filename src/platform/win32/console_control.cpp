#include "platform/win32/console_control.h"

#include <windows.h>

#include <mutex>

namespace platform {

namespace {

constexpr const wchar_t* kWindowClass = L"TamixLauncherSessionEnd";

std::mutex instanceMutex;
ConsoleControlSignals* instance = nullptr;

BOOL WINAPI OnControl(DWORD type) {
    std::unique_lock<std::mutex> lock(instanceMutex);
    ConsoleControlSignals* self = instance;
    lock.unlock();
    return self != nullptr && self->Deliver(type) ? TRUE : FALSE;
}

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ConsoleControlSignals*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_QUERYENDSESSION:
            return TRUE;  // the session may end: the launcher stops its servers on WM_ENDSESSION
        case WM_ENDSESSION:
            if (self != nullptr) {
                self->SessionEnding(wParam != FALSE);
            }
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI WindowThread(void* parameter) {
    static_cast<ConsoleControlSignals*>(parameter)->RunWindow();
    return 0;
}

}  // namespace

ConsoleControlSignals::ConsoleControlSignals(uint32_t endBoundMs) : endBoundMs_(endBoundMs) {
    event_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    done_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    windowUp_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        instance = this;
    }
    handlerSet_ = ::SetConsoleCtrlHandler(&OnControl, TRUE) != FALSE;
    thread_ = ::CreateThread(nullptr, 0, &WindowThread, this, 0, nullptr);
    if (thread_ != nullptr && windowUp_ != nullptr) {
        ::WaitForSingleObject(windowUp_, 2000);
    }
}

ConsoleControlSignals::~ConsoleControlSignals() {
    Done();
    if (handlerSet_) {
        ::SetConsoleCtrlHandler(&OnControl, FALSE);
    }
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        instance = nullptr;
    }
    bool threadEnded = true;
    if (thread_ != nullptr) {
        if (HWND window = static_cast<HWND>(window_.load())) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);  // from here on the window tells no one
        }
        if (const DWORD id = windowThreadId_.load()) {
            ::PostThreadMessageW(id, WM_QUIT, 0, 0);
        }
        // A window thread that cannot end now is left to the process's end: it only reads messages,
        // and its events stay open for it.
        threadEnded = ::WaitForSingleObject(thread_, 1000) == WAIT_OBJECT_0;
        ::CloseHandle(thread_);
    }
    if (threadEnded) {
        for (void* handle : {event_, done_, windowUp_}) {
            if (handle != nullptr) {
                ::CloseHandle(handle);
            }
        }
    }
}

base::Waitable ConsoleControlSignals::Waitable() const {
    return event_ != nullptr ? base::Waitable(reinterpret_cast<std::intptr_t>(event_)) : base::Waitable();
}

SignalsCame ConsoleControlSignals::Drain() {
    SignalsCame came;
    came.termination = came_.exchange(false);
    return came;
}

void ConsoleControlSignals::Done() {
    if (done_ != nullptr) {
        ::SetEvent(done_);
    }
}

bool ConsoleControlSignals::Deliver(uint32_t controlType) {
    switch (controlType) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            came_ = true;
            ::SetEvent(event_);
            return true;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            came_ = true;
            ::SetEvent(event_);
            // Windows ends the process when this returns: the run gets its few seconds first.
            ::WaitForSingleObject(done_, endBoundMs_);
            return true;
        default:
            return false;
    }
}

void ConsoleControlSignals::SessionEnding(bool ending) {
    if (!ending) {
        return;  // the logoff or shutdown was cancelled
    }
    came_ = true;
    ::SetEvent(event_);
    ::WaitForSingleObject(done_, endBoundMs_);
}

void ConsoleControlSignals::RunWindow() {
    windowThreadId_ = ::GetCurrentThreadId();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &SessionWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);
    // A top-level window, never shown: a message-only window is not told of the session's end.
    HWND window = ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
    if (window != nullptr) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        window_ = window;
    }
    ::SetEvent(windowUp_);
    if (window == nullptr) {
        return;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::DestroyWindow(window);
}

}  // namespace platform

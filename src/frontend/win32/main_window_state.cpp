// The main window following its Window model: caption, icon, shown or hidden, normal, minimized or
// maximized; the operator's own changes told back to it; the monitor's dpi.
#include "controls/window.h"
#include "frontend/win32/lamp_icons.h"
#include "frontend/win32/main_window.h"

namespace tamix::win32 {

namespace {

controls::WinState ShownState(HWND hwnd) {
    if (::IsIconic(hwnd)) {
        return controls::WinState::Minimized;
    }
    if (::IsZoomed(hwnd)) {
        return controls::WinState::Maximized;
    }
    return controls::WinState::Normal;
}

}  // namespace

void MainWindow::QueueSyncWindow() {
    // The model may change from inside a size message; the window follows once it is over.
    if (syncQueued_) {
        return;
    }
    syncQueued_ = true;
    ::PostMessageW(hwnd_, kSyncMessage, 0, 0);
}

void MainWindow::SetIcons() {
    const int picture = window_ ? window_->Icon() : -1;
    if (picture == shownIcon_ && iconDpi_ == dpi_) {
        return;
    }
    shownIcon_ = picture;
    iconDpi_ = dpi_;
    const int big = MetricForDpi(SM_CXICON, dpi_);
    const int small = MetricForDpi(SM_CXSMICON, dpi_);
    // Until the first lamp picture, the launcher's own icon.
    auto icon = [picture](int size) { return picture < 0 ? LauncherIcon(size) : LampIcon(picture, size); };
    ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon(big)));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon(small)));
}

void MainWindow::SyncWindow() {
    if (!window_) {
        return;
    }
    SetWindowTextIfDifferent(hwnd_, window_->Caption());
    SetIcons();
    if (!started_) {
        return;
    }
    if (!window_->Visible()) {
        if (::IsWindowVisible(hwnd_)) {
            ::ShowWindow(hwnd_, SW_HIDE);
        }
        return;
    }
    const controls::WinState wanted = window_->WindowState();
    const int show = wanted == controls::WinState::Minimized   ? SW_SHOWMINNOACTIVE
                     : wanted == controls::WinState::Maximized ? SW_SHOWMAXIMIZED
                                                               : SW_SHOWNORMAL;
    if (!::IsWindowVisible(hwnd_)) {
        // Bounds the model got while the window was away (settings loaded) are where it comes back.
        PlaceFromModel();
        ::ShowWindow(hwnd_, show);
        ::UpdateWindow(hwnd_);
        return;
    }
    if (ShownState(hwnd_) != wanted) {
        ::ShowWindow(hwnd_, wanted == controls::WinState::Minimized ? SW_MINIMIZE : show);
    }
}

void MainWindow::ReportBounds() {
    if (!window_ || !started_ || !::IsWindowVisible(hwnd_) || ::IsIconic(hwnd_) || ::IsZoomed(hwnd_)) {
        return;
    }
    RECT frame{};
    ::GetWindowRect(hwnd_, &frame);
    window_->NormalBounds({frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top});
}

void MainWindow::OnSize(WPARAM kind) {
    if (kind != SIZE_MINIMIZED) {
        LayOut();
    }
    if (!window_ || !started_ || !::IsWindowVisible(hwnd_)) {
        return;
    }
    const controls::WinState now = kind == SIZE_MINIMIZED   ? controls::WinState::Minimized
                                   : kind == SIZE_MAXIMIZED ? controls::WinState::Maximized
                                                            : controls::WinState::Normal;
    if (kind != SIZE_MINIMIZED && kind != SIZE_MAXIMIZED && kind != SIZE_RESTORED) {
        return;
    }
    if (now != window_->WindowState()) {
        context_.Act(window_->FullName() + ".Resize", [&] { window_->WindowState(now); });
        QueueSyncWindow();
    }
    ReportBounds();
}

void MainWindow::OnClose() {
    if (!window_ || (context_.ending && context_.ending())) {
        ::ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    bool closed = false;
    context_.Act(window_->FullName() + ".QueryUnload", [&] { closed = window_->RequestClose(); });
    if (closed) {
        ::ShowWindow(hwnd_, SW_HIDE);
    }
}

void MainWindow::ApplyDpi(int dpi) {
    if (dpi == dpi_) {
        return;
    }
    dpi_ = dpi;
    HFONT old = font_;
    font_ = CreateMessageFont(dpi_);
    ::EnumChildWindows(
        hwnd_,
        [](HWND child, LPARAM font) {
            ::SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(font_));
    ::DeleteObject(old);
    for (const auto& view : views_) {
        view->Refresh();
    }
    SetIcons();
}

}  // namespace tamix::win32

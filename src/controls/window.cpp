#include "controls/window.h"

namespace controls {

Window::Window(std::string name, int index) : Control(std::move(name), index) {}

void Window::Caption(std::string caption) {
    if (caption_ == caption)
        return;
    caption_ = std::move(caption);
    NotifyView();
}

void Window::WindowState(WinState state) {
    if (state_ == state)
        return;
    state_ = state;
    NotifyView();
    Resize();
}

void Window::Icon(int picture) {
    if (icon_ == picture)
        return;
    icon_ = picture;
    NotifyView();
}

void Window::NormalBounds(WindowBounds bounds) {
    if (bounds_ == bounds)
        return;
    bounds_ = bounds;
    NotifyView();
}

bool Window::RequestClose() {
    bool cancel = false;
    QueryUnload(cancel);
    if (cancel)
        return false;
    Unload();
    return true;
}

}  // namespace controls

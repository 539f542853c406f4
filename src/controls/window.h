#pragma once

#include "controls/control.h"

namespace controls {

enum class WinState { Normal, Minimized, Maximized };

// Where the window stands when it is neither minimized nor maximized, in screen pixels.
struct WindowBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;  // 0 while not known: the view places the window itself
    int Height = 0;
    bool Known() const { return Width > 0 && Height > 0; }
    bool operator==(const WindowBounds&) const = default;
};

// The main window's own properties and events.
class Window : public Control {
  public:
    explicit Window(std::string name, int index = -1);

    const std::string& Caption() const { return caption_; }
    void Caption(std::string caption);
    // A change (by code or by the operator) raises Resize.
    WinState WindowState() const { return state_; }
    void WindowState(WinState state);
    // The view reports the operator's moves and sizes here; a window shown again (restored from
    // the tray) comes back where this says.
    const WindowBounds& NormalBounds() const { return bounds_; }
    void NormalBounds(WindowBounds bounds);
    // Picture number of the window's icon (the lamp pictures), -1 for the default icon.
    int Icon() const { return icon_; }
    void Icon(int picture);

    Event<> Resize;
    // A handler sets cancel to true to refuse the close.
    Event<bool&> QueryUnload;
    // Raised once the close went through.
    Event<> Unload;
    // View channel: code asked to bring the window to the front.
    Event<> ActivateRequested;

    // The operator's (or code's) close request: raises QueryUnload, then Unload unless cancelled.
    // Returns true when the window closed.
    bool RequestClose();
    void Activate() { ActivateRequested(); }

    std::string_view TypeName() const override { return "Window"; }
    std::string GetText() const override { return caption_; }

  private:
    std::string caption_;
    WinState state_ = WinState::Normal;
    int icon_ = -1;
    WindowBounds bounds_;
};

}  // namespace controls

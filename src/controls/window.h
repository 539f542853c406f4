#pragma once

#include "controls/control.h"

namespace controls {

enum class WinState { Normal, Minimized, Maximized };

// The main window's own properties and events.
class Window : public Control {
  public:
    explicit Window(std::string name, int index = -1);

    const std::string& Caption() const { return caption_; }
    void Caption(std::string caption);
    // A change (by code or by the operator) raises Resize.
    WinState WindowState() const { return state_; }
    void WindowState(WinState state);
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
};

}  // namespace controls

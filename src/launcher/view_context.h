#pragma once
#include <exception>
#include <functional>
#include <string>

#include "controls/event.h"

namespace tamix {

class Principal;

// What every control's view shares with its front end (the Qt window and the Win32 one).
struct ViewContext {
    // True once the launcher is ending: operator input then reaches no model.
    std::function<bool()> ending;
    // Runs after every operator action (the front end checks there whether to end).
    std::function<void()> afterAction;
    // Gets what an action's handlers threw, and the handler's name ("bStart(0).Click").
    std::function<void(const std::string& handler, const std::string& what)> failed;
    // The word beside server i's lamp, from the launcher; empty: the Qt window derives one from what
    // it shows, the Win32 one shows none.
    std::function<std::string(int server)> stateWord;
    // Calls `changed` whenever server i's word may have changed; the connection ends the call.
    std::function<controls::Connection(int server, std::function<void()> changed)> onStateChange;

    // Runs an operator action on a model unless the launcher is ending. What its handlers throw
    // goes to `failed` and ends neither the action's caller nor the event loop.
    template <class F>
    void Act(const std::string& handler, F&& action) const {
        if (ending && ending()) {
            return;
        }
        try {
            action();
        } catch (const std::exception& error) {
            Failed(handler, error.what());
        } catch (...) {
            Failed(handler, "unknown exception");
        }
        if (afterAction) {
            afterAction();
        }
    }

  private:
    void Failed(const std::string& handler, const std::string& what) const {
        if (!failed) {
            throw;
        }
        failed(handler, what);
    }
};

// A context whose ending, failures, state words and their changes are the launcher's; afterAction is
// the front end's to set.
ViewContext LauncherViewContext(Principal& principal);

}  // namespace tamix

#include "launcher/view_context.h"

#include <utility>

#include "launcher/principal.h"
#include "supervision/supervision.h"

namespace tamix {

ViewContext LauncherViewContext(Principal& principal) {
    ViewContext context;
    context.ending = [&principal] { return principal.ExitRequested(); };
    context.failed = [&principal](const std::string& handler, const std::string& what) {
        principal.HandlerFailed(handler, what);
    };
    context.stateWord = [&principal](int i) { return principal.supervision().Watcher(i).StatusText(); };
    context.onStateChange = [&principal](int i, std::function<void()> changed) {
        return principal.supervision().Watcher(i).StateChanged.Connect(std::move(changed));
    };
    return context;
}

}  // namespace tamix

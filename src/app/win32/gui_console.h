#pragma once

namespace app {

// The executable is a window program (no console of its own). For the console's uses (console mode,
// ctl, --help) it takes the console of the program that started it, or opens one, unless its
// standard handles already lead somewhere (pipes, files, an inherited console).
void AttachConsoleIfNone();

// Whether this session has a desktop a window can be shown on (not a service's session, not Wine
// without a display).
bool HasDesktop();

}  // namespace app

#pragma once

namespace app {

// The executable is a window program (no console of its own). For the console's uses (console mode,
// ctl, --help) it takes the console of the program that started it, or opens one, unless its
// standard handles already lead somewhere (pipes, files, an inherited console).
void AttachConsoleIfNone();

// Console mode needs a console of its own for Ctrl-C, a closed console and the session's end: the
// starting console when it was started from one, else (started by a program with its handles on
// pipes or files, as a service manager or a test does) a new one, hidden when the starter asked for
// a hidden window. The handles that lead somewhere stay as they are.
void TakeConsoleForConsoleMode();

// Whether this session has a desktop a window can be shown on (not a service's session, not Wine
// without a display).
bool HasDesktop();

}  // namespace app

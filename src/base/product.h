#pragma once

namespace base {

// The product's name as the operator sees it: window and message titles, the first log line, the
// autostart entry.
inline constexpr char kProductName[] = "Tamix Launcher";

}  // namespace base

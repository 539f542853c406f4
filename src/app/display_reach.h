#pragma once
#include <optional>
#include <string>

namespace tamix {

// Qt ends the program when it cannot reach its display, so a launcher started with a stale DISPLAY
// (an ssh session's forwarded one, a closed desktop's) would leave its servers unwatched. Whether the
// declared displays can be reached: nullopt when a window may be tried (one answers, or one is of a form only
// Qt can judge, or QT_QPA_PLATFORM chose the platform), else why not, for the operator.
std::optional<std::string> UnreachableDisplay();

}  // namespace tamix

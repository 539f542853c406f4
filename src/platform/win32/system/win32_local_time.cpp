#include <ctime>

#include "base/local_time.h"

namespace base {

// The C runtime's local time: the system's time zone, or TZ where the environment sets one.
LocalTime LocalTimeAt(std::int64_t epochSeconds) {
    const __time64_t when{epochSeconds};
    std::tm parts{};
    ::_localtime64_s(&parts, &when);
    return LocalTimeOfParts(parts);
}

}  // namespace base

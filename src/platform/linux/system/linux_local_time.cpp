#include <ctime>

#include "base/local_time.h"

namespace base {

LocalTime LocalTimeAt(std::int64_t epochSeconds) {
    const std::time_t when{epochSeconds};
    std::tm parts{};
    ::localtime_r(&when, &parts);
    return LocalTimeOfParts(parts);
}

}  // namespace base

#pragma once
#include <chrono>
#include <cstdint>

namespace base {

// Milliseconds of a clock that never goes back (it does not follow changes of the date and time).
inline int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace base

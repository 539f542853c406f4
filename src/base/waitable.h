#pragma once
#include <cstdint>

namespace base {

// Something the system can tell is ready: a file descriptor on Linux, a HANDLE on Windows (both fit
// an intptr_t, and -1 is invalid for both). A plain value: it owns nothing, and whoever handed it out
// closes it. Invalid by default.
class Waitable {
  public:
    using Handle = std::intptr_t;
    static constexpr Handle kInvalid = -1;

    constexpr Waitable() = default;
    constexpr explicit Waitable(Handle handle) : handle_(handle) {}

    constexpr Handle SystemHandle() const { return handle_; }
    // The descriptor of a Linux waitable.
    constexpr int Fd() const { return static_cast<int>(handle_); }
    constexpr bool Valid() const { return handle_ != kInvalid; }
    friend constexpr bool operator==(Waitable a, Waitable b) { return a.handle_ == b.handle_; }

  private:
    Handle handle_ = kInvalid;
};

}  // namespace base

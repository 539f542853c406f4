#include "notify/rate_limit.h"

namespace tamix {

bool RateLimit::Offer(const std::string& key, int64_t nowMs) {
    auto found = windows_.find(key);
    // A window over without a count is a new one; one with a count waits for its summary (Due).
    if (found == windows_.end() || (found->second.endMs <= nowMs && found->second.held == 0)) {
        windows_[key] = Window{nowMs + windowMs_, 0};
        return true;
    }
    ++found->second.held;
    return false;
}

std::vector<RateLimit::Summary> RateLimit::Due(int64_t nowMs) {
    std::vector<Summary> due;
    for (auto it = windows_.begin(); it != windows_.end();) {
        Window& window = it->second;
        if (window.endMs > nowMs) {
            ++it;
        } else if (window.held > 0) {
            due.push_back({it->first, window.held});
            window = Window{nowMs + windowMs_, 0};
            ++it;
        } else {
            it = windows_.erase(it);
        }
    }
    return due;
}

std::optional<int64_t> RateLimit::NextDueMs() const {
    std::optional<int64_t> next;
    for (const auto& [key, window] : windows_) {
        if (window.held > 0 && (!next || window.endMs < *next)) {
            next = window.endMs;
        }
    }
    return next;
}

}  // namespace tamix

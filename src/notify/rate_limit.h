#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tamix {

// At most one notification per key (server and kind) in each window: the first one goes at once,
// the ones behind it in the window are counted, and when the window ends a count above zero goes as
// one summary that opens the next window. A crash loop thus sends a handful, not thousands.
class RateLimit {
  public:
    explicit RateLimit(int64_t windowMs = kDefaultWindowMs) : windowMs_(windowMs) {}

    // Whether an event of key that comes at nowMs goes now (else it is counted for the summary).
    bool Offer(const std::string& key, int64_t nowMs);
    struct Summary {
        std::string key;
        int count = 0;
    };
    // The summaries of the windows over by nowMs, each opening a new window; keys of quiet
    // windows are forgotten.
    std::vector<Summary> Due(int64_t nowMs);
    // When the next window ends that holds a count; nullopt when none does.
    std::optional<int64_t> NextDueMs() const;

    static constexpr int64_t kDefaultWindowMs = 5 * 60 * 1000;

  private:
    struct Window {
        int64_t endMs = 0;
        int held = 0;
    };
    int64_t windowMs_;
    std::map<std::string, Window> windows_;
};

}  // namespace tamix

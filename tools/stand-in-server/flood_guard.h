#pragma once
#include <cstdint>
#include <deque>
#include <iterator>
#include <unordered_map>

namespace standin {

// The eAthena servers' guard against connection floods: an address that opens more than 10
// connections within 3 s is refused for 10 minutes.
class FloodGuard {
  public:
    static constexpr int kMaxConnections = 10;
    static constexpr int64_t kWindowMs = 3000;
    static constexpr int64_t kBanMs = 10 * 60 * 1000;

    enum class Verdict { Accept, BanNow, Banned };

    // One accepted connection from `address` (IPv4, host order) at `nowMs` (monotonic).
    Verdict Connection(uint32_t address, int64_t nowMs) {
        Forget(nowMs);
        Peer& peer = peers_[address];
        if (peer.bannedUntilMs > nowMs) {
            return Verdict::Banned;
        }
        while (!peer.recent.empty() && peer.recent.front() <= nowMs - kWindowMs) {
            peer.recent.pop_front();
        }
        peer.recent.push_back(nowMs);
        if (static_cast<int>(peer.recent.size()) > kMaxConnections) {
            peer.recent.clear();
            peer.bannedUntilMs = nowMs + kBanMs;
            return Verdict::BanNow;
        }
        return Verdict::Accept;
    }

  private:
    struct Peer {
        std::deque<int64_t> recent;
        int64_t bannedUntilMs = 0;
    };

    // Keeps the table to the addresses that still matter, so many peers cannot grow it for good.
    void Forget(int64_t nowMs) {
        if (peers_.size() < 1024) {
            return;
        }
        for (auto it = peers_.begin(); it != peers_.end();) {
            const Peer& peer = it->second;
            const bool stale = peer.bannedUntilMs <= nowMs &&
                               (peer.recent.empty() || peer.recent.back() <= nowMs - kWindowMs);
            it = stale ? peers_.erase(it) : std::next(it);
        }
    }

    std::unordered_map<uint32_t, Peer> peers_;
};

}  // namespace standin

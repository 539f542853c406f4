#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace controls {

// A tiny signal. Handlers run in connection order. A handler may connect or disconnect handlers
// (itself included) while the event is raised: a disconnected handler is not called again, one
// connected during the raise is called from the next raise on.
template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Returns an id for Disconnect; ids are never 0.
    int Connect(Handler handler) {
        auto slot = std::make_shared<Slot>();
        slot->id = nextId_++;
        slot->handler = std::move(handler);
        slots_.push_back(slot);
        return slot->id;
    }

    void Disconnect(int id) {
        auto it = std::find_if(slots_.begin(), slots_.end(), [id](const auto& s) { return s->id == id; });
        if (it != slots_.end()) {
            (*it)->connected = false;
            slots_.erase(it);
        }
    }

    void DisconnectAll() {
        for (auto& s : slots_)
            s->connected = false;
        slots_.clear();
    }

    bool Empty() const { return slots_.empty(); }

    void operator()(Args... args) {
        if (slots_.empty())
            return;
        // A snapshot, so that handlers may change the list (or destroy the event's owner) meanwhile.
        std::vector<std::shared_ptr<Slot>> snapshot = slots_;
        for (const auto& slot : snapshot) {
            if (slot->connected)
                slot->handler(args...);
        }
    }

  private:
    struct Slot {
        int id = 0;
        Handler handler;
        bool connected = true;
    };
    std::vector<std::shared_ptr<Slot>> slots_;
    int nextId_ = 1;
};

}  // namespace controls

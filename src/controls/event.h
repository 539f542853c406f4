#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace controls {

// A handler's place in an event. It disconnects when it goes out of scope, so the object whose
// member handlers are connected holds its connections as members. Safe to outlive the event.
class Connection {
  public:
    Connection() = default;
    Connection(Connection&& other) noexcept { *this = std::move(other); }
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            state_ = std::move(other.state_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }

    void Disconnect() {
        if (auto state = state_.lock()) {
            state->disconnect(id_);
        }
        state_.reset();
        id_ = 0;
    }
    bool Connected() const { return !state_.expired(); }
    // The handler stays connected for the event's life; returns its id for Event::Disconnect.
    int Release() {
        state_.reset();
        return std::exchange(id_, 0);
    }

    struct Owner {
        std::function<void(int)> disconnect;
    };
    Connection(std::weak_ptr<Owner> owner, int id) : state_(std::move(owner)), id_(id) {}

  private:
    std::weak_ptr<Owner> state_;
    int id_ = 0;
};

// A tiny signal. Handlers run in connection order. A handler may connect or disconnect handlers
// (itself included) while the event is raised: a disconnected handler is not called again, one
// connected during the raise is called from the next raise on.
template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() : owner_(std::make_shared<Connection::Owner>()) {
        owner_->disconnect = [this](int id) { Disconnect(id); };
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The handler is disconnected when the returned connection goes.
    [[nodiscard]] Connection Connect(Handler handler) {
        auto slot = std::make_shared<Slot>();
        slot->id = nextId_++;
        slot->handler = std::move(handler);
        slots_.push_back(slot);
        return Connection(owner_, slot->id);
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
    std::shared_ptr<Connection::Owner> owner_;  // connections see it expire with the event
};

}  // namespace controls

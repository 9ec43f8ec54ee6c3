#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {

// Keeps an observer connected for as long as it lives. Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Subscription(Subscription&& other) noexcept : disconnect_(std::exchange(other.disconnect_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            disconnect_ = std::exchange(other.disconnect_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto disconnect = std::exchange(disconnect_, {})) disconnect();
    }

private:
    std::function<void()> disconnect_;
};

// A list of observers called in the order they connected. Single-threaded; an observer
// may disconnect itself or others while being called.
template <class... Args>
class Signal {
public:
    [[nodiscard]] Subscription connect(std::function<void(const Args&...)> observer) {
        const std::uint64_t id = state_->nextId++;
        state_->observers.push_back({id, std::make_shared<Observer>(std::move(observer))});
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) std::erase_if(state->observers, [id](const Entry& e) {
                return e.id == id;
            });
        });
    }

    void notify(const Args&... args) const {
        // Observers connected during the call wait for the next one.
        const auto entries = state_->observers;
        for (const auto& entry : entries) {
            if (isConnected(entry.id)) (*entry.observer)(args...);
        }
    }

private:
    using Observer = std::function<void(const Args&...)>;
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Observer> observer;
    };
    struct State {
        std::uint64_t nextId = 0;
        std::vector<Entry> observers;
    };

    bool isConnected(std::uint64_t id) const {
        for (const auto& e : state_->observers)
            if (e.id == id) return true;
        return false;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora

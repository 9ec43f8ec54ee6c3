#pragma once

#include <functional>
#include <utility>

#include "state/signal.hpp"

namespace velmora {

// One observable field. A write announces the new value to the owner's will-change
// signal and to this field's stream before storing it, even when the value is the same.
template <class T>
class Published {
public:
    // `stored` runs after each write, for a field that persists itself.
    Published(const Signal<>& willChange, T initial,
              std::function<void(const T&)> stored = nullptr)
        : willChange_(willChange), stored_(std::move(stored)), value_(std::move(initial)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T value) {
        willChange_.notify();
        stream_.notify(value);
        value_ = std::move(value);
        if (stored_) stored_(value_);
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Delivers the current value at once, then every new value before it is stored.
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> observer) {
        observer(value_);
        return stream_.connect(std::move(observer));
    }

private:
    const Signal<>& willChange_;
    std::function<void(const T&)> stored_;
    Signal<T> stream_;
    T value_;
};

}  // namespace velmora

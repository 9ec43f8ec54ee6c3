#pragma once

#include <array>
#include <cstddef>

#include "platform/geometry.hpp"

namespace velmora {

// The points the frame tick posted, oldest first, in a fixed ring so that the 240 Hz
// path never allocates. One second at 240 Hz needs 241 entries; when full, the
// oldest entry gives way.
class PointerHistory {
public:
    struct Entry {
        double time;  // s of uptime
        Point point;
    };
    static constexpr std::size_t kCapacity = 512;

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // i = 0 is the oldest entry.
    const Entry& operator[](std::size_t i) const { return entries_[(first_ + i) % kCapacity]; }
    const Entry& oldest() const { return (*this)[0]; }

    void append(Entry entry) {
        if (count_ == kCapacity) dropOldest();
        entries_[(first_ + count_) % kCapacity] = entry;
        ++count_;
    }
    void dropOldest() {
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }

private:
    std::array<Entry, kCapacity> entries_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

}  // namespace velmora

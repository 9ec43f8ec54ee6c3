#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/geometry.hpp"

namespace velmora::linux_platform {

// What one screen-cast stream's newest frame says of the cursor.
struct CursorSighting {
    std::uint32_t node = 0;
    // In the stream's pixels; nothing while the cursor is not on this stream.
    std::optional<Point> at;
    // The stream's frame size in pixels, as negotiated.
    Size frame;
    friend bool operator==(const CursorSighting&, const CursorSighting&) = default;
};

// The cursor of a desktop's screen casts: PipeWire streams of the nodes named, over the
// connection `fd` (from the portal's OpenPipeWireRemote), each asking for the cursor as
// metadata and at most 30 frames a second, since only the cursor is read. Served on
// the main thread through Qt's event loop; `seen` is called there for every frame that
// carries the cursor's state, and `ended` once if the connection fails or closes. Neither
// may destroy the PipewireCursor.
class PipewireCursor {
public:
    struct OpenResult {
        std::unique_ptr<PipewireCursor> cursor;
        std::string error;  // why not, in one line
    };
    // Takes `fd` in every case.
    static OpenResult open(int fd, std::span<const std::uint32_t> nodes,
                           std::function<void(const CursorSighting&)> seen,
                           std::function<void(const std::string&)> ended);
    ~PipewireCursor();
    PipewireCursor(const PipewireCursor&) = delete;
    PipewireCursor& operator=(const PipewireCursor&) = delete;

private:
    struct Impl;
    explicit PipewireCursor(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::linux_platform

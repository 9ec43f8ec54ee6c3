#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QRegion>

struct wl_buffer;
struct wl_shm;

namespace velmora::linux_platform {

// One shared-memory buffer of premultiplied ARGB pixels that a QImage paints into. It is
// busy from its commit until the compositor releases it, and may be painted only while
// free. Main thread only.
class ShmBuffer {
public:
    // Nothing, with why in `error`, when the memory cannot be had.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, QSize pixels, std::string& error);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    QImage& image() { return image_; }
    bool busy() const { return busy_; }
    void markBusy() { busy_ = true; }
    // Called once the compositor has let go of it.
    void onRelease(std::function<void()> released) { released_ = std::move(released); }

    // Pixels that differ from the frame shown last: painted before the buffer is reused.
    QRegion stale;

private:
    ShmBuffer(wl_buffer* buffer, void* memory, std::size_t bytes, QSize pixels);

    wl_buffer* buffer_;
    void* memory_;
    std::size_t bytes_;
    QImage image_;
    bool busy_ = false;
    std::function<void()> released_;
};

}  // namespace velmora::linux_platform

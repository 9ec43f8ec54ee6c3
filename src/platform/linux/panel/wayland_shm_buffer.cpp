/*
 * Shares pixels between this process and the Wayland compositor: an anonymous memory file is
 * sized, mapped here and offered as a wl_buffer, while a QImage paints into the same mapping. The
 * compositor's release event clears the busy flag and then runs the owner's callback.
 */
#include "platform/linux/panel/wayland_shm_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <wayland-client.h>

namespace velmora::linux_platform {

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, QSize pixels, std::string& error) {
    // Four bytes a pixel and no padding, the same row length the QImage is given: 300 by 40 pixels
    // make 1200 bytes a row and 48000 in all.
    const std::size_t stride = static_cast<std::size_t>(pixels.width()) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(pixels.height());
    const int fd = memfd_create("velmora-panel", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        error = std::string("cannot make the panel's shared memory: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        error = std::string("cannot map the panel's shared memory: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    // Premultiplied ARGB32 in native (little-endian) order is wl_shm's ARGB8888.
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, pixels.width(), pixels.height(),
                                                  static_cast<std::int32_t>(stride), WL_SHM_FORMAT_ARGB8888);
    // The wl_buffer keeps the pool's memory in use and the mapping outlives its descriptor, so
    // neither handle is needed any longer.
    wl_shm_pool_destroy(pool);
    close(fd);
    return std::unique_ptr<ShmBuffer>(new ShmBuffer(buffer, memory, bytes, pixels));
}

ShmBuffer::ShmBuffer(wl_buffer* buffer, void* memory, std::size_t bytes, QSize pixels)
    : buffer_(buffer),
      memory_(memory),
      bytes_(bytes),
      image_(static_cast<uchar*>(memory), pixels.width(), pixels.height(), pixels.width() * 4,
             QImage::Format_ARGB32_Premultiplied) {
    // Static because libwayland keeps a pointer to the table. Busy is cleared before the callback,
    // which may therefore paint this buffer at once.
    static const wl_buffer_listener listener = {[](void* data, wl_buffer*) {
        auto* self = static_cast<ShmBuffer*>(data);
        self->busy_ = false;
        if (self->released_) self->released_();
    }};
    wl_buffer_add_listener(buffer_, &listener, this);
    // New memory is zero: transparent, which no frame is yet.
    stale = QRegion(0, 0, pixels.width(), pixels.height());
}

ShmBuffer::~ShmBuffer() {
    wl_buffer_destroy(buffer_);
    munmap(memory_, bytes_);
}

}  // namespace velmora::linux_platform

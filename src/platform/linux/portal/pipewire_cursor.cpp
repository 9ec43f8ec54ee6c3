/*
 * Follows the cursor through a screen cast by its metadata alone. `open` connects to PipeWire,
 * makes one stream for each node and lets a Qt socket notifier drive the PipeWire loop on the
 * calling thread. When a stream's format is settled, `formatChosen` notes the frame size and asks
 * for cursor metadata; from then on `process` reports what the newest frame says to `seen`. A
 * failure of a stream or of the connection ends in `end`, which stops the loop and tells `ended`
 * once.
 */
#include "platform/linux/portal/pipewire_cursor.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <QSocketNotifier>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace velmora::linux_platform {

namespace {

// Only the cursor is read: a frame rate that makes hover feel instant, and no more, for
// every frame is also a copy of the whole screen on the compositor's side. Not 20, the
// hover check's pace: with that cap mutter 43 kept sending 20 frames a second while
// nothing moved.
constexpr std::uint32_t kMaxFramesPerSecond = 30;
// Room for the parameters built on the stack below. They live inside that array, so they are valid
// no longer than it is.
constexpr std::size_t kParamBytes = 1024;

// The two headers plus a bitmap of four bytes a pixel: a 64 by 64 cursor adds 16384 bytes to the
// headers.
constexpr int cursorMetaSize(int width, int height) {
    return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + width * height * 4;
}

// The result points into the builder's memory. In each choice the first value is the preferred
// one, which is why BGRx stands twice: five entries are the preference and four alternatives. A
// frame rate of 0/1 means variable, so the real cap is the maximum rate, from 1 to 30.
const spa_pod* formatWanted(spa_pod_builder& b) {
    const spa_rectangle anySize{1280, 720}, smallest{1, 1}, largest{16384, 16384};
    const spa_fraction variable{0, 1}, fastest{kMaxFramesPerSecond, 1}, slowest{1, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,                          //
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),                    //
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),                //
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&anySize, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&variable, &variable, &fastest),
        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&fastest, &slowest, &fastest)));
}

}  // namespace

// The core listener is given this object's address, so it must not move: it sits behind a
// unique_ptr from before the listener is added.
struct PipewireCursor::Impl {
    // Handed to PipeWire as the callbacks' data, with its hook linked into the stream's listener
    // list. Held by pointer, so that a growing vector leaves it where it is.
    struct Stream {
        Impl* owner = nullptr;
        std::uint32_t node = 0;
        pw_stream* stream = nullptr;
        spa_hook listener{};
        // Set by formatChosen and sent with each sighting, as the extent the position is measured
        // in.
        Size frame;
    };

    static const pw_stream_events streamEvents;
    static const pw_core_events coreEvents;

    ~Impl();
    void serve();
    void end(const std::string& why);
    void formatChosen(Stream& s, const spa_pod* format);
    void process(Stream& s);

    std::function<void(const CursorSighting&)> seen;
    std::function<void(const std::string&)> ended;
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    std::vector<std::unique_ptr<Stream>> streams;
    std::unique_ptr<QSocketNotifier> notifier;
    // Set by the first `end` and not cleared again; the loop is not run after that.
    bool over = false;
};

// PipeWire keeps a pointer to this table, hence static storage. Events left null are simply not
// delivered.
const pw_stream_events PipewireCursor::Impl::streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto* s = static_cast<Stream*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            s->owner->end("the screen cast's stream failed (" + std::string(error ? error : "no reason given") + ")");
    };
    events.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
        auto* s = static_cast<Stream*>(data);
        // Other parameters arrive here too, and a null format when the format is withdrawn;
        // neither changes what is known.
        if (id == SPA_PARAM_Format && param != nullptr) s->owner->formatChosen(*s, param);
    };
    events.process = [](void* data) {
        auto* s = static_cast<Stream*>(data);
        s->owner->process(*s);
    };
    return events;
}();

const pw_core_events PipewireCursor::Impl::coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = [](void* data, std::uint32_t id, int, int res, const char* message) {
        // Only an error on the core itself means that the connection is lost. A stream's own
        // failure comes through its state change.
        if (id != PW_ID_CORE) return;
        static_cast<Impl*>(data)->end("the screen cast's connection ended (" +
                                      std::string(message ? message : std::strerror(-res)) + ")");
    };
    return events;
}();

PipewireCursor::OpenResult PipewireCursor::open(int fd, std::span<const std::uint32_t> nodes,
                                                std::function<void(const CursorSighting&)> seen,
                                                std::function<void(const std::string&)> ended) {
    pw_init(nullptr, nullptr);
    auto impl = std::make_unique<Impl>();
    impl->seen = std::move(seen);
    impl->ended = std::move(ended);
    impl->loop = pw_loop_new(nullptr);
    if (impl->loop == nullptr) {
        ::close(fd);
        return {nullptr, "cannot make a PipeWire loop"};
    }
    // Entered once for good: the loop only ever runs on this thread.
    pw_loop_enter(impl->loop);
    impl->context = pw_context_new(impl->loop, nullptr, 0);
    if (impl->context == nullptr) {
        ::close(fd);
        return {nullptr, "cannot make a PipeWire context"};
    }
    // From here on PipeWire owns the descriptor and closes it, on failure as well, so the returns
    // below must not close it again.
    impl->core = pw_context_connect_fd(impl->context, fd, nullptr, 0);
    if (impl->core == nullptr)
        return {nullptr, "cannot connect to the screen cast's PipeWire (" + std::string(std::strerror(errno)) + ")"};
    pw_core_add_listener(impl->core, &impl->coreListener, &Impl::coreEvents, impl.get());

    for (const std::uint32_t node : nodes) {
        auto s = std::make_unique<Impl::Stream>();
        s->owner = impl.get();
        s->node = node;
        s->stream = pw_stream_new(impl->core, "velmora-cursor",
                                  pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                    PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        // A null stream is not added to the list, so the destructor can destroy the listed ones
        // without checking.
        if (s->stream == nullptr) return {nullptr, "cannot make a PipeWire stream"};
        pw_stream_add_listener(s->stream, &s->listener, &Impl::streamEvents, s.get());
        // Kept at once, so that a failure below still destroys it.
        Impl::Stream& kept = *impl->streams.emplace_back(std::move(s));
        std::uint8_t bytes[kParamBytes];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
        const spa_pod* params[] = {formatWanted(b)};
        // PipeWire copies the parameters, so the array may go at the end of this turn. Without the
        // real-time flag the process event comes from the loop on this thread, and the callbacks
        // need no locking.
        const int connected = pw_stream_connect(
            kept.stream, PW_DIRECTION_INPUT, node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        if (connected < 0)
            return {nullptr, "cannot connect to the screen cast's stream " + std::to_string(node) + " (" +
                                 std::strerror(-connected) + ")"};
    }
    // Started last: frames are only handled once all the streams are connected.
    impl->serve();
    return {std::unique_ptr<PipewireCursor>(new PipewireCursor(std::move(impl))), {}};
}

PipewireCursor::PipewireCursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PipewireCursor::~PipewireCursor() = default;

// Also cleans up after an `open` that failed halfway, hence the null checks. The notifier goes
// first because it watches the loop's descriptor, and listeners go before their objects so that
// teardown raises no event. The rest follows in the reverse order of making, as each object
// depends on the one made before it.
PipewireCursor::Impl::~Impl() {
    notifier.reset();
    for (auto& s : streams) {
        spa_hook_remove(&s->listener);
        pw_stream_destroy(s->stream);
    }
    if (core != nullptr) {
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
    }
    if (context != nullptr) pw_context_destroy(context);
    if (loop != nullptr) {
        pw_loop_leave(loop);
        pw_loop_destroy(loop);
    }
}

void PipewireCursor::Impl::serve() {
    // One descriptor stands for all of the loop's sources and turns readable when one of them is
    // ready.
    notifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(loop), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
        // A timeout of zero handles what is ready and returns, so Qt's event loop is not held up.
        if (!over) pw_loop_iterate(loop, 0);
    });
}

void PipewireCursor::Impl::end(const std::string& why) {
    // One broken connection can be reported by the core and by several streams; only the first
    // reason gets through.
    if (std::exchange(over, true)) return;
    // The loop's sources may still be busy in this very turn: stop being woken, and let
    // the owner decide what to drop.
    if (notifier) notifier->setEnabled(false);
    if (ended) ended(why);
}

void PipewireCursor::Impl::formatChosen(Stream& s, const spa_pod* format) {
    spa_video_info_raw info{};
    // A format that cannot be parsed leaves the earlier frame size and parameters in force.
    if (spa_format_video_raw_parse(format, &info) < 0) return;
    s.frame = {double(info.size.width), double(info.size.height)};
    std::uint8_t bytes[kParamBytes];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
    // Cursor metadata is attached only to buffers that were negotiated with it. Without the first
    // parameter `process` would find none.
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,  //
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64, 64), cursorMetaSize(1, 1), cursorMetaSize(1024, 1024)))),
        // Frames in shared memory: nothing here reads their pixels, and no GPU is needed.
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,  //
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
    };
    pw_stream_update_params(s.stream, params, 2);
}

// Each buffer taken out has to be queued again, or the stream runs out of them. With A, B and C
// waiting, A and B go back unread and C is looked at.
void PipewireCursor::Impl::process(Stream& s) {
    // Only the newest frame tells where the cursor is now.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(s.stream)) {
        if (newest != nullptr) pw_stream_queue_buffer(s.stream, newest);
        newest = next;
    }
    if (newest == nullptr) return;
    const auto* cursor = static_cast<const spa_meta_cursor*>(
        spa_buffer_find_meta_data(newest->buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    std::optional<CursorSighting> sighting;
    // Without metadata nothing is reported. Metadata with no valid cursor gives a sighting without
    // a position, which is different from silence: this stream does not show the cursor now.
    if (cursor != nullptr) {
        sighting = CursorSighting{s.node, std::nullopt, s.frame};
        if (spa_meta_cursor_is_valid(cursor)) sighting->at = Point{double(cursor->position.x), double(cursor->position.y)};
    }
    // The position has been copied by now, since `cursor` points into this buffer. Handing the
    // buffer back first means that none is held while the callback runs.
    pw_stream_queue_buffer(s.stream, newest);
    if (sighting && seen) seen(*sighting);
}

}  // namespace velmora::linux_platform

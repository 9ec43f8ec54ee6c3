#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry.hpp"
#include "platform/input_events.hpp"
#include "pointer/engine_listener.hpp"
#include "pointer/one_euro_filter.hpp"
#include "pointer/pointer_history.hpp"
#include "pointer/pointer_settings.hpp"
#include "pointer/sample_observer.hpp"
#include "state/phase.hpp"

namespace velmora {

// One aim sample as the watch sent it: angles in degrees, and its 16-bit millisecond
// stamp when it carried one.
struct AimSample {
    double aimLeft = 0;
    double aimUp = 0;
    std::optional<std::uint16_t> stamp;
};

// The pointer's motion and buttons: projection of the aim onto the main display, the
// two One Euro filters, the watch clock, the 240 Hz glide kept on the displays, the
// history of posted points and the buttons. Handed the time with every fact; posts
// through InputEvents and tells its listener what the link must know. Runs on one
// thread (the Receiver's queue), or wherever a test drives it.
class PointerEngine {
public:
    PointerEngine(InputEvents& input, EngineListener& listener);
    PointerEngine(const PointerEngine&) = delete;
    PointerEngine& operator=(const PointerEngine&) = delete;

    void adopt(const PointerSettings& settings);
    // The link's phase from now on: whether a sample starts the stream, whether silence
    // loses the watch, and whether buttons land on the glide's history. Becoming live
    // counts as the watch speaking, so a resume is not taken for a silence.
    void setPhase(Phase phase, double now);

    void sample(double now, const AimSample& aim);
    // The moment a button's stamp names, on the engine's clock; nothing without a
    // stamp or before a stamped aim sample.
    std::optional<double> eventTime(std::optional<std::uint16_t> stamp) const;
    // One frame on the 240 Hz grid, after framesSlept frames of the grid went by while
    // the ticks slept.
    void tick(double now, std::int64_t framesSlept = 0);
    // Whether a tick from now on could do more than count frames, until the next fact.
    bool needsTicks(double now) const;

    void click(double now, MouseButton button, std::optional<double> moment);
    void grab(double now, std::optional<double> moment);
    void releaseDrag(double now, std::optional<double> moment);
    // Pixels, positive scrolls up.
    void scroll(std::int32_t pixels) { input_.postScroll(pixels); }

    const PointerSettings& settings() const { return settings_; }
    std::optional<DisplayPoint> target() const { return target_; }
    DisplayPoint shown() const { return shown_; }
    bool dragging() const { return dragging_; }
    const OneEuroFilter& filterX() const { return filterX_; }
    const OneEuroFilter& filterY() const { return filterY_; }
    const PointerHistory& history() const { return history_; }

    // None by default.
    void setSampleObserver(SampleObserver* observer) { sampleObserver_ = observer; }

private:
    std::span<const DisplayRect> activeDisplays();
    DisplayRect nearestDisplay(DisplayPoint point);
    DisplayPoint pointerLocation(double now, std::optional<double> moment);
    void post(MouseEventType type, DisplayPoint at, MouseButton button);
    void postMoveOrDrag(DisplayPoint at);

    InputEvents& input_;
    EngineListener& listener_;
    PointerSettings settings_{};
    Phase phase_ = Phase::waiting;

    OneEuroFilter filterX_;
    OneEuroFilter filterY_;
    std::optional<DisplayPoint> target_;
    DisplayPoint shown_{};
    double lastSample_ = 0;
    double liveSince_ = 0;
    std::optional<std::uint16_t> lastWatchMs_;
    double watchClock_ = 0;
    std::optional<double> clockOffset_;
    double aimLeft_ = 0;
    double aimUp_ = 0;
    double lastStatus_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t samplesThisSecond_ = 0;
    std::int64_t rate_ = 0;
    DisplayRect mainDisplayOnly_{};
    PointerHistory history_;
    bool dragging_ = false;
    SampleObserver* sampleObserver_ = nullptr;
};

}  // namespace velmora

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "notch/animated_color.hpp"
#include "notch/notch_metrics.hpp"
#include "link/pairing_prompt.hpp"
#include "notch/notch_mode.hpp"
#include "notch/pairing_buttons.hpp"
#include "notch/spring.hpp"
#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/panel_window.hpp"
#include "state/live.hpp"

namespace velmora {

// The notch panel's content: the black body at the size of the current mode, the top
// row beside the camera (watch symbol, pin button while expanded, status dot), and below
// it a toast, a pairing question with its answers, or the watch card. Changes of Live are taken up one main-queue turn after
// they are made, at that clock reading, and animate along springs; drawing evaluates the
// springs at the clock's reading. Main thread only.
class NotchView final : public PanelContent {
public:
    static constexpr double kFlare = 6;              // points
    static constexpr double kCollapsedRadius = 10;   // points
    static constexpr double kOpenRadius = 22;        // points
    static constexpr double kInset = 14;             // points, left and right of the content
    static constexpr double kRowSpacing = 8;         // points, between the top row's items
    static constexpr double kPinSize = 22;           // points, square
    static constexpr double kBlinkScale = 1.6;
    static constexpr double kModeResponse = 0.38;    // s
    static constexpr double kPhaseResponse = 0.3;    // s
    static constexpr double kBlinkResponse = 0.25;   // s

    // needsDisplay asks the host for another draw; pairing takes the answers to pairing
    // questions, and without it the panel shows a question but offers no answers.
    NotchView(Live& live, NotchMetrics metrics, const Clock& clock, MainQueue& mainQueue,
              std::function<void()> needsDisplay, PairingPrompt* pairing = nullptr);
    NotchView(const NotchView&) = delete;
    NotchView& operator=(const NotchView&) = delete;

    void draw(Canvas& canvas, Size size) override;
    void click(Point at, Size size) override;

    // Whether the card shows, or is about to: from the moment the panel heads for
    // expanded until the card has faded out. Each change is told to cardShownChanged.
    bool cardShown() const { return cardShown_; }
    Signal<bool> cardShownChanged;

    // The pin button's frame in a view of this size, while there is one to click.
    std::optional<Rect> pinButtonFrame(Size size) const;
    // An answer's frame, while a question waits for it.
    std::optional<Rect> pairingButtonFrame(PairingButton button, Size size) const;

private:
    Rect bodyBox(Size size, double now) const;
    bool animating(double now) const;
    void changed();
    void takeUpChanges();
    void updateCardShown(double now);
    void drawTopRow(Canvas& canvas, const Rect& content, double now);
    void drawToastRow(Canvas& canvas, const Rect& content, const Rect& body, double opacity);
    void drawQuestion(Canvas& canvas, const Rect& content, Size size, double opacity);

    Live& live_;
    const NotchMetrics metrics_;
    const Clock& clock_;
    MainQueue& mainQueue_;
    std::function<void()> needsDisplay_;
    PairingPrompt* pairing_;

    // What the animations last headed for.
    NotchMode mode_;
    Phase phase_;
    std::int64_t clicks_;
    bool pinned_;
    // The toast row keeps its last toast while it fades out.
    std::optional<Toast> shownToast_;
    // The last question the panel asked, kept while it fades, and the last code it
    // showed in the toast row in place of a toast.
    std::optional<PairingQuestion> shownQuestion_;
    std::optional<PairingQuestion> shownCode_;

    Spring width_;
    Spring height_;
    Spring radius_;
    Spring pinOpacity_;
    Spring toastOpacity_;
    Spring questionOpacity_;
    Spring cardOpacity_;
    Spring dotScale_{1};
    AnimatedColor symbolColor_;
    AnimatedColor dotColor_;

    bool cardShown_;
    bool takeUpPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Subscription changes_;
};

}  // namespace velmora

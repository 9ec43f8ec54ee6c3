/*
 * Draws the notch panel and animates it from one state of Live to the next. A change in Live posts
 * one pass on the main queue; that pass compares Live with the copies kept here, sets springs
 * going where they differ and asks for a redraw. draw reads the springs at the current time and
 * asks for another frame until they rest. Clicks are tested against frames worked out by the same
 * helpers that place the buttons, and their effect reaches the picture by way of Live again.
 */
#include "notch/notch_view.hpp"

#include <algorithm>
#include <numbers>

#include "notch/hover_zone.hpp"
#include "notch/notch_shape.hpp"
#include "notch/palette.hpp"
#include "notch/status_dot.hpp"
#include "notch/toast_style.hpp"
#include "notch/watch_card.hpp"
#include "notch/watch_card_view.hpp"

namespace velmora {

namespace {

constexpr Font kWatchSymbolFont{12, FontWeight::medium};
constexpr Font kPinFont{11, FontWeight::medium};
constexpr Font kToastSymbolFont{14, FontWeight::medium};
constexpr Font kToastTextFont{13, FontWeight::medium};
constexpr double kToastSpacing = 8;        // points
constexpr double kToastBottomPadding = 4;  // points
constexpr double kCardInset = 10;          // points, top, left and right
constexpr double kWaitingGrey = 0.45;
constexpr double kUnpinnedGrey = 0.5;
constexpr double kPinAngle = std::numbers::pi / 4;  // clockwise
constexpr Font kCodeFont{11, FontWeight::medium};
constexpr double kCodeGrey = 0.7;
constexpr double kCodeSpacing = 4;  // points, between the question and its code

Color watchSymbolColor(Phase phase) {
    return phase == Phase::waiting ? palette::grey(kWaitingGrey) : palette::white;
}

double cornerRadius(NotchMode mode) {
    return mode == NotchMode::collapsed ? NotchView::kCollapsedRadius : NotchView::kOpenRadius;
}

double shown(bool visible) { return visible ? 1 : 0; }

// The question, when it is of the kind wanted: asking for an answer, or only showing a code.
std::optional<PairingQuestion> ofKind(const std::optional<PairingQuestion>& question, bool asks) {
    return question && question->asks == asks ? question : std::nullopt;
}

// Clamped, so a spring value outside 0 to 1 never reaches the canvas as an opacity.
double opacity(const Spring& spring, double now) { return std::clamp(spring.value(now), 0.0, 1.0); }

// Right of the camera notch, just left of the status dot, centred on the top row.
Rect pinFrame(const Rect& content, double rowHeight) {
    return {content.maxX() - kStatusDotSize - NotchView::kRowSpacing - NotchView::kPinSize,
            content.y + rowHeight / 2 - NotchView::kPinSize / 2, NotchView::kPinSize,
            NotchView::kPinSize};
}

}  // namespace

// The copies of Live's state are taken first, since the colours, the card flag and the springs
// below start from them. The shown question and the shown code are kept apart by kind, so at most
// one of them is set at the start.
NotchView::NotchView(Live& live, NotchMetrics metrics, const Clock& clock, MainQueue& mainQueue,
                     std::function<void()> needsDisplay, PairingPrompt* pairing)
    : live_(live),
      metrics_(metrics),
      clock_(clock),
      mainQueue_(mainQueue),
      needsDisplay_(std::move(needsDisplay)),
      pairing_(pairing),
      mode_(notchMode(live)),
      phase_(live.phase.get()),
      clicks_(live.clicks.get()),
      pinned_(live.pinned.get()),
      shownToast_(live.toast.get()),
      shownQuestion_(ofKind(live.pairing.get(), true)),
      shownCode_(ofKind(live.pairing.get(), false)),
      symbolColor_(watchSymbolColor(phase_)),
      dotColor_(phaseColor(phase_)),
      cardShown_(mode_ == NotchMode::expanded) {
    const Size body = bodySize(mode_, metrics_);
    // jump rather than animate: the panel opens already in the shape of its present mode.
    width_.jump(body.width);
    height_.jump(body.height);
    radius_.jump(cornerRadius(mode_));
    pinOpacity_.jump(shown(mode_ == NotchMode::expanded));
    toastOpacity_.jump(shown(mode_ == NotchMode::toast));
    questionOpacity_.jump(shown(mode_ == NotchMode::question));
    cardOpacity_.jump(shown(mode_ == NotchMode::expanded));
    changes_ = live_.objectWillChange.connect([this] { changed(); });
}

void NotchView::changed() {
    // Live announces a change before storing it: look once the main queue comes round.
    if (takeUpPending_) return;
    // One pass covers however many changes are announced before it runs, because it reads Live's
    // state afresh.
    takeUpPending_ = true;
    // The posted work can run after the view is gone, so it holds only a weak pointer and checks
    // that before touching any member.
    mainQueue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) takeUpChanges();
    });
}

void NotchView::takeUpChanges() {
    // Cleared before Live is read, so that a change announced during this pass posts a further one
    // instead of being lost.
    takeUpPending_ = false;
    const double now = clock_.now();
    // Whatever the card alone shows (the aim, the rate, the pointer, the watch) changes
    // nothing drawn while the card is hidden, which is most of a streaming session.
    bool seen = !cardOpacity_.atRest(now) || opacity(cardOpacity_, now) > 0;
    // A toast that has gone leaves shownToast_ as it was, so the row still has its text while it
    // fades out.
    if (const auto& toast = live_.toast.get(); toast && toast != shownToast_) {
        shownToast_ = toast;
        seen = true;
    }
    // A question or code that goes keeps showing while it fades.
    if (const auto& question = live_.pairing.get()) {
        // Each kind has its own slot: a code that follows a question does not overwrite the
        // question still fading.
        auto& shownOfKind = question->asks ? shownQuestion_ : shownCode_;
        if (question != shownOfKind) {
            shownOfKind = question;
            seen = true;
        }
    }
    // The springs get new targets only when the mode differs, so other changes in Live do not
    // restart a transition under way. The three rows fade against each other: the one that belongs
    // to the new mode heads for 1, the others for 0.
    if (const NotchMode mode = notchMode(live_); mode != mode_) {
        mode_ = mode;
        const Size body = bodySize(mode, metrics_);
        width_.animate(body.width, kModeResponse, now);
        height_.animate(body.height, kModeResponse, now);
        radius_.animate(cornerRadius(mode), kModeResponse, now);
        pinOpacity_.animate(shown(mode == NotchMode::expanded), kModeResponse, now);
        toastOpacity_.animate(shown(mode == NotchMode::toast), kModeResponse, now);
        questionOpacity_.animate(shown(mode == NotchMode::question), kModeResponse, now);
        cardOpacity_.animate(shown(mode == NotchMode::expanded), kModeResponse, now);
        seen = true;
    }
    if (const Phase phase = live_.phase.get(); phase != phase_) {
        phase_ = phase;
        symbolColor_.animate(watchSymbolColor(phase), kPhaseResponse, now);
        dotColor_.animate(phaseColor(phase), kPhaseResponse, now);
        seen = true;
    }
    // Clicks are compared as a count, so several that arrive before one pass give a single blink.
    if (const std::int64_t clicks = live_.clicks.get(); clicks != clicks_) {
        clicks_ = clicks;
        // The dot takes the blink size at once and then springs back to its normal scale of 1.
        dotScale_.jump(kBlinkScale);
        dotScale_.animate(1, kBlinkResponse, now);
        seen = true;
    }
    // While the pointer hovers, pinning leaves the mode expanded and moves no spring, yet the pin
    // symbol changes, so a redraw has to be asked for here.
    if (const bool pinned = live_.pinned.get(); pinned != pinned_) {
        pinned_ = pinned;
        seen = true;
    }
    updateCardShown(now);
    if (seen) needsDisplay_();
}

// The card counts as shown from the moment the mode expands, before its opacity has risen, until
// the fade-out reaches 0. Listeners hear of it only when that answer flips, and the flag is stored
// before they are told.
void NotchView::updateCardShown(double now) {
    const bool shown = mode_ == NotchMode::expanded || opacity(cardOpacity_, now) > 0;
    if (shown == cardShown_) return;
    cardShown_ = shown;
    cardShownChanged.notify(shown);
}

// The box is centred across the view and hangs from its top edge: in a view 700 wide, a body 300
// wide starts at x 200.
Rect NotchView::bodyBox(Size size, double now) const {
    const double width = width_.value(now);
    return {(size.width - width) / 2, 0, width, height_.value(now)};
}

// The blink's scale and both colours count too, since any of them alone needs further frames.
bool NotchView::animating(double now) const {
    for (const Spring* spring : {&width_, &height_, &radius_, &pinOpacity_, &toastOpacity_, &questionOpacity_,
                                 &cardOpacity_, &dotScale_}) {
        if (!spring->atRest(now)) return true;
    }
    return !symbolColor_.atRest(now) || !dotColor_.atRest(now);
}

// The black body goes down first and the rows over it. All of them use one reading of the clock,
// so that outline, colours and opacities in a frame belong to the same moment.
void NotchView::draw(Canvas& canvas, Size size) {
    const double now = clock_.now();
    const Rect body = bodyBox(size, now);
    canvas.fill(NotchShape{radius_.value(now), kFlare}.path(body), palette::black);

    const Rect content{body.x + kInset, body.y, body.width - 2 * kInset, body.height};
    drawTopRow(canvas, content, now);
    if (const double o = opacity(toastOpacity_, now); o > 0 && (shownToast_ || shownCode_)) {
        drawToastRow(canvas, content, body, o);
    }
    if (const double o = opacity(questionOpacity_, now); o > 0 && shownQuestion_) {
        drawQuestion(canvas, content, size, o);
    }
    if (const double o = opacity(cardOpacity_, now); o > 0) {
        WatchCard card = watchCard(live_);
        // The card's dot takes the colour being blended here, so it matches the dot in the top row
        // during a phase change.
        card.dot = dotColor_.value(now);
        // The card starts below the notch row: with a notch 32 high its top is at 42, and it gets
        // the height left down to the body's present lower edge.
        const double top = body.y + metrics_.height + kCardInset;
        canvas.save();
        canvas.applyOpacity(o);
        drawWatchCard(canvas, card,
                      {content.x + kCardInset, top, content.width - 2 * kCardInset, body.maxY() - top});
        canvas.restore();
    }
    // The card's fade-out ends in a frame.
    updateCardShown(now);
    // This keeps the animation running: each frame asks for the next, and the requests end once
    // every spring and colour is at rest.
    if (animating(now)) needsDisplay_();
}

void NotchView::drawTopRow(Canvas& canvas, const Rect& content, double now) {
    const double mid = content.y + metrics_.height / 2;
    const Size watch = canvas.measureSymbol("applewatch", kWatchSymbolFont);
    canvas.drawSymbol("applewatch", {content.x, mid - watch.height / 2}, kWatchSymbolFont,
                      symbolColor_.value(now));

    if (const double o = opacity(pinOpacity_, now); o > 0) {
        const bool pinned = live_.pinned.get();
        const char* symbol = pinned ? "pin.fill" : "pin";
        const Point centre = pinFrame(content, metrics_.height).centre();
        const Size size = canvas.measureSymbol(symbol, kPinFont);
        canvas.save();
        canvas.applyOpacity(o);
        // The turn is about the symbol's own centre, so the pin tilts in place. save and restore
        // keep the turn and the opacity away from the status dot drawn next.
        canvas.rotate(kPinAngle, centre);
        canvas.drawSymbol(symbol, {centre.x - size.width / 2, centre.y - size.height / 2}, kPinFont,
                          pinned ? palette::white : palette::grey(kUnpinnedGrey));
        canvas.restore();
    }

    drawStatusDot(canvas, {content.maxX() - kStatusDotSize / 2, mid}, dotColor_.value(now),
                  dotScale_.value(now));
}

void NotchView::drawToastRow(Canvas& canvas, const Rect& content, const Rect& body, double o) {
    // The code to type, while the pairing lasts; then the toast that tells what came of it.
    const bool showsCode = ofKind(live_.pairing.get(), false) || !shownToast_;
    // A named local, because the style is built from its c_str() and the characters must last
    // until the text is drawn.
    const std::string code = shownCode_ ? questionLine(*shownCode_) : std::string();
    const ToastStyle style = showsCode ? ToastStyle{"applewatch", code.c_str(), palette::white}
                                       : toastStyle(*shownToast_);
    const Size symbol = canvas.measureSymbol(style.symbol, kToastSymbolFont);
    const Size text = canvas.measureText(style.text, kToastTextFont);
    const double top = body.y + metrics_.height;
    // Centres the row between the notch and the body's lower edge, less the padding: notch 32 and
    // body 74 high give 32 + (42 - 4) / 2 = 51.
    const double mid = top + (body.maxY() - top - kToastBottomPadding) / 2;
    // Symbol, gap and text are centred as one group: widths of 14, 8 and 100 in a content 322 wide
    // start 100 in.
    const double x = content.x + (content.width - (symbol.width + kToastSpacing + text.width)) / 2;
    canvas.save();
    canvas.applyOpacity(o);
    canvas.drawSymbol(style.symbol, {x, mid - symbol.height / 2}, kToastSymbolFont, style.symbolColor);
    canvas.drawText(style.text, {x + symbol.width + kToastSpacing, mid - text.height / 2}, kToastTextFont,
                    palette::white);
    canvas.restore();
}

void NotchView::drawQuestion(Canvas& canvas, const Rect& content, Size size, double o) {
    // The number to compare sits under the question, where the answers cannot be read
    // without it.
    const std::string question = questionLine(*shownQuestion_);
    const std::optional<std::string> code = codeLine(*shownQuestion_);
    const Size symbol = canvas.measureSymbol("applewatch", kToastSymbolFont);
    // What the symbol and the gap leave of the row is the most the question may take.
    const double maxText = content.width - symbol.width - kToastSpacing;
    const Size text = canvas.measureText(question, kToastTextFont);
    const Size codeSize = code ? canvas.measureText(*code, kCodeFont) : Size{};
    const double linesHeight = text.height + (code ? kCodeSpacing + codeSize.height : 0);
    // The question, with its code if there is one, is centred as a block in the height kept for
    // the lines. Without a code the question alone moves to the middle.
    const double top = metrics_.height + (kPairingLinesHeight - linesHeight) / 2;
    // Text wider than its limit counts only as wide as the limit, or the group would start left of
    // the content.
    const double textWidth = std::min(text.width, maxText);
    const double x = content.x + (content.width - (symbol.width + kToastSpacing + textWidth)) / 2;
    canvas.save();
    canvas.applyOpacity(o);
    canvas.drawSymbol("applewatch", {x, top + text.height / 2 - symbol.height / 2}, kToastSymbolFont,
                      palette::white);
    canvas.drawText(question, {x + symbol.width + kToastSpacing, top}, kToastTextFont, palette::white, maxText);
    if (code) {
        const double codeWidth = std::min(codeSize.width, content.width);
        canvas.drawText(*code, {content.x + (content.width - codeWidth) / 2, top + text.height + kCodeSpacing},
                        kCodeFont, palette::grey(kCodeGrey), content.width);
    }
    if (pairing_) {
        // The buttons are placed from the view's width and the notch height, not from the animated
        // body, so they stay put while the body springs to size. pairingButtonFrame uses the same
        // call, which keeps the click targets on the drawn buttons.
        for (const PairingButton button : {PairingButton::dontPair, PairingButton::pair})
            drawPairingButton(canvas, button, ::velmora::pairingButtonFrame(button, size.width, metrics_.height));
    }
    canvas.restore();
}

// The frame follows the body's springs: during the opening it moves with the pin as drawn. It
// exists as soon as the mode is expanded and goes as soon as the mode changes, even if the pin is
// still fading.
std::optional<Rect> NotchView::pinButtonFrame(Size size) const {
    if (mode_ != NotchMode::expanded) return std::nullopt;
    const Rect body = bodyBox(size, clock_.now());
    return pinFrame({body.x + kInset, body.y, body.width - 2 * kInset, body.height}, metrics_.height);
}

std::optional<Rect> NotchView::pairingButtonFrame(PairingButton button, Size size) const {
    // Live, not the mode last taken up: an answered question takes no second answer.
    const auto& question = live_.pairing.get();
    // The mode is needed as well: a question already in Live but not yet taken up by the view has
    // no buttons on the panel to press.
    if (!pairing_ || !question || !question->asks || mode_ != NotchMode::question) return std::nullopt;
    return ::velmora::pairingButtonFrame(button, size.width, metrics_.height);
}

// A click outside the buttons on offer does nothing. Pinning only writes to Live; the picture
// follows through changed.
void NotchView::click(Point at, Size size) {
    const std::optional<Rect> pin = pinButtonFrame(size);
    if (pin && zoneContains(*pin, at)) live_.pinned = !live_.pinned.get();
    for (const PairingButton button : {PairingButton::dontPair, PairingButton::pair}) {
        // Asked afresh for each button, so if the first answer ends the question in Live, the
        // second button no longer has a frame. A frame also implies that pairing_ is set, which
        // the call below relies on.
        const std::optional<Rect> frame = pairingButtonFrame(button, size);
        if (frame && zoneContains(*frame, at)) pairing_->answer(button == PairingButton::pair);
    }
}

}  // namespace velmora

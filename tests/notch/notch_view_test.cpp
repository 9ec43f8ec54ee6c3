/*
 * Draws the panel onto a simulated canvas and reads back the fills, symbols and texts to check
 * what each mode shows, how changes animate and which clicks the buttons take. Tests change Live
 * or the mouse, let the simulated clock run and then render; settleNow makes the view notice a
 * change at the current instant, which is when its springs start. The pairing tests go through the
 * simulated agent and the prompt, so a click ends as an answer on the agent. Points are in the 700
 * by 260 view with y down, centred on x 350. Drawing order matters to the helpers: the body is the
 * first fill and the status dot the second.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "notch/notch_shape.hpp"
#include "notch/palette.hpp"
#include "notch/toast_style.hpp"
#include "notch_fixture.hpp"

namespace velmora::test {
namespace {

constexpr double kPi = std::numbers::pi;

// The critically damped motion from `from` to `to`, t seconds after it began at rest.
double spring(double from, double to, double response, double t) {
    // With a response of 0.38, w is about 16.5. After 0.1 s about 0.51 of the distance is left, so
    // a width going from 268 to 460 has reached about 362.5.
    const double w = 2 * kPi / response;
    return to + (from - to) * (1 + w * t) * std::exp(-w * t);
}

// The last symbol of that name drawn (the top row draws first).
std::optional<sim::SymbolOp> findSymbol(const sim::SimCanvas& canvas, std::string_view name) {
    std::optional<sim::SymbolOp> found;
    // Runs to the end instead of stopping at the first match. While the connected toast shows,
    // "applewatch" is drawn in the top row and again in the toast row, and the toast row's is the
    // one wanted.
    for (const auto& symbol : canvas.symbols())
        if (symbol.name == name) found = symbol;
    return found;
}

// Matches the whole string, so a title inside a longer line does not count. An empty result is how
// tests tell that a text has gone, including once it has faded out.
std::optional<sim::TextOp> findText(const sim::SimCanvas& canvas, std::string_view text) {
    for (const auto& op : canvas.texts())
        if (op.text == text) return op;
    return std::nullopt;
}

// The view fills the 700 × 260 panel; a 200 × 32 notch.
class NotchViewTest : public NotchFixture {
protected:
    // Needs a canvas with at least one fill, since front() on an empty list is undefined.
    Rect bodyOf(const sim::SimCanvas& canvas) const { return sim::SimCanvas::bounds(canvas.fills().front()); }
    // The top row's status dot is the fill right after the body's.
    const sim::FillOp statusDot(const sim::SimCanvas& canvas) const { return canvas.fills().at(1); }
};

// The 268-wide body starts at 350 - 134 = 216.
TEST_F(NotchViewTest, CollapsedShowsOnlyTheBandWithTheWatchSymbolAndTheDot) {
    const sim::SimCanvas canvas = render();
    const std::vector<sim::FillOp> fills = canvas.fills();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].color, palette::black);
    EXPECT_EQ(fills[0].path, (NotchShape{10, 6}.path({216, 0, 268, 32})));

    const std::vector<sim::SymbolOp> symbols = canvas.symbols();
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].name, "applewatch");
    EXPECT_EQ(symbols[0].font, (Font{12, FontWeight::medium}));
    // 14 in from the body's left edge, centred on the 32-high row.
    EXPECT_EQ(symbols[0].topLeft, (Point{230, 10}));
    EXPECT_EQ(symbols[0].color, palette::grey(0.45));

    // The dot mirrors the symbol: it ends 14 in from the body's right edge, 484 - 14 - 6 = 464,
    // and is centred in the row, (32 - 6) / 2 = 13.
    EXPECT_EQ(sim::SimCanvas::bounds(fills[1]), (Rect{464, 13, 6, 6}));
    EXPECT_EQ(fills[1].color, palette::grey(0.4));
    EXPECT_TRUE(canvas.texts().empty());
}

// The same 14-point margins on a smaller body from 316 to 384: the symbol is at 316 + 14 = 330 and
// the dot at 384 - 14 - 6 = 364. Both are centred in a row 24 high.
TEST_F(NotchViewTest, WithoutANotchTheBandIs68By24) {
    platform.screens.clear();
    platform.screens.add({0, 0, 1440, 900});
    const sim::SimCanvas canvas = render();
    EXPECT_EQ(bodyOf(canvas), (Rect{316, 0, 68, 24}));
    EXPECT_EQ(canvas.symbols().at(0).topLeft, (Point{330, 6}));
    EXPECT_EQ(sim::SimCanvas::bounds(statusDot(canvas)), (Rect{364, 9, 6, 6}));
}

TEST_F(NotchViewTest, ExpandedShowsThePinButtonAndTheCard) {
    // Set before the controller exists, so the view starts out expanded and needs no time to
    // animate. No time passes before the drawing either, so no hover check runs to take it back.
    live.hovered = true;
    const sim::SimCanvas canvas = render();
    EXPECT_EQ(canvas.fills()[0].path, (NotchShape{22, 6}.path({120, 0, 460, 196})));

    const std::optional<sim::SymbolOp> pin = findSymbol(canvas, "pin");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->color, palette::grey(0.5));
    EXPECT_EQ(pin->font, (Font{11, FontWeight::medium}));
    // Centred in its 22 × 22 frame left of the dot, turned 45 degrees clockwise about it.
    EXPECT_EQ(notch().view().pinButtonFrame(NotchController::kPanelSize), (Rect{530, 5, 22, 22}));
    EXPECT_EQ(pin->topLeft, (Point{535.5, 10.5}));
    EXPECT_NEAR(pin->transform.rotation(), kPi / 4, 1e-12);
    // The frame's centre must map to itself; a rotation about any other point would have the right
    // angle but shift the pin.
    const Point centre = pin->transform.apply({541, 16});
    EXPECT_NEAR(centre.x, 541, 1e-12);
    EXPECT_NEAR(centre.y, 16, 1e-12);

    EXPECT_TRUE(findText(canvas, "Apple Watch"));
    EXPECT_TRUE(findSymbol(canvas, "battery.0percent"));
}

TEST_F(NotchViewTest, PinnedShowsAWhiteFilledPinAndOneClickUnpins) {
    live.pinned = true;
    // A pin alone keeps the panel open but lets clicks through, so the pointer has to be over the
    // body before the click below can land.
    platform.mouse.set({kCentreX, kTop - 10});
    tick();
    const std::optional<sim::SymbolOp> pin = findSymbol(render(), "pin.fill");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->color, palette::white);

    ASSERT_TRUE(platform.panel.click({541, 16}));
    EXPECT_FALSE(live.pinned.get());
    // The mouse is still over the panel, so after unpinning the body stays expanded and the
    // outlined pin is there to be found.
    EXPECT_EQ(findSymbol(render(), "pin")->color, palette::grey(0.5));
}

// One row of the table of toasts, used both for the style lookup and for what ends up on the
// canvas.
struct ToastCase {
    Toast toast;
    const char* symbol;
    const char* text;
    Color symbolColor;
};

class ToastRowTest : public NotchViewTest, public ::testing::WithParamInterface<ToastCase> {};

TEST_P(ToastRowTest, GrowsTheBodyAndShowsTheToastsSymbolAndText) {
    const ToastCase& c = GetParam();
    EXPECT_STREQ(toastStyle(c.toast).symbol, c.symbol);
    EXPECT_STREQ(toastStyle(c.toast).text, c.text);
    live.showToast(c.toast);
    // Starts the growth at the moment of the toast, so the second that follows is enough for the
    // body to come to rest while the toast still shows.
    settleNow();
    wait(1);
    const sim::SimCanvas canvas = render();
    EXPECT_EQ(bodyOf(canvas), (Rect{165, 0, 370, 74}));
    const std::optional<sim::SymbolOp> symbol = findSymbol(canvas, c.symbol);
    const std::optional<sim::TextOp> text = findText(canvas, c.text);
    ASSERT_TRUE(symbol);
    ASSERT_TRUE(text);
    EXPECT_EQ(symbol->color, c.symbolColor);
    EXPECT_EQ(symbol->font, (Font{14, FontWeight::medium}));
    EXPECT_EQ(text->color, palette::white);
    EXPECT_EQ(text->font, (Font{13, FontWeight::medium}));
    EXPECT_EQ(text->opacity, 1);
    // Centred in the 42 points below the top row, less 4 at the bottom: on y = 51.
    EXPECT_DOUBLE_EQ(symbol->topLeft.y + 7, 51);
    EXPECT_DOUBLE_EQ(text->topLeft.y + text->size.height / 2, 51);
    // Centred across the body: symbol, 8, text.
    const double rowWidth = 14 + 8 + text->size.width;
    // The row is centred on x 350 as a whole, so a longer text moves the symbol further left; the
    // text starts 14 + 8 = 22 after it.
    EXPECT_DOUBLE_EQ(symbol->topLeft.x, 350 - rowWidth / 2);
    EXPECT_DOUBLE_EQ(text->topLeft.x, symbol->topLeft.x + 22);

    // 1.8 s after it was shown the toast clears and the body shrinks back.
    wait(0.8);
    EXPECT_EQ(notch().mode(), NotchMode::collapsed);
    // The toast has cleared but the body is still shrinking; this gives the spring time to reach
    // its exact resting size.
    wait(1);
    const sim::SimCanvas after = render();
    EXPECT_EQ(bodyOf(after), (Rect{216, 0, 268, 32}));
    EXPECT_FALSE(findText(after, c.text));
}

INSTANTIATE_TEST_SUITE_P(Table, ToastRowTest,
                         ::testing::Values(ToastCase{Toast::connected, "applewatch", "Connected", palette::white},
                                           ToastCase{Toast::lost, "applewatch.slash", "Disconnected", palette::orange},
                                           ToastCase{Toast::centered, "scope", "Centered", palette::white},
                                           ToastCase{Toast::paused, "pause.fill", "Paused", palette::orange},
                                           ToastCase{Toast::resumed, "play.fill", "Resumed", palette::white},
                                           ToastCase{Toast::notPaired, "applewatch.slash", "Not Paired",
                                                     palette::orange}));

// A question has no time limit of the toast's kind, so it outlasts kToastDuration. The toast shown
// at the moment the question ends takes the row over from it.
TEST_F(NotchViewTest, APairingQuestionHoldsTheToastRowUntilAnsweredThenTheToastTellsWhatCameOfIt) {
    live.pairing = PairingQuestion{1, "Ada's Watch", std::nullopt, true};
    settleNow();
    // Longer than any toast lasts: the question stays until it is answered.
    wait(Live::kToastDuration + 1);
    EXPECT_EQ(notch().mode(), NotchMode::question);
    EXPECT_TRUE(findText(render(), "Pair with Ada's Watch?"));
    live.pairing = std::nullopt;
    live.showToast(Toast::notPaired);
    // Once the question has faded, well within the toast's time.
    wait(1);
    const sim::SimCanvas told = render();
    EXPECT_FALSE(findText(told, "Pair with Ada's Watch?"));
    EXPECT_TRUE(findText(told, "Not Paired"));
    // More than what is left of the toast, so the panel is back to the band.
    wait(Live::kToastDuration);
    EXPECT_EQ(notch().mode(), NotchMode::collapsed);
}

// A pairing request as the system makes it, through the sim agent and the prompt.
class PairingPanelTest : public NotchViewTest {
protected:
    // The view's points of the pin (expanded), Pair and Don't Pair on a 200 × 32 notch.
    static constexpr Point kPin{541, 16};
    // The centres of the answer buttons: 356 + 104 / 2 = 408 for Pair and 240 + 104 / 2 = 292 for
    // Don't Pair, both at 80 + 26 / 2 = 93.
    static constexpr Point kPair{408, 93};
    static constexpr Point kDontPair{292, 93};

    void request(std::optional<std::uint32_t> passkey = std::nullopt) {
        // Builds the controller and its prompt first, so that the prompt is in place when the
        // agent makes the request.
        notch();
        // The agent is driven from the serial queue, the same queue the prompt was given;
        // settleNow then runs the posted work without moving the clock.
        platform.serialQueue.post([this, passkey] { platform.pairingAgent.request("Ada's Watch", passkey); });
        settleNow();
    }
    // The pointer over a point of the view (which fills the 700-wide panel at x 406),
    // and the hover check run on it.
    void pointAt(Point view) {
        // The view's y runs down from the screen's top edge and the mouse's runs up, hence kTop -
        // y.
        platform.mouse.set({406 + view.x, kTop - view.y});
        tick();
    }
    // Moves the pointer and runs the hover check before clicking, because that check decides
    // whether the panel takes clicks at this point. The result says whether the panel took the
    // click, not whether a button was hit. Work set off by the click has run by the time it
    // returns.
    bool clickAt(Point view) {
        pointAt(view);
        const bool taken = platform.panel.click(view);
        settleNow();
        return taken;
    }
    // Request ids with the answers given to them, in the order the agent received them.
    const std::vector<std::pair<std::uint64_t, PairingAnswer>>& answers() const {
        return platform.pairingAgent.answers();
    }
};

// The hovered states need the pointer to be moved as well. In askingUnanswerable a question is in
// Live but no prompt is attached to answer it.
enum class PanelState { collapsed, toast, hovered, pinned, asking, askingHovered, askingPinned, showingCode, askingUnanswerable };

struct PanelClickCase {
    const char* name;
    PanelState state;
    Point at;
    bool taken;                            // the panel takes the click rather than let it through
    bool pinnedAfter;
    std::optional<PairingAnswer> answer;  // what the agent is told
};

class PanelClickTest : public PairingPanelTest, public ::testing::WithParamInterface<PanelClickCase> {};

TEST_P(PanelClickTest, OnlyTheButtonsShownInTheStateTakeTheClick) {
    const PanelClickCase& c = GetParam();
    // Read once when the controller is built, so it has to be set before the first notch().
    answersPairing = c.state != PanelState::askingUnanswerable;
    notch();
    const bool pinned = c.state == PanelState::pinned || c.state == PanelState::askingPinned;
    live.pinned = pinned;
    switch (c.state) {
        case PanelState::toast: live.showToast(Toast::lost); break;
        case PanelState::asking:
        case PanelState::askingHovered:
        case PanelState::askingPinned: request(); break;
        case PanelState::showingCode:
            platform.serialQueue.post([this] { platform.pairingAgent.showCode("Ada's Watch", "123456"); });
            break;
        // Written straight into Live, since without a prompt a request to the agent would not put
        // a question there.
        case PanelState::askingUnanswerable: live.pairing = PairingQuestion{7, "Ada's Watch", std::nullopt, true}; break;
        default: break;
    }
    settleNow();
    // Hovering starts on the band and moves on to the point.
    if (c.state == PanelState::hovered || c.state == PanelState::askingHovered) pointAt({350, 10});
    waitForRest();

    // Three results are checked separately: whether the panel took the click, whether the pin
    // changed and whether the agent got an answer. A click can be taken and change nothing.
    EXPECT_EQ(clickAt(c.at), c.taken);
    EXPECT_EQ(live.pinned.get(), c.pinnedAfter);
    if (c.answer) {
        // The agent's first request has id 1, and an answer also clears the question from Live.
        EXPECT_EQ(answers(), (std::vector<std::pair<std::uint64_t, PairingAnswer>>{{1, *c.answer}}));
        EXPECT_FALSE(live.pairing.get());
    } else {
        EXPECT_TRUE(answers().empty());
    }
}

// The question's body ends at x 535, so the pin's place at 541 is outside it even when pinned, and
// the click goes through. The gap between the answers runs from 344 to 356 and belongs to the
// panel but to no button. While hovered without a question, Pair's place is part of the card, so
// that click is taken without effect.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelClickTest,
    ::testing::Values(
        PanelClickCase{"CollapsedLetsThePinsPlaceThrough", PanelState::collapsed, {541, 16}, false, false, std::nullopt},
        PanelClickCase{"CollapsedLetsPairsPlaceThrough", PanelState::collapsed, {408, 93}, false, false, std::nullopt},
        PanelClickCase{"AToastLetsPairsPlaceThrough", PanelState::toast, {408, 93}, false, false, std::nullopt},
        PanelClickCase{"HoveredThePinPins", PanelState::hovered, {541, 16}, true, true, std::nullopt},
        PanelClickCase{"HoveredPairsPlaceIsTheCard", PanelState::hovered, {408, 93}, true, false, std::nullopt},
        PanelClickCase{"PinnedThePinUnpins", PanelState::pinned, {541, 16}, true, false, std::nullopt},
        PanelClickCase{"AskingPairPairs", PanelState::asking, {408, 93}, true, false, PairingAnswer::pair},
        PanelClickCase{"AskingDontPairRefuses", PanelState::asking, {292, 93}, true, false, PairingAnswer::refuse},
        PanelClickCase{"AskingTheGapBetweenAnswersDoesNothing", PanelState::asking, {350, 93}, true, false, std::nullopt},
        PanelClickCase{"AskingThePinsPlaceIsOutsideTheQuestion", PanelState::asking, {541, 16}, false, false, std::nullopt},
        PanelClickCase{"AskingWhileHoveredPairPairs", PanelState::askingHovered, {408, 93}, true, false, PairingAnswer::pair},
        PanelClickCase{"AskingWhilePinnedThePinIsHidden", PanelState::askingPinned, {541, 16}, false, true, std::nullopt},
        PanelClickCase{"AskingWhilePinnedDontPairRefuses", PanelState::askingPinned, {292, 93}, true, true, PairingAnswer::refuse},
        PanelClickCase{"AShownCodeOffersNoAnswers", PanelState::showingCode, {408, 93}, false, false, std::nullopt},
        PanelClickCase{"WithNobodyToAnswerThereAreNoButtons", PanelState::askingUnanswerable, {408, 93}, true, false, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PairingPanelTest, AQuestionShowsItsLinesAndBothAnswersInABodyOfItsOwn) {
    // The code 42 is shown padded to six digits, so it can be compared with the watch digit by
    // digit.
    request(42);
    waitForRest();
    EXPECT_EQ(notch().mode(), NotchMode::question);
    const sim::SimCanvas canvas = render();
    const std::vector<sim::FillOp> fills = canvas.fills();
    // As wide as a toast's body but 116 high, which leaves 10 points below the buttons that end at
    // 106.
    EXPECT_EQ(bodyOf(canvas), (Rect{165, 0, 370, 116}));
    EXPECT_TRUE(findText(canvas, "Pair with Ada's Watch?"));
    // The number to compare sits under the question, not only in the menu.
    EXPECT_TRUE(findText(canvas, "Pair only if Ada's Watch shows 000042"));
    // The two buttons are 104 wide with 12 between them, from 240 to 460, and so centred on 350.
    // The last two members are the fill and the title's colour.
    for (const auto& [title, frame, fill, ink] :
         {std::tuple{"Pair", Rect{356, 80, 104, 26}, palette::white, palette::black},
          std::tuple{"Don't Pair", Rect{240, 80, 104, 26}, palette::grey(0.22), palette::white}}) {
        SCOPED_TRACE(title);
        const std::optional<sim::TextOp> text = findText(canvas, title);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->color, ink);
        const Point centre{text->topLeft.x + text->size.width / 2, text->topLeft.y + text->size.height / 2};
        EXPECT_EQ(centre, frame.centre());
        // Found by its bounds alone, so the button's corner shape does not matter here.
        const auto button = std::find_if(fills.begin(), fills.end(),
                                         [&](const sim::FillOp& f) { return sim::SimCanvas::bounds(f) == frame; });
        ASSERT_NE(button, fills.end());
        EXPECT_EQ(button->color, fill);
        // The frame used for clicks must be the one drawn, or clicks would land beside the visible
        // button.
        EXPECT_EQ(notch().view().pairingButtonFrame(title == std::string("Pair") ? PairingButton::pair
                                                                                 : PairingButton::dontPair,
                                                    NotchController::kPanelSize),
                  frame);
    }
}

// The ways a question can end: either answer, the system withdrawing the request, or the time to
// answer running out.
enum class Ending { pair, dontPair, cancelled, timedOut };

struct EndingCase {
    const char* name;
    Ending ending;
    // Everything the agent has been told by the end. A cancelled request is told nothing, while
    // one that ran out of time is told noAnswer.
    std::vector<PairingAnswer> answers;
    std::optional<const char*> toast;  // the toast text that follows
};

class QuestionEndingTest : public PairingPanelTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(QuestionEndingTest, TheAnswersGoTheMomentTheQuestionEndsAndFadeOut) {
    const EndingCase& c = GetParam();
    request();
    // Taken before the wait below, since the time to answer counts from the request and not from
    // when the panel came to rest.
    const double askedAt = now();
    waitForRest();
    ASSERT_TRUE(findText(render(), "Don't Pair"));
    switch (c.ending) {
        case Ending::pair: ASSERT_TRUE(clickAt(kPair)); break;
        case Ending::dontPair: ASSERT_TRUE(clickAt(kDontPair)); break;
        case Ending::cancelled:
            platform.serialQueue.post([this] { platform.pairingAgent.cancel(); });
            settleNow();
            break;
        case Ending::timedOut: at(askedAt + kPairingAnswerTime); break;
    }
    // Asked at once, before any fading: the buttons lose their frames when the question ends,
    // although their picture may still be fading out.
    for (const PairingButton button : {PairingButton::pair, PairingButton::dontPair})
        EXPECT_FALSE(notch().view().pairingButtonFrame(button, NotchController::kPanelSize));
    std::vector<PairingAnswer> given;
    for (const auto& [id, answer] : answers()) given.push_back(answer);
    EXPECT_EQ(given, c.answers);
    // A second click where Pair was answers nothing more.
    clickAt(kPair);
    EXPECT_EQ(answers().size(), c.answers.size());

    // Away from the panel, once the question has faded and while the toast lasts.
    platform.mouse.set({0, 0});
    // Shorter than the toast's 1.8 s but long enough for the question's texts to disappear from
    // the canvas.
    wait(1);
    const sim::SimCanvas after = render();
    EXPECT_NE(notch().mode(), NotchMode::question);
    EXPECT_FALSE(findText(after, "Don't Pair"));
    EXPECT_FALSE(findText(after, "Pair with Ada's Watch?"));
    // A row without a toast makes no claim about which text follows.
    if (c.toast) {
        EXPECT_TRUE(findText(after, *c.toast));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuestionEndingTest,
    ::testing::Values(EndingCase{"Pair", Ending::pair, {PairingAnswer::pair}, std::nullopt},
                      EndingCase{"DontPair", Ending::dontPair, {PairingAnswer::refuse}, "Not Paired"},
                      EndingCase{"Cancelled", Ending::cancelled, {}, "Not Paired"},
                      EndingCase{"TimedOut", Ending::timedOut, {PairingAnswer::noAnswer}, "Not Paired"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(NotchViewTest, HoveringDuringAToastShowsTheCardAndTheToastReturnsAfter) {
    live.showToast(Toast::lost);
    settleNow();
    platform.mouse.set({kCentreX, kTop - 10});
    wait(0.9);
    ASSERT_TRUE(live.hovered.get());
    const sim::SimCanvas hovered = render();
    EXPECT_FALSE(findText(hovered, "Disconnected"));
    EXPECT_TRUE(findText(hovered, "Apple Watch"));
    platform.mouse.set({0, 0});
    wait(0.8);
    ASSERT_FALSE(live.hovered.get());
    ASSERT_TRUE(live.toast.get());
    const sim::SimCanvas left = render();
    EXPECT_TRUE(findText(left, "Disconnected"));
    EXPECT_FALSE(findText(left, "Apple Watch"));
}

// Samples the motion in the middle, where a wrong start time would show. If the view began its
// spring at the first draw, the body would still be 268 wide here.
TEST_F(NotchViewTest, AModeChangeAnimatesTheBodyFromTheMomentOfTheChange) {
    notch();
    wait(1);
    const double changedAt = now();
    live.pinned = true;
    // Lets the view notice the change while the clock still reads changedAt; otherwise the spring
    // would start later than the formula assumes.
    settleNow();
    // Nothing drawn in between: the motion is timed from the change, not from a draw.
    wait(0.1);
    const Rect body = bodyOf(render());
    EXPECT_NEAR(body.width, spring(268, 460, 0.38, now() - changedAt), 1e-9);
    EXPECT_NEAR(body.height, spring(32, 196, 0.38, now() - changedAt), 1e-9);
    // The body grows from its centre, so its left edge follows from the width at every moment.
    EXPECT_NEAR(body.x, 350 - body.width / 2, 1e-9);
    // The card fades in along the same spring.
    const std::optional<sim::TextOp> title = findText(render(), "Apple Watch");
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->opacity, spring(0, 1, 0.38, now() - changedAt), 1e-9);
    waitForRest();
    EXPECT_EQ(bodyOf(render()), (Rect{120, 0, 460, 196}));
}

TEST_F(NotchViewTest, RedrawsWhileAnimatingAndStopsAskingOnceAtRest) {
    notch();
    const int before = platform.panel.displayRequests();
    live.pinned = true;
    settleNow();
    EXPECT_GT(platform.panel.displayRequests(), before);
    wait(0.1);
    int asked = platform.panel.displayRequests();
    render();
    // Each draw during the motion asks for exactly one more, which keeps the animation going
    // without piling up requests.
    EXPECT_EQ(platform.panel.displayRequests(), asked + 1);
    waitForRest();
    asked = platform.panel.displayRequests();
    render();
    // At rest a draw asks for nothing, which ends the chain; otherwise the panel would go on
    // redrawing for ever.
    EXPECT_EQ(platform.panel.displayRequests(), asked);
}

// A streaming watch changes the aim, the rate and the pointer many times a second; only
// the card shows them.
TEST_F(NotchViewTest, AsksForAFrameOnlyWhenAChangeShows) {
    live.phase = Phase::live;
    notch();
    waitForRest();
    // Counts the requests made by the change itself at the current instant. Earlier motion has to
    // be at rest before each call, hence the waits between them.
    const auto framesAfter = [&](const std::function<void()>& change) {
        const int before = platform.panel.displayRequests();
        change();
        settleNow();
        return platform.panel.displayRequests() - before;
    };
    // The aim, the rate and the pointer are moved on from their present values, so calling it
    // again makes real changes again and not repeats of the same figures.
    const auto stream = [&] {
        live.aimLeft = live.aimLeft.get() + 1;
        live.rate = live.rate.get() + 1;
        live.pointer = Point{0.25, live.pointer.get().y + 0.01};
        live.watch = WatchInfo{"Watch6,18", "10.1", 80, false, "Desk"};
    };

    EXPECT_EQ(framesAfter(stream), 0) << "collapsed";
    // The click count shows even in the collapsed band, through the dot, so it does need a frame.
    EXPECT_EQ(framesAfter([&] { live.clicks = live.clicks.get() + 1; }), 1);
    waitForRest();
    EXPECT_EQ(framesAfter([&] { live.showToast(Toast::centered); }), 1);
    waitForRest();  // the toast is gone again
    EXPECT_EQ(framesAfter([&] { live.phase = Phase::paused; }), 1);

    platform.mouse.set({kCentreX, kTop - 10});
    waitForRest();
    ASSERT_TRUE(live.hovered.get());
    // All four writes happen at one moment and share a single request.
    EXPECT_EQ(framesAfter(stream), 1) << "expanded";
    // Unpinning while hovered keeps the panel open but changes its pin.
    live.pinned = true;
    waitForRest();
    EXPECT_EQ(framesAfter([&] { live.pinned = false; }), 1);
}

// The live figures are handed to Live only while the card shows them.
TEST_F(NotchViewTest, TheCardCountsAsShownFromTheHoverUntilItHasFadedOut) {
    std::vector<bool> told;
    // The subscription has to stay in scope for the whole test. It is declared after the vector
    // its callback fills, so it is destroyed before it.
    const Subscription watching =
        notch().view().cardShownChanged.connect([&](bool shown) { told.push_back(shown); });
    EXPECT_FALSE(notch().view().cardShown());

    platform.mouse.set({kCentreX, kTop - 10});
    tick();
    settleNow();
    EXPECT_TRUE(notch().view().cardShown()) << "from the moment the panel heads for expanded";
    EXPECT_EQ(told, std::vector<bool>{true});

    // 400 below the top edge is beneath the 260-high panel, so the pointer is well outside any
    // zone.
    platform.mouse.set({kCentreX, kTop - 400});
    tick();
    settleNow();
    wait(0.1);
    render();
    EXPECT_TRUE(notch().view().cardShown()) << "while the card fades out";
    waitForRest();
    render();
    EXPECT_FALSE(notch().view().cardShown());
    // One signal for each real change: the start of the fade does not send one, only its end does.
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(NotchViewTest, APinnedPanelShowsTheCardFromTheStart) {
    // Set before notch() builds the view, so there is no mode change to announce; the view must
    // work out the card's state from Live when it is built.
    live.pinned = true;
    EXPECT_TRUE(notch().view().cardShown());
}

TEST_F(NotchViewTest, EveryClickBlowsTheDotUpAndLetsItSettle) {
    // A count that is already there when the view is built is its starting point, not a click.
    live.clicks = 5;
    notch();
    EXPECT_EQ(sim::SimCanvas::bounds(statusDot(render())).width, 6) << "no blink when first shown";
    // The clicks come 0.05 s apart, before the dot has settled. Each one must start again from 1.6
    // times the size, 9.6 wide, and not from where the last left off; 0.05 s later the dot is
    // about 8.3 wide.
    for (int click = 0; click < 3; ++click) {
        live.clicks = live.clicks.get() + 1;
        settleNow();
        EXPECT_NEAR(sim::SimCanvas::bounds(statusDot(render())).width, 6 * 1.6, 1e-9);
        wait(0.05);
        EXPECT_NEAR(sim::SimCanvas::bounds(statusDot(render())).width, 6 * spring(1.6, 1, 0.25, 0.05), 1e-9);
    }
    waitForRest();
    const Rect dot = sim::SimCanvas::bounds(statusDot(render()));
    EXPECT_EQ(dot, (Rect{464, 13, 6, 6}));
}

// The dot and the watch symbol have different colours at both ends but share one spring of
// response 0.3. After 0.1 s the blend is about 0.62 of the way to the new colours.
TEST_F(NotchViewTest, APhaseChangeBlendsTheColoursAlongASpring) {
    notch();
    const double changedAt = now();
    live.phase = Phase::live;
    settleNow();
    wait(0.1);
    const double p = spring(0, 1, 0.3, now() - changedAt);
    const sim::SimCanvas canvas = render();
    EXPECT_EQ(statusDot(canvas).color, mix(palette::grey(0.4), palette::green, p));
    EXPECT_EQ(canvas.symbols()[0].color, mix(palette::grey(0.45), palette::white, p));
    waitForRest();
    const sim::SimCanvas settled = render();
    // At rest the colours must be exactly the palette's, not a blend that is merely close to them.
    EXPECT_EQ(statusDot(settled).color, palette::green);
    EXPECT_EQ(settled.symbols()[0].color, palette::white);
    live.phase = Phase::idle;
    settleNow();
    waitForRest();
    EXPECT_EQ(statusDot(render()).color, palette::orange);
}

}  // namespace
}  // namespace velmora::test

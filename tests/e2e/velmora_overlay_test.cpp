// The panel as a layer-shell overlay on a headless sway and a headless KWin: screenshots
// (grim; KWin's ScreenShot2 call) show what it draws over a backdrop of the test's own (a
// bottom-layer surface of a known colour on each output, which also records the clicks
// that reach it), while the program's own pointer (a virtual pointer; KWin's fake input),
// aimed by the test, hovers it.
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/velmora_session.hpp"
#include "support/headless_kwin.hpp"
#include "support/headless_sway.hpp"
#include "support/packets.hpp"
#include "support/screenshot.hpp"
#include "support/wayland_observer.hpp"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using Box = Picture::Box;

constexpr double kWait = 10;            // s
constexpr auto kPacketInterval = 10ms;  // about the pace a watch streams at
constexpr auto kStreamPause = 200ms;    // the program restarts the glide after 300 ms
constexpr std::uint32_t kBackdrop = 0x3366cc;
constexpr int kPanelRows = 260;
constexpr ScreenPoint kCentre{720, 450};
constexpr char kWlrootsLine[] = "velmora: pointer events go through a wlroots virtual pointer (Wayland)";
constexpr char kKwinLine[] = "velmora: pointer events go through KWin's fake input (Wayland)";
const std::vector<OutputLayout> kOutputs{{0, 0, 1440, 900}, {1440, 0, 1280, 1024}};

// What the panel draws on the main output's top centre, 1440 wide: the collapsed band is
// 68 × 24 points, the expanded body 430 × 188; a point of antialiased edge either way.
struct Body {
    const char* name;
    int width;
    int height;
};
constexpr Body kBand{"the collapsed band", 68, 24};
constexpr Body kExpanded{"the expanded body", 430, 188};

// In the output's pixels, `scale` to a point.
bool drawnAs(const std::optional<Box>& box, const Body& body, int scale = 1) {
    if (!box) return false;
    const int centre2 = 2 * box->x + box->width;  // twice the centre, to stay in integers
    return box->y == 0 && std::abs(box->height - body.height * scale) <= scale &&
           std::abs(box->width - body.width * scale) <= 2 * scale && std::abs(centre2 - 1440 * scale) <= 2 * scale;
}

class VelmoraOverlay : public ::testing::Test {
protected:
    // `settings`: the lines of the program's settings file, under [General]. The main
    // output at `scale` keeps its logical size, as Xvfb's screens (Qt's) have it.
    void startOnSway(const std::string& settings = {}, int scale = 1) {
        auto sway = std::make_unique<HeadlessSway>(kOutputs);
        scale_ = scale;
        if (scale != 1) {
            ASSERT_TRUE(sway->message({"output HEADLESS-1 mode " + std::to_string(1440 * scale) + "x" +
                                       std::to_string(900 * scale) + " scale " + std::to_string(scale)}));
        }
        const std::string socket = sway->socket();
        screenshot_ = [socket](const std::string& output) { return grimScreenshot(socket, output); };
        outputNames_ = {"HEADLESS-1", "HEADLESS-2"};
        compositor_ = std::move(sway);
        startVelmora(settings, kWlrootsLine);
    }

    // Both outputs 1440 x 900 points at scale 2.
    void startOnKwin() {
        auto kwin = std::make_unique<HeadlessKwin>(HeadlessKwin::Options{VELMORA_BINARY, true});
        scale_ = 2;
        const HeadlessKwin* shooter = kwin.get();
        screenshot_ = [shooter](const std::string& output) { return shooter->screenshot(output); };
        outputNames_ = {"Virtual-0", "Virtual-1"};
        compositor_ = std::move(kwin);
        startVelmora({}, kKwinLine);
    }

    void startVelmora(const std::string& settings, const char* startLine) {
        SessionOptions options;
        options.gatherStandardError = true;
        options.environment.emplace_back("WAYLAND_DISPLAY", compositor_->socket());
        options.prepareConfigHome = [&](const std::filesystem::path& config) {
            std::filesystem::create_directories(config / "velmora");
            std::ofstream(config / "velmora" / "velmora.conf") << "[General]\n" << settings;
        };
        session_ = std::make_unique<VelmoraSession>(options);
        ASSERT_TRUE(session_->velmora().waitForLine(startLine, kWait));
        ASSERT_TRUE(session_->waitUntilAdvertised(kWait));
        observer_ = std::make_unique<WaylandObserver>(compositor_->socket(), WaylandBackdrop{kBackdrop, true});
        ASSERT_TRUE(waitUntil([&] {
            observer_->waitForEvents(0.01);
            return observer_->hasPointer();
        }, kWait));
        // Sway draws the pointer into its frames: it rests below the panel's rows.
        ASSERT_TRUE(aimUntilSeenAt(0, 0, kCentre));
    }

    bool aimUntilSeenAt(double aimLeft, double aimUp, ScreenPoint expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWait);
        while (std::chrono::steady_clock::now() < deadline) {
            aimOnce(aimLeft, aimUp);
            observer_->waitForEvents(0);
            if (distance(observer_->pointer(), expected) <= 1.0) return true;
        }
        return false;
    }

    // What is drawn over the backdrop within the panel's 260 rows (the pointer, drawn
    // into sway's frames, is kept below them when it matters).
    std::optional<Box> mainOutputDrawing() {
        const auto picture = screenshot_(outputNames_[0]);
        if (!picture) return Box{-1, -1, 0, 0};  // not a drawing anyone expects
        return picture->boundsOfAllBut(kBackdrop, kPanelRows * scale_);
    }

    // Streams aim samples until the main output shows `body`; what it showed last.
    std::optional<Box> aimUntilDrawn(double aimLeft, double aimUp, const Body& body) {
        std::optional<Box> last;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWait);
        while (std::chrono::steady_clock::now() < deadline) {
            for (int i = 0; i < 5; ++i) aimOnce(aimLeft, aimUp);
            last = mainOutputDrawing();
            if (drawnAs(last, body, scale_)) break;
        }
        return last;
    }

    void aimOnce(double aimLeft, double aimUp) {
        PrivateBus& bus = session_->bus();
        if (std::chrono::steady_clock::now() - lastAim_ > kStreamPause)
            bus.write(kWatch, aim(aimLeft + 2, aimUp + 2, watchStamp()));
        bus.write(kWatch, aim(aimLeft, aimUp, watchStamp()));
        lastAim_ = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kPacketInterval);
    }

    // Only the band, black, at the top centre of the main output at its scale, and
    // nothing on the second output.
    void expectOnlyTheCollapsedBand() {
        std::optional<Box> drawing;
        EXPECT_TRUE(waitUntil([&] { return drawnAs(drawing = mainOutputDrawing(), kBand, scale_); }, kWait))
            << described(drawing);
        const auto band = screenshot_(outputNames_[0]);
        ASSERT_TRUE(band);
        EXPECT_EQ(band->width, 1440 * scale_);
        EXPECT_EQ(band->at(band->width / 2, 12 * scale_), 0x000000u) << "the band is black";
        const auto second = screenshot_(outputNames_[1]);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->boundsOfAllBut(kBackdrop, second->height), std::nullopt) << "nothing on the second output";
    }

    // With VELMORA_README_PICTURES set (scripts/readme-pictures), the open panel and the
    // backdrop around it go there as wayland-panel.ppm, after a second more of streaming
    // at the same aim, so that the card shows the stream's rate.
    void keepForTheReadme(double aimLeft, double aimUp) {
        const char* folder = std::getenv("VELMORA_README_PICTURES");
        if (!folder) return;
        const auto oneSecond = std::chrono::seconds(1) / kPacketInterval;
        for (int i = 0; i < oneSecond; ++i) aimOnce(aimLeft, aimUp);
        const auto picture = screenshot_(outputNames_[0]);
        ASSERT_TRUE(picture);
        const Box around{(picture->width - 560 * scale_) / 2, 0, 560 * scale_, 220 * scale_};
        std::ofstream(std::filesystem::path(folder) / "wayland-panel.ppm", std::ios::binary)
            << ppm(picture->cropped(around));
    }

    void stop() {
        observer_.reset();
        session_.reset();
        compositor_.reset();
    }

    std::unique_ptr<WaylandCompositor> compositor_;
    std::function<std::optional<Picture>(const std::string& output)> screenshot_;
    std::vector<std::string> outputNames_;  // the main output first
    int scale_ = 1;
    std::unique_ptr<VelmoraSession> session_;
    std::unique_ptr<WaylandObserver> observer_;
    std::chrono::steady_clock::time_point lastAim_;
};

class VelmoraOverlayOnSway : public VelmoraOverlay {};
class VelmoraOverlayOnKwin : public VelmoraOverlay {};

TEST_F(VelmoraOverlayOnSway, OnlyTheCollapsedBandIsDrawnAtTheTopCentreOfTheMainOutputAtItsScale) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        startOnSway({}, scale);
        expectOnlyTheCollapsedBand();
        // This session has no tray host either (no session bus at all): said once.
        EXPECT_EQ(session_->velmora().count("velmora: no tray host is registered"), 1u);
        stop();
    }
}

TEST_F(VelmoraOverlayOnSway, AClickInsideThePanelsSurfaceButOutsideTheBandReachesTheWindowBelow) {
    startOnSway();
    // 100 points down the main output: within the 700 × 260 surface, below the band.
    const double up = 12.77;
    const ScreenPoint target = projectedOnMainDisplay(0, up);
    ASSERT_LT(target.y, 260);
    ASSERT_TRUE(aimUntilSeenAt(0, up, target));
    observer_->forget();
    session_->bus().write(kWatch, click(watchStamp()));
    std::vector<WaylandSeen> buttons;
    waitUntil([&] {
        observer_->waitForEvents(0.05);
        buttons.clear();
        for (const auto& e : observer_->seen())
            if (e.kind != WaylandSeen::Kind::motion) buttons.push_back(e);
        return buttons.size() >= 2;
    }, kWait);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].kind, WaylandSeen::Kind::press);
    EXPECT_EQ(buttons[1].kind, WaylandSeen::Kind::release);
    EXPECT_EQ(buttons[0].button, static_cast<std::uint32_t>(BTN_LEFT));
}

TEST_F(VelmoraOverlayOnSway, ThePointerOnTheBandExpandsThePanelAndLeavingItCollapsesIt) {
    startOnSway();
    // Aimed high, the pointer rests on the top row, in the band.
    const auto expanded = aimUntilDrawn(0, 40, kExpanded);
    EXPECT_TRUE(drawnAs(expanded, kExpanded)) << described(expanded);
    keepForTheReadme(0, 40);
    const auto collapsed = aimUntilDrawn(0, 0, kBand);

    EXPECT_TRUE(drawnAs(collapsed, kBand)) << described(collapsed);
}

TEST_F(VelmoraOverlayOnSway, PinnedThePanelStaysOpenWhileThePointerIsElsewhere) {
    startOnSway("pinned=true\n");
    const auto away = aimUntilDrawn(0, 0, kExpanded);
    EXPECT_TRUE(drawnAs(away, kExpanded)) << described(away);
    // Over it and away again: still open.
    aimUntilDrawn(0, 40, kExpanded);
    for (int i = 0; i < 30; ++i) aimOnce(0, 0);
    const auto after = mainOutputDrawing();
    EXPECT_TRUE(drawnAs(after, kExpanded)) << described(after);
}

TEST_F(VelmoraOverlayOnKwin, OnlyTheCollapsedBandIsDrawnAtTwiceThePixelsOnTheScale2MainOutput) {
    startOnKwin();
    expectOnlyTheCollapsedBand();
}

TEST_F(VelmoraOverlayOnKwin, ThePointerOnTheBandExpandsThePanelAndLeavingItCollapsesIt) {
    startOnKwin();
    const auto expanded = aimUntilDrawn(0, 40, kExpanded);
    EXPECT_TRUE(drawnAs(expanded, kExpanded, scale_)) << described(expanded);
    // KWin's screenshots are slow: steer away first, seen by the backdrop below the panel.
    const ScreenPoint away = projectedOnMainDisplay(5, 0);
    ASSERT_TRUE(aimUntilSeenAt(5, 0, away));
    std::optional<Box> collapsed;

    EXPECT_TRUE(waitUntil([&] { return drawnAs(collapsed = mainOutputDrawing(), kBand, scale_); }, kWait))
        << described(collapsed);
}

}  // namespace
}  // namespace velmora::test

// Which of the portal's streams is the main display: the desktop's primary monitor, told
// by mutter in its own terms, whatever order the dialog gave the streams in.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/portal/mutter_logical_monitors.hpp"
#include "platform/linux/portal/portal_main_stream.hpp"

namespace velmora::linux_platform {
namespace {

// GNOME's two monitors: the primary 1920 x 1080 at the origin, 1280 x 720 on its right.
const PortalStream kPrimary{44, Point{0, 0}, {1920, 1080}};
// Begins at x 1920, where the primary ends, so only one of the two streams lies at the origin.
const PortalStream kOther{46, Point{1920, 0}, {1280, 720}};
const std::vector<DesktopMonitor> kDesktop{{{0, 0, 1920, 1080}, true}, {{1920, 0, 1280, 720}, false}};

// The result pairs the index of the chosen stream with the rule that chose it, and both are
// compared. A known primary monitor must match a stream in position and size, or the first stream
// is taken as primaryNotShared. Only when no primary is known does the origin decide, and after it
// the order of the streams.
TEST(PortalMainStream, IsThePrimaryMonitorWhereverItComesAndTheLayoutsOriginWithoutOne) {
    using enum MainStreamRule;
    const std::vector<DesktopMonitor> otherPrimary{{{0, 0, 1920, 1080}, false}, {{1920, 0, 1280, 720}, true}};
    const std::vector<DesktopMonitor> noPrimary{{{0, 0, 1920, 1080}, false}, {{1920, 0, 1280, 720}, false}};
    // The primary monitor where the stream is, but of another size.
    const std::vector<DesktopMonitor> resized{{{0, 0, 1600, 900}, true}, {{1920, 0, 1280, 720}, false}};
    // No list at all, unlike noPrimary, which lists monitors but marks none; both must lead to the
    // origin rule.
    const std::optional<std::vector<DesktopMonitor>> noDesktop;
    struct Case {
        const char* what;
        std::vector<PortalStream> streams;
        std::optional<std::vector<DesktopMonitor>> monitors;
        MainStream expected;
    };
    // Listing kOther first puts the wanted stream at index 1, so a choice that just took the first
    // would fail. A stream without a position counts as lying at the origin for layoutOrigin, yet
    // not for the primary: node 7 with 1920 x 1080 has the primary's exact size and still gives
    // primaryNotShared.
    const Case cases[] = {
        {"primary first", {kPrimary, kOther}, kDesktop, {0, primary}},
        {"primary second, as GNOME's dialog lists it", {kOther, kPrimary}, kDesktop, {1, primary}},
        {"primary alone", {kPrimary}, kDesktop, {0, primary}},
        {"the desktop made the other one primary", {kPrimary, kOther}, otherPrimary, {1, primary}},
        {"primary not shared: the first stream", {kOther}, kDesktop, {0, primaryNotShared}},
        {"the primary's place with another size is not it", {kOther, kPrimary}, resized, {0, primaryNotShared}},
        {"no desktop monitors: the stream at the origin", {kOther, kPrimary}, noDesktop, {1, layoutOrigin}},
        {"none named primary: the stream at the origin", {kOther, kPrimary}, noPrimary, {1, layoutOrigin}},
        {"no stream at the origin: the first", {kOther}, noDesktop, {0, firstStream}},
        {"streams without positions lie from the origin on", {{7, std::nullopt, {1280, 720}}, {8, std::nullopt, {800, 600}}},
         noDesktop, {0, layoutOrigin}},
        {"a primary monitor never matches a stream without a position", {{7, std::nullopt, {1920, 1080}}}, kDesktop,
         {0, primaryNotShared}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mainStream(c.streams, c.monitors), c.expected);
    }
}

// The position is passed on as it is; only the size is worked out, from the pixels, the turn and,
// in the logical layout, the scale.
TEST(MutterLogicalMonitors, LieWhereMutterPutsThemInPointsOfItsLayoutMode) {
    struct Case {
        const char* what;
        MutterLogicalMonitor monitor;
        bool logicalLayout;
        Rect expected;
    };
    // At scale 1.5, 2560 / 1.5 = 1706.67 becomes 1707 and 1600 / 1.5 = 1066.67 becomes 1067, so
    // cutting off the fraction would fail. The odd transforms 1 and 7 swap width and height, while
    // 2 keeps them.
    const Case cases[] = {
        {"upright at scale 1", {{1920, 0}, {1280, 720}, 1, 0, false}, true, {1920, 0, 1280, 720}},
        {"scale 2, logical layout: half the pixels", {{0, 0}, {3840, 2160}, 2, 0, false}, true, {0, 0, 1920, 1080}},
        {"scale 2, physical layout: the pixels", {{0, 0}, {3840, 2160}, 2, 0, false}, false, {0, 0, 3840, 2160}},
        {"scale 1.5: rounded as mutter does", {{0, 0}, {2560, 1600}, 1.5, 0, false}, true, {0, 0, 1707, 1067}},
        {"turned by 90 degrees", {{0, 0}, {1920, 1080}, 1, 1, false}, true, {0, 0, 1080, 1920}},
        {"upside down", {{0, 0}, {1920, 1080}, 1, 2, false}, true, {0, 0, 1920, 1080}},
        {"flipped and turned by 270 degrees", {{0, 0}, {1920, 1080}, 1, 7, false}, true, {0, 0, 1080, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<MutterLogicalMonitor> one{c.monitor};
        EXPECT_EQ(desktopMonitors(one, c.logicalLayout), (std::vector<DesktopMonitor>{{c.expected, false}}));
    }
    // Checks that order and the primary mark survive the conversion. The result must equal
    // kDesktop, the list the stream choice is tested with, which ties the two steps together.
    const std::vector<MutterLogicalMonitor> two{{{0, 0}, {1920, 1080}, 1, 0, true}, {{1920, 0}, {1280, 720}, 1, 0, false}};
    EXPECT_EQ(desktopMonitors(two, false), kDesktop);
}

}  // namespace
}  // namespace velmora::linux_platform

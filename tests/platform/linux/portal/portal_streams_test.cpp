// The portal's monitor streams as displays, and which stream a point goes to.
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/portal/portal_request.hpp"
#include "platform/linux/portal/portal_streams.hpp"

namespace velmora::linux_platform {
namespace {

// A main monitor that is not at the layout's origin, a second to its left and lower.
const std::vector<PortalStream> kStreams{{41, Point{1280, 0}, {1920, 1080}}, {57, Point{0, 200}, {1280, 720}}};

// Each display is a stream's position minus the main stream's. With the second as main, the first
// lands at (1280 - 0, 0 - 200) = (1280, -200), so negative coordinates are normal for what lies
// left of or above the main one.
TEST(PortalDisplays, TheMainStreamHasTheOriginAtItsTopLeftAndTheStreamsKeepTheirOrder) {
    struct Case {
        const char* what;
        std::size_t main;
        Rect mainDisplay;
        std::vector<Rect> displays;
    };
    const Case cases[] = {
        {"the first", 0, {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}, {-1280, 200, 1280, 720}}},
        {"the second", 1, {0, 0, 1280, 720}, {{1280, -200, 1920, 1080}, {0, 0, 1280, 720}}},
        {"past the last: the first", 2, {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}, {-1280, 200, 1280, 720}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortalDisplays displays;
        // A main index past the end falls back to stream 0, so the third case expects the same
        // layout as the first.
        displays.reset(kStreams, c.main);
        EXPECT_EQ(displays.mainDisplay(), c.mainDisplay);
        EXPECT_EQ(std::vector<Rect>(displays.displays().begin(), displays.displays().end()), c.displays);
    }
}

// The result is the display's origin plus the stream's own point. With 57 as main, stream 41 sits
// at (1280, -200), so its (10, 20) becomes (1290, -180). An id that no stream has gives no point.
TEST(PortalDisplays, APointOfAStreamLiesWhereThatStreamIsInTheGlobalSpace) {
    PortalDisplays displays;
    displays.reset(kStreams, 1);
    EXPECT_EQ(displays.global({57, {10, 20}}), (Point{10, 20}));
    EXPECT_EQ(displays.global({41, {10, 20}}), (Point{1290, -180}));
    EXPECT_EQ(displays.global({99, {10, 20}}), std::nullopt);
    // The way back from where a point is posted.
    EXPECT_EQ(displays.global(*displays.locate({1500, -100})), (Point{1500, -100}));
}

// Each stream starts where the one before it ends, with y = 0: the second one's x is the first
// one's width, 1440.
TEST(PortalDisplays, StreamsWithoutAPositionAreLaidOutLeftToRight) {
    PortalDisplays displays;
    const std::vector<PortalStream> unplaced{{1, std::nullopt, {1440, 900}}, {2, std::nullopt, {1280, 1024}}};
    displays.reset(unplaced);
    ASSERT_EQ(displays.displays().size(), 2u);
    EXPECT_EQ(displays.displays()[0], (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(displays.displays()[1], (Rect{1440, 0, 1280, 1024}));
}

// The second display covers x from -1280 to 0 and y from 200 to 920. The point (-200, 1000) is 80
// below it but 200 left of the main one, so it is held at (-200, 920), which is (1080, 720) within
// stream 57. Held points may lie on the far edge itself, such as x = 1920.
TEST(PortalDisplays, APointGoesToTheStreamThatHoldsItOrIsHeldOnTheNearest) {
    PortalDisplays displays;
    displays.reset(kStreams);
    struct Case {
        const char* what;
        Point global;
        std::optional<StreamPoint> expected;
    };
    // A comparison with NaN is false, so such a point is neither inside a display nor nearest to
    // one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"main display's centre", {960, 540}, StreamPoint{41, {960, 540}}},
        {"on the second, in its own coordinates", {-1000, 300}, StreamPoint{57, {280, 100}}},
        {"above the second: held at its top edge", {-640, 50}, StreamPoint{57, {640, 0}}},
        {"far right of the main: held at its right edge", {5000, 100}, StreamPoint{41, {1920, 100}}},
        {"below the second, left of the main: nearer the second", {-200, 1000}, StreamPoint{57, {1080, 720}}},
        {"not a number", {nan, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(displays.locate(c.global), c.expected);
    }
}

// The first reset fills the layout, so the second one has to drop old displays and not merely add
// none.
TEST(PortalDisplays, WithoutStreamsThereIsNoDisplayAndNoPlaceForAPoint) {
    PortalDisplays displays;
    displays.reset(kStreams);
    displays.reset({});
    EXPECT_TRUE(displays.displays().empty());
    EXPECT_EQ(displays.mainDisplay(), Rect{});
    EXPECT_EQ(displays.locate({0, 0}), std::nullopt);
}

// The leading colon of the bus name is dropped and its dot becomes an underscore, since an object
// path allows neither.
TEST(PortalRequestPath, NamesTheRequestFromTheCallersUniqueNameAndToken) {
    EXPECT_EQ(portalRequestPath(":1.42", "velmora7"), "/org/freedesktop/portal/desktop/request/1_42/velmora7");
}

}  // namespace
}  // namespace velmora::linux_platform

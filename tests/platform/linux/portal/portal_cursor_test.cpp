// The cursor of the portal's screen casts as the location the hover check reads: which
// stream shows it, where that stream lies, and the stream's pixels against its points.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/portal/portal_cursor.hpp"

namespace velmora::linux_platform {
namespace {

constexpr Point kAway = ReportedMouseLocation::kAway;
// GNOME's layout: the main monitor right of the other; a third stream without a position.
const std::vector<PortalStream> kStreams{
    {41, Point{1280, 0}, {1440, 900}}, {57, Point{0, 0}, {1280, 1024}}, {63, std::nullopt, {800, 600}}};

struct Fixture {
    Fixture() {
        cursor.follow(kStreams);
        location.notifyNextMotion([this] { ++moves; });
    }
    // The layout's point, mirrored upward as window-system space is, for a conversion
    // the test can tell from none.
    static Point toWindowSystem(Point layout) { return {layout.x, 1024 - layout.y}; }

    ReportedMouseLocation location;
    PortalCursor cursor{location, toWindowSystem};
    int moves = 0;
};

TEST(PortalCursor, TheLastStreamThatShowsTheCursorPlacesItUntilItLeavesThatStream) {
    struct Case {
        const char* what;
        std::vector<CursorSighting> sightings;
        Point expected;
    };
    const Case cases[] = {
        {"on the main stream, at its place in the layout",
         {{41, Point{720, 12}, {1440, 900}}},
         {2000, 1012}},
        {"a stream of twice the pixels: halved to points",
         {{41, Point{1440, 24}, {2880, 1800}}},
         {2000, 1012}},
        {"no frame size yet: taken as points",
         {{57, Point{100, 100}, {0, 0}}},
         {100, 924}},
        {"a stream without a position: right of the rightmost before it",
         {{63, Point{10, 20}, {800, 600}}},
         {2730, 1004}},
        {"moved to the other stream, then gone from the first",
         {{41, Point{720, 12}, {1440, 900}}, {57, Point{5, 5}, {1280, 1024}}, {41, std::nullopt, {1440, 900}}},
         {5, 1019}},
        {"gone from the stream that showed it last",
         {{41, Point{720, 12}, {1440, 900}}, {41, std::nullopt, {1440, 900}}},
         kAway},
        {"a node of no stream of the grant",
         {{99, Point{1, 1}, {10, 10}}},
         kAway},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (const CursorSighting& s : c.sightings) f.cursor.seen(s);
        EXPECT_EQ(f.location.mouseLocation(), c.expected);
    }
}

TEST(PortalCursor, OnlyAMoveWakesTheHoverCheck) {
    Fixture f;
    f.cursor.seen({41, Point{720, 12}, {1440, 900}});
    EXPECT_EQ(f.moves, 1);
    f.location.notifyNextMotion([&] { ++f.moves; });
    // Frames come for every change on the screen; the cursor may not have moved.
    f.cursor.seen({41, Point{720, 12}, {1440, 900}});
    EXPECT_EQ(f.moves, 1);
    f.cursor.seen({41, Point{721, 12}, {1440, 900}});
    EXPECT_EQ(f.moves, 2);
}

TEST(PortalCursor, TellsWhereAStreamShowsTheCursorInThatStreamsPointsWhenItMoves) {
    Fixture f;
    std::vector<StreamPoint> told;
    f.cursor.alsoTell([&](const StreamPoint& at) { told.push_back(at); });
    f.cursor.seen({41, Point{1440, 24}, {2880, 1800}});
    f.cursor.seen({41, Point{1440, 24}, {2880, 1800}});
    f.cursor.seen({57, std::nullopt, {1280, 1024}});
    f.cursor.seen({57, Point{5, 6}, {1280, 1024}});
    f.cursor.seen({99, Point{1, 1}, {10, 10}});
    EXPECT_EQ(told, (std::vector<StreamPoint>{{41, {720, 12}}, {57, {5, 6}}}));
}

TEST(PortalCursor, ANewGrantForgetsWhereTheOldStreamsShowedTheCursor) {
    Fixture f;
    f.cursor.seen({41, Point{720, 12}, {1440, 900}});
    f.cursor.follow({{7, Point{0, 0}, {1440, 900}}});
    EXPECT_EQ(f.location.mouseLocation(), kAway);
    f.cursor.seen({41, Point{720, 12}, {1440, 900}});
    EXPECT_EQ(f.location.mouseLocation(), kAway) << "a stream of the old grant";
}

}  // namespace
}  // namespace velmora::linux_platform

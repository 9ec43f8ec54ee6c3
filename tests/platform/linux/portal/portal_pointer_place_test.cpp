// Where the pointer is when no fresh aim places it: where it was moved to, unless the
// screen casts have shown it elsewhere since.
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/portal/portal_pointer_place.hpp"

namespace velmora::linux_platform {
namespace {

// Holds the same data as Seen; the separate types let the variant tell a move from a sighting.
struct Moved {
    StreamPoint at;
};
struct Seen {
    StreamPoint at;
};
using Step = std::variant<Moved, Seen>;

TEST(PortalPointerPlace, IsWhereItWasMovedUnlessTheCastsShowItElsewhereSince) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::optional<StreamPoint> expected;
    };
    // Lies off the whole pixels on purpose: the casts' 959 is 0.96 below it and 960 is 0.04 above.
    // Both count as this point, and the exact fraction must come back, not the rounded pixel.
    const StreamPoint centre{44, {959.96, 539.96}};
    // In the lagging case the sighting at (900, 500) must not wipe out the point moved to, because
    // the later (960, 540) has to bring back 959.96. Nearness alone is not enough either: (959.5,
    // 539.5) is close, but on stream 46 it is another place.
    const Case cases[] = {
        {"nothing known", {}, std::nullopt},
        {"moved", {Moved{centre}}, centre},
        {"seen, never moved", {Seen{{46, {10, 20}}}}, StreamPoint{46, {10, 20}}},
        {"the casts' whole pixel of the point moved to: that point", {Moved{centre}, Seen{{44, {959, 539}}}}, centre},
        {"the casts lag: an older place, then the point moved to",
         {Moved{centre}, Seen{{44, {900, 500}}}, Seen{{44, {960, 540}}}}, centre},
        {"moved on by the user's own mouse", {Moved{centre}, Seen{{44, {1200, 300}}}}, StreamPoint{44, {1200, 300}}},
        {"the same place on another monitor is elsewhere", {Moved{centre}, Seen{{46, {959.5, 539.5}}}},
         StreamPoint{46, {959.5, 539.5}}},
        {"moved again after a sighting", {Moved{centre}, Seen{{44, {1200, 300}}}, Moved{{44, {5, 6}}}},
         StreamPoint{44, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts anew for each case, because the place remembers earlier moves and sightings.
        PortalPointerPlace place;
        for (const Step& step : c.steps) {
            if (const auto* m = std::get_if<Moved>(&step)) place.movedTo(m->at);
            if (const auto* s = std::get_if<Seen>(&step)) place.seenAt(s->at);
        }
        EXPECT_EQ(place.where(), c.expected);
    }
}

}  // namespace
}  // namespace velmora::linux_platform

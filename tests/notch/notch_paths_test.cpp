/*
 * Compares vector outlines with element lists worked out by hand: the notch body from NotchShape,
 * the small screen picture from screenOutline, and the corner arcs that Path::tangentArc builds.
 * expectPath does the comparing, first the kind of each element and then its points, radius and
 * angles. The outlines are written with y growing downwards, so a shape's y of 0 is its top edge,
 * and a positive sweep turns from +x toward +y.
 */
#include <cmath>
#include <numbers>
#include <variant>

#include <gtest/gtest.h>

#include "notch/notch_shape.hpp"
#include "notch/screen_map.hpp"
#include "platform/path.hpp"

namespace velmora {
namespace {

constexpr double kPi = std::numbers::pi;
// Allows for rounding in the square roots, tangents and fractions behind the expected values.
constexpr double kTolerance = 1e-9;

void expectNear(Point actual, Point expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
}

// Compares element by element, points within kTolerance.
void expectPath(const Path& path, const std::vector<PathElement>& expected) {
    // Stops before the loop, which indexes both lists by the expected length. A fatal failure
    // leaves this helper only; the calling test carries on.
    ASSERT_EQ(path.elements().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "element " << i);
        const PathElement& actual = path.elements()[i];
        // The kinds must agree before the points are read, since std::get on the expected element
        // throws for another kind. ClosePath holds no points, so for it this is the whole check.
        ASSERT_EQ(actual.index(), expected[i].index());
        if (const auto* m = std::get_if<MoveTo>(&actual)) expectNear(m->to, std::get<MoveTo>(expected[i]).to, "to");
        if (const auto* l = std::get_if<LineTo>(&actual)) expectNear(l->to, std::get<LineTo>(expected[i]).to, "to");
        if (const auto* q = std::get_if<QuadTo>(&actual)) {
            expectNear(q->control, std::get<QuadTo>(expected[i]).control, "control");
            expectNear(q->to, std::get<QuadTo>(expected[i]).to, "to");
        }
        // The end points and the centre do not tell which way round the arc runs; the sign of the
        // sweep does.
        if (const auto* a = std::get_if<ArcTo>(&actual)) {
            const ArcTo& e = std::get<ArcTo>(expected[i]);
            expectNear(a->start, e.start, "start");
            expectNear(a->end, e.end, "end");
            expectNear(a->centre, e.centre, "centre");
            EXPECT_NEAR(a->radius, e.radius, kTolerance);
            EXPECT_NEAR(a->startAngle, e.startAngle, kTolerance);
            EXPECT_NEAR(a->sweep, e.sweep, kTolerance);
        }
    }
}

// The flare takes 6 off both sides, so the walls stand at x 6 and 262 and curve out to the full
// width at the top. The lower corners begin 10 above the bottom, at y 22, and end 10 in from the
// walls, at x 16 and 252.
TEST(NotchShape, Outlines268By32WithRadius10AndFlare6) {
    expectPath(NotchShape{10, 6}.path({0, 0, 268, 32}),
               {MoveTo{{0, 0}}, QuadTo{{6, 0}, {6, 6}}, LineTo{{6, 22}}, QuadTo{{6, 32}, {16, 32}},
                LineTo{{252, 32}}, QuadTo{{262, 32}, {262, 22}}, LineTo{{262, 6}}, QuadTo{{262, 0}, {268, 0}},
                ClosePath{}});
}

// Here the origin is not zero in either axis: the left wall is at 120 + 6 = 126 and its corner
// starts at 10 + 196 - 22 = 184.
TEST(NotchShape, FollowsTheRectanglesOrigin) {
    expectPath(NotchShape{22, 6}.path({120, 10, 460, 196}),
               {MoveTo{{120, 10}}, QuadTo{{126, 10}, {126, 16}}, LineTo{{126, 184}}, QuadTo{{126, 206}, {148, 206}},
                LineTo{{552, 206}}, QuadTo{{574, 206}, {574, 184}}, LineTo{{574, 16}}, QuadTo{{574, 10}, {580, 10}},
                ClosePath{}});
}

// A zero flare or radius keeps the same nine elements; the curves concerned shrink to a single
// point instead of being left out. Code that walks the elements can therefore rely on their order.
TEST(NotchShape, WithoutFlareIsARectangleWithRoundedLowerCornersAndWithoutRadiusSquare) {
    expectPath(NotchShape{10, 0}.path({0, 0, 100, 40}),
               {MoveTo{{0, 0}}, QuadTo{{0, 0}, {0, 0}}, LineTo{{0, 30}}, QuadTo{{0, 40}, {10, 40}},
                LineTo{{90, 40}}, QuadTo{{100, 40}, {100, 30}}, LineTo{{100, 0}}, QuadTo{{100, 0}, {100, 0}},
                ClosePath{}});
    expectPath(NotchShape{0, 6}.path({0, 0, 100, 40}),
               {MoveTo{{0, 0}}, QuadTo{{6, 0}, {6, 6}}, LineTo{{6, 40}}, QuadTo{{6, 40}, {6, 40}},
                LineTo{{94, 40}}, QuadTo{{94, 40}, {94, 40}}, LineTo{{94, 6}}, QuadTo{{94, 0}, {100, 0}},
                ClosePath{}});
}

TEST(ScreenOutline, Of156By98HasTheNotchAndFourTangentArcCorners) {
    // With 156 by 98, r is 0.07 × 98 = 6.86 and the notch depth d is 0.05 × 98 = 4.9, with corners
    // k of 0.6 × 4.9 = 2.94. The notch is 0.12 × 156 = 18.72 wide, centred on 78, hence 68.64 to
    // 87.36.
    const double r = 6.86, d = 4.9, k = 2.94, left = 68.64, right = 87.36;
    // The arcs follow one another without lines between them. Each one carries its own start, and
    // the straight side is the gap from the end of the arc before, such as (156, r) to (156, 98 -
    // r).
    expectPath(screenOutline({0, 0, 156, 98}),
               {MoveTo{{r, 0}}, LineTo{{left, 0}}, LineTo{{left, d - k}}, QuadTo{{left, d}, {left + k, d}},
                LineTo{{right - k, d}}, QuadTo{{right, d}, {right, d - k}}, LineTo{{right, 0}},
                LineTo{{156 - r, 0}},
                ArcTo{{156 - r, 0}, {156, r}, {156 - r, r}, r, -kPi / 2, kPi / 2},
                ArcTo{{156, 98 - r}, {156 - r, 98}, {156 - r, 98 - r}, r, 0, kPi / 2},
                ArcTo{{r, 98}, {0, 98 - r}, {r, 98 - r}, r, kPi / 2, kPi / 2},
                ArcTo{{0, r}, {r, 0}, {r, r}, r, kPi, kPi / 2}, ClosePath{}});
}

TEST(ScreenOutline, KeepsTheNotchAtLeast4Deep) {
    // 100 × 60: r 4.2, notch 12 wide from 44 to 56, depth 4 (not 3), corner 2.4.
    const Path path = screenOutline({0, 0, 100, 60});
    expectNear(std::get<MoveTo>(path.elements()[0]).to, {4.2, 0}, "start");
    // Element 2 is the line down the notch's left side; it stops the corner's size above the
    // floor, at 4 - 2.4 = 1.6.
    expectNear(std::get<LineTo>(path.elements()[2]).to, {44, 1.6}, "notch side");
    const auto& corner = std::get<QuadTo>(path.elements()[3]);
    expectNear(corner.control, {44, 4}, "control");
    expectNear(corner.to, {46.4, 4}, "to");
}

TEST(ScreenOutline, EndsWhereItStarts) {
    const Path path = screenOutline({10, 20, 300, 200});
    const Point start = std::get<MoveTo>(path.elements().front()).to;
    // The last element is ClosePath, so the final arc is the one before it. For this rectangle r
    // is 14 and both points are (24, 20).
    expectNear(std::get<ArcTo>(path.elements()[path.elements().size() - 2]).end, start, "last arc end");
}

// The arc is fitted into the angle at corner, between the line from the current point and the line
// on toward the third point.
struct ArcCase {
    const char* name;
    Point from;
    Point corner;
    Point toward;
    double radius;
    PathElement expected;
};

class TangentArcTest : public ::testing::TestWithParam<ArcCase> {};

// Whatever the case, the call must append exactly one element after the opening move: the arc
// itself, or a line to the corner when no arc fits.
TEST_P(TangentArcTest, BuildsWhatArctBuilds) {
    const ArcCase& c = GetParam();
    Path path;
    path.moveTo(c.from);
    path.tangentArc(c.corner, c.toward, c.radius);
    SCOPED_TRACE(c.name);
    expectPath(path, {MoveTo{c.from}, c.expected});
}

const double kRoot3 = std::sqrt(3.0);
// The tangent points lie radius / tan(half the angle) from the corner. For 135 degrees and radius
// 1 that is 1 / tan(67.5°), which equals tan(22.5°).
const double kTan22 = std::tan(kPi / 8);

// For the 60 degree corner the distance is 1 / tan(30°) = √3, and the arc turns by 180 - 60 = 120
// degrees. With the current point at 9 and radius 3 the arc still starts at 7, behind that point.
// Lines that are parallel, a zero radius or a corner on the current point give a line to the
// corner.
INSTANTIATE_TEST_SUITE_P(
    Cases, TangentArcTest,
    ::testing::Values(
        ArcCase{"right angle, turning toward +y", {0, 0}, {10, 0}, {10, 10}, 2,
                ArcTo{{8, 0}, {10, 2}, {8, 2}, 2, -kPi / 2, kPi / 2}},
        ArcCase{"right angle, turning toward -y", {0, 0}, {10, 0}, {10, -10}, 2,
                ArcTo{{8, 0}, {10, -2}, {8, -2}, 2, kPi / 2, -kPi / 2}},
        ArcCase{"sharp 60 degree corner", {0, 0}, {10, 0}, {5, 5 * kRoot3}, 1,
                ArcTo{{10 - kRoot3, 0}, {10 - kRoot3 / 2, 1.5}, {10 - kRoot3, 1}, 1, -kPi / 2, 2 * kPi / 3}},
        ArcCase{"wide 135 degree corner", {0, 0}, {10, 0}, {20, 10}, 1,
                ArcTo{{10 - kTan22, 0}, {10 + kTan22 / std::sqrt(2.0), kTan22 / std::sqrt(2.0)},
                      {10 - kTan22, 1}, 1, -kPi / 2, kPi / 4}},
        ArcCase{"current point short of the tangent point", {9, 0}, {10, 0}, {10, 10}, 3,
                ArcTo{{7, 0}, {10, 3}, {7, 3}, 3, -kPi / 2, kPi / 2}},
        ArcCase{"straight on", {0, 0}, {10, 0}, {20, 0}, 2, LineTo{{10, 0}}},
        ArcCase{"straight back", {0, 0}, {10, 0}, {5, 0}, 2, LineTo{{10, 0}}},
        ArcCase{"zero radius", {0, 0}, {10, 0}, {10, 10}, 0, LineTo{{10, 0}}},
        ArcCase{"corner at the current point", {10, 0}, {10, 0}, {10, 10}, 2, LineTo{{10, 0}}}));

// With nothing to draw from there is no first line to be tangent to, so the path gets a move to
// the corner and no arc.
TEST(TangentArc, WithoutACurrentPointStartsAtTheCorner) {
    Path path;
    path.tangentArc({10, 0}, {10, 10}, 2);
    EXPECT_EQ(path.elements(), (std::vector<PathElement>{MoveTo{{10, 0}}}));
}

// Drawing goes on from the end of the arc, (10, 2), not from the corner at (10, 0). Closing then
// takes the current point back to where the subpath began.
TEST(TangentArc, LeavesTheCurrentPointOnTheSecondLine) {
    Path path;
    path.moveTo({0, 0});
    path.tangentArc({10, 0}, {10, 10}, 2);
    EXPECT_EQ(path.currentPoint(), (Point{10, 2}));
    path.close();
    EXPECT_EQ(path.currentPoint(), (Point{0, 0}));
}

}  // namespace
}  // namespace velmora

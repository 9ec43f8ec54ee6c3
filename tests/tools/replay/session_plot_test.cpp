#include "session_plot.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "replay_session.hpp"
#include "support/receiver_fixture.hpp"

namespace velmora {
namespace {

struct Seen {
    double time;
    Point projected;
    Point target;
};

struct SampleLog final : SampleObserver {
    void sampleFiltered(double time, Point projected, Point target) override {
        seen.push_back({time, projected, target});
    }
    std::vector<Seen> seen;
};

class SampleObserverTest : public test::ReceiverFixture {};

TEST_F(SampleObserverTest, SeesEachSampleProjectedAndFilteredWhenTheEngineMadeIt) {
    SampleLog log;
    receiver().engine().setSampleObserver(&log);
    write(test::aim(0, 0));
    wait(0.01);
    write(test::aim(10, 0));
    wait(0.01);
    write(test::click());  // not a sample

    ASSERT_EQ(log.seen.size(), 2u);
    // The first sample seeds the filter: the target is the projected centre itself.
    EXPECT_EQ(log.seen[0].time, kStart);
    EXPECT_EQ(log.seen[0].projected, (Point{720, 450}));
    EXPECT_EQ(log.seen[0].target, log.seen[0].projected);
    // The next is filtered: the target lags behind the point, which lies to the left.
    EXPECT_EQ(log.seen[1].time, kStart + 0.01);
    EXPECT_LT(log.seen[1].projected.x, 720 - 100);
    EXPECT_GT(log.seen[1].target.x, log.seen[1].projected.x);
    EXPECT_EQ(log.seen[1].target, receiver().engine().target());
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(SessionPlot, DrawsTheReplayedSamplesAndPressesInEveryPanel) {
    replay::SessionPlot plot("a <short> & sweet session");
    std::ostringstream output;
    replay::ReplaySession session(nullptr, output, &plot);
    for (const char* line : {"power 5", "write 0000000000", "wait 0.01", "write 00e80300000a00", "wait 0.01",
                             "write 00d00700001400", "write 0100000000", "write 0200000000", "wait 0.5"}) {
        session.run(replay::Words(line));
    }
    std::ostringstream svg;
    plot.writeSvg(svg);
    const std::string text = svg.str();

    EXPECT_TRUE(text.starts_with("<svg ")) << text.substr(0, 80);
    EXPECT_NE(text.find("<title>a &lt;short&gt; &amp; sweet session</title>"), std::string::npos);
    // The whole session lies within the detail's stretch: what the two overview panels
    // draw, the two detail panels draw again. Three samples, a dot each.
    EXPECT_EQ(count(text, "h0"), 4 * 3);
    // One left and one right press, a dashed line each.
    EXPECT_EQ(count(text, "stroke-dasharray"), 4 * 2);
    EXPECT_EQ(text.find("no aim samples"), std::string::npos);
}

TEST(SessionPlot, SaysSoWhenNothingMoved) {
    replay::SessionPlot plot("idle");
    std::ostringstream svg;
    plot.writeSvg(svg);
    EXPECT_NE(svg.str().find("no aim samples and no pointer moves"), std::string::npos);
}

}  // namespace
}  // namespace velmora

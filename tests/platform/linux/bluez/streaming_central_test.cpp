// Which central may stream, and what is said of the writes dropped meanwhile.
#include "platform/linux/bluez/streaming_central.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::linux_platform {
namespace {

using Write = StreamingCentral::Write;

constexpr char kA[] = "/org/bluez/hci0/dev_AA";
constexpr char kB[] = "/org/bluez/hci0/dev_BB";

struct Step {
    const char* central;
    double at;  // s
    // firstFromCentral marks a central not yet among the writers, accepted one that already is,
    // and dropped one that came during another's hold.
    Write expected;
};
struct HoldCase {
    const char* what;
    std::vector<Step> steps;
};

class StreamingHold : public ::testing::TestWithParam<HoldCase> {};

// A fresh rule runs through the steps in order, so each expected result depends on the writes
// before it.
TEST_P(StreamingHold, TheLastWriterHoldsTheLinkForItsHoldAfterItsLastWrite) {
    StreamingCentral rule;
    for (const Step& step : GetParam().steps)
        EXPECT_EQ(rule.write(step.central, step.at), step.expected) << step.central << " at " << step.at;
}

// The hold is 1.5 s and includes its end: after a write at 10.0, another central is dropped at
// 11.5 and accepted at 11.51. A write at 11.0 moves the end to 12.5, hence dropped at 12.4 and
// taken over at 12.6. In the last case A is still a writer at 30.0, so its return is accepted, not
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamingHold,
    ::testing::Values(
        HoldCase{"AnotherCentralWithinTheHoldIsDropped",
                 {{kA, 10.0, Write::firstFromCentral}, {kB, 11.0, Write::dropped}, {kA, 11.2, Write::accepted}}},
        HoldCase{"TheHoldStillCountsAtItsLastInstant",
                 {{kA, 10.0, Write::firstFromCentral}, {kB, 11.5, Write::dropped}}},
        HoldCase{"AnotherCentralTakesOverOnceTheHoldHasPassed",
                 {{kA, 10.0, Write::firstFromCentral}, {kB, 11.51, Write::firstFromCentral},
                  {kA, 12.0, Write::dropped}}},
        HoldCase{"EachWriteOfTheStreamerExtendsItsHold",
                 {{kA, 10.0, Write::firstFromCentral}, {kA, 11.0, Write::accepted}, {kB, 12.4, Write::dropped},
                  {kB, 12.6, Write::firstFromCentral}}},
        HoldCase{"ADroppedWriteDoesNotMakeItsCentralAWriter",
                 {{kA, 10.0, Write::firstFromCentral}, {kB, 10.5, Write::dropped}, {kB, 20.0, Write::firstFromCentral},
                  {kA, 30.0, Write::accepted}}}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(StreamingCentral, DroppedWritesAreReportedAtMostOnceASecondWithTheirCount) {
    StreamingCentral rule;
    rule.write(kA, 10.0);
    // The first drop is reported at once, with the central that holds the link, not the one that
    // was dropped.
    EXPECT_EQ(rule.dropped(10.1), (StreamingCentral::DropReport{1, kA}));
    EXPECT_EQ(rule.dropped(10.5), std::nullopt);
    EXPECT_EQ(rule.dropped(11.0), std::nullopt);
    // One second after the last report. The count of 3 covers the drops at 10.5, 11.0 and 11.1.
    EXPECT_EQ(rule.dropped(11.1), (StreamingCentral::DropReport{3, kA}));
}

TEST(StreamingCentral, AStreamerWithoutANameIsReportedAsEmpty) {
    StreamingCentral rule;
    rule.write("", 10.0);
    // An empty name is still a streamer, so the drop is reported like any other.
    EXPECT_EQ(rule.dropped(10.1), (StreamingCentral::DropReport{1, ""}));
}

TEST(StreamingCentral, AnUnsubscriptionNamesTheStreamerElseAWriterAndComesOnce) {
    StreamingCentral rule;
    EXPECT_EQ(rule.unsubscribed(), std::nullopt);  // nobody was there

    rule.subscribed();
    // A subscriber that has not written has no known name, so its departure is empty; nullopt
    // means that there was nobody to depart.
    EXPECT_EQ(rule.unsubscribed(), (StreamingCentral::Departure{""}));

    rule.write(kA, 10.0);
    rule.write(kB, 20.0);  // now B streams; A still a writer
    // B took over at 20.0. A is not reported in its own right, yet the writers are cleared with
    // it.
    EXPECT_EQ(rule.unsubscribed(), (StreamingCentral::Departure{kB}));
    EXPECT_EQ(rule.unsubscribed(), std::nullopt);
    EXPECT_TRUE(rule.writers().empty());
}

TEST(StreamingCentral, AGoneStreamerFreesTheLinkAtOnceAndOnlyWritersCount) {
    StreamingCentral rule;
    rule.subscribed();
    rule.write(kA, 10.0);
    EXPECT_FALSE(rule.gone(kB));
    EXPECT_TRUE(rule.gone(kA));
    EXPECT_FALSE(rule.gone(kA));
    // At 10.1 A's hold would have run until 11.5; its departure ended it early.
    EXPECT_EQ(rule.write(kB, 10.1), Write::firstFromCentral);
    // The last writer gone takes the subscription with it.
    EXPECT_TRUE(rule.gone(kB));
    EXPECT_EQ(rule.unsubscribed(), std::nullopt);
}

}  // namespace
}  // namespace velmora::linux_platform

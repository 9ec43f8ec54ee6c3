/*
 * Writes packets to a receiver through the shared fixture and checks what comes out: the console
 * log, posted mouse events and scrolls, the published live state and the engine. A parameterised
 * test covers packets that must be dropped without effect, and the others take the gestures and
 * the watch description in turn. The log accumulates over a test, so a later comparison either
 * includes the earlier lines or follows a clear of the console.
 */
#include <gtest/gtest.h>

#include "support/receiver_fixture.hpp"

namespace velmora::test {
namespace {

class PacketDispatchTest : public ReceiverFixture {};

constexpr const char* kWatch61 =
    R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch"})";

struct DroppedCase {
    const char* why;
    Bytes packet;
};

class DroppedPacketTest : public ReceiverFixture, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(DroppedPacketTest, LeavesNoTrace) {
    write(GetParam().packet);
    EXPECT_EQ(output(), "");
    EXPECT_TRUE(mouse().empty());
    EXPECT_TRUE(platform.input.scrolls().empty());
    EXPECT_EQ(live.clicks.get(), 0);
    // A dropped packet does not count as a sign of a streaming watch, so the phase stays where it
    // began.
    EXPECT_EQ(live.phase.get(), Phase::waiting);
    EXPECT_FALSE(receiver().engine().target());
    EXPECT_EQ(platform.peripheral.responses().size(), 1u);  // the batch is still answered
}

// The two four-byte rows have a known opcode but too few bytes, and 8 and 255 are opcodes nothing
// handles. The last row is long enough and its text parses as JSON, but the object has none of the
// description's fields.
INSTANTIATE_TEST_SUITE_P(
    Packets, DroppedPacketTest,
    ::testing::Values(DroppedCase{"empty", {}}, DroppedCase{"four-byte click", {1, 0, 0, 0}},
                      DroppedCase{"four-byte aim", {0, 0, 0, 0}},
                      DroppedCase{"opcode 8", {8, 0, 0, 0, 0}},
                      DroppedCase{"opcode 255", {255, 1, 0, 0, 0, 0, 0}},
                      DroppedCase{"lone info opcode", {6}},
                      DroppedCase{"five-byte info is JSON", {6, '{', '}', ' ', ' '}}),
    [](const auto& row) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "opcode 8"
        // becomes "opcode_8". The cast is needed because isalnum is undefined for a negative char.
        std::string n = row.param.why;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(PacketDispatchTest, ClicksAreLoggedCountedAndPosted) {
    write({click(), rightClick(), click()});
    EXPECT_EQ(output(), "\nclick\n\nright click\n\nclick\n");
    EXPECT_EQ(live.clicks.get(), 3);
    // A click posts three events, a move, a press and a release, so three clicks make nine and the
    // right click in the middle takes indexes 3 to 5.
    ASSERT_EQ(mouse().size(), 9u);
    EXPECT_EQ(mouse()[3].type, MouseEventType::moved);
    EXPECT_EQ(mouse()[4].type, MouseEventType::rightDown);
    EXPECT_EQ(mouse()[4].button, MouseButton::right);
    EXPECT_EQ(mouse()[5].type, MouseEventType::rightUp);
}

TEST_F(PacketDispatchTest, ScrollPassesTheSignedValueOnZeroIncluded) {
    // The two ends of the 16-bit range show that the value is neither clamped nor read as
    // unsigned.
    write({scroll(0), scroll(120), scroll(-32768), scroll(32767)});
    EXPECT_EQ(platform.input.scrolls(), (std::vector<std::int32_t>{0, 120, -32768, 32767}));
    EXPECT_EQ(output(), "");
}

TEST_F(PacketDispatchTest, RecenterLogsAndToastsButLeavesTheEngineAlone) {
    write(aim(10, 5, 1000));
    const auto target = receiver().engine().target();
    const auto filter = receiver().engine().filterX();
    // Drops whatever the aim logged, so that the comparison below sees the recenter alone.
    platform.console.clear();
    write(recenter());
    EXPECT_EQ(output(), "\ncentered\n");
    EXPECT_EQ(live.toast.get(), Toast::centered);
    EXPECT_EQ(receiver().engine().target(), target);
    EXPECT_EQ(receiver().engine().filterX(), filter);
}

TEST_F(PacketDispatchTest, PauseAndResumeSwitchThePhaseFromAnyPhase) {
    write(pause(true));
    EXPECT_EQ(output(), "\npaused\n");
    EXPECT_EQ(live.phase.get(), Phase::paused);
    EXPECT_EQ(live.toast.get(), Toast::paused);
    write(aim(0, 0));  // samples do not end a pause
    EXPECT_EQ(live.phase.get(), Phase::paused);
    write(pause(false));
    // The log still holds the first line, and nothing between the two shows that the aim was
    // silent.
    EXPECT_EQ(output(), "\npaused\n\nresumed\n");
    EXPECT_EQ(live.phase.get(), Phase::live);
    EXPECT_EQ(live.toast.get(), Toast::resumed);
}

TEST_F(PacketDispatchTest, PauseWithADragHeldDropsFirst) {
    write(aim(0, 0));
    write(grab(true));
    platform.console.clear();
    write(pause(true));
    // The drop has to come first, or the button would still be held when the pause begins.
    EXPECT_EQ(output(), "\ndrop\n\npaused\n");
    EXPECT_FALSE(receiver().engine().dragging());
}

TEST_F(PacketDispatchTest, ASecondGrabAndADropWithoutGrabDoNothing) {
    // Nothing is held yet, so there is no button to release and no event may be posted.
    write(grab(false));
    EXPECT_EQ(output(), "");
    EXPECT_TRUE(mouse().empty());
    write(grab(true));
    write(grab(true));
    EXPECT_EQ(output(), "\ngrab\n");
    EXPECT_EQ(mouse().size(), 2u);
    write(grab(false));
    EXPECT_EQ(output(), "\ngrab\n\ndrop\n");
}

TEST_F(PacketDispatchTest, AFirstDescriptionIsLoggedStoredAndPublished) {
    write(info(kWatch61));
    EXPECT_EQ(output(), "\nApple Watch Series 6 (Watch6,1), watchOS 10.1\n");
    ASSERT_TRUE(live.watch.get());
    EXPECT_EQ(live.watch.get()->name, "My Watch");
    EXPECT_EQ(receiver().watchInfo(), live.watch.get());
}

TEST_F(PacketDispatchTest, TheWebPageIsLoggedWithItsSystemAndBrowserAsItNamesThem) {
    write(info(R"({"model":"Web1,1","os":"Android 14 \u00b7 Chrome 156","battery":-1,"charging":false,"name":"Pixel 8"})"));
    EXPECT_EQ(output(), "\nPhone (web page) (Web1,1), Android 14 \xC2\xB7 Chrome 156\n");
}

TEST_F(PacketDispatchTest, ResendsAreIgnoredAndOnlyAModelChangeIsLogged) {
    write(info(kWatch61));
    int published = 0;
    auto stream = live.watch.subscribe([&](const auto&) { ++published; });
    // Starts the count afresh in case subscribing itself delivered the current value.
    published = 0;

    write(info(kWatch61));
    EXPECT_EQ(published, 0);

    // Battery and charging differ but the model does not, so this is published and not logged.
    write(info(R"({"model":"Watch6,1","os":"10.1","battery":79,"charging":true,"name":"My Watch"})"));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(live.watch.get()->battery, 79);

    // A model without a known name is logged as plain "Apple Watch" with its identifier.
    write(info(R"({"model":"Watch9,9","os":"11","battery":79,"charging":true,"name":"My Watch"})"));
    EXPECT_EQ(published, 2);
    EXPECT_EQ(output(),
              "\nApple Watch Series 6 (Watch6,1), watchOS 10.1\n"
              "\nApple Watch (Watch9,9), watchOS 11\n");
}

TEST_F(PacketDispatchTest, UndecodableDescriptionsChangeNothing) {
    write(info(kWatch61));
    const auto stored = live.watch.get();
    platform.console.clear();
    // Each text fails in its own way: empty, an array instead of an object, cut short, fields
    // absent, and not UTF-8.
    for (const char* bad : {"", "[]", "{", R"({"model":"Watch6,1"})", "\xff\xfe"}) {
        write(info(bad));
    }
    EXPECT_EQ(output(), "");
    EXPECT_EQ(live.watch.get(), stored);
    EXPECT_EQ(receiver().watchInfo(), stored);
}

TEST_F(PacketDispatchTest, BytesPastTheFieldsAreIgnored) {
    Bytes longClick = click(500);
    longClick.insert(longClick.end(), {9, 9, 9});
    write(longClick);
    EXPECT_EQ(output(), "\nclick\n");
    EXPECT_EQ(live.clicks.get(), 1);
}

}  // namespace
}  // namespace velmora::test

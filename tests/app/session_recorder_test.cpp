/*
 * Checks that a session recorded while the program runs on the simulated platform plays back to
 * the same result. The fixture gives the program the recorder's peripheral, trust and pairing
 * agent, so simulated radio events pass through the recorder, which writes script lines into a
 * string. The tests compare that script with expected lines, or feed it to a replay session and
 * compare the outcome with the live one. A last test covers the file writer on disk. State meant
 * for the script's opening block has to be set before startProgram, and the tests move the clock
 * by hand.
 */
#include "app/session_recorder.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/program.hpp"
#include "app/record_file.hpp"
#include "platform/sim/sim_platform.hpp"
#include "replay_session.hpp"
#include "support/packets.hpp"

namespace velmora {
namespace {

using test::Bytes;

// Keeps the script in memory, joined in the order written, for tests to compare or play back.
struct TextWriter final : RecordWriter {
    void write(std::string_view lines) override { text.append(lines); }
    std::string text;
};

// A program on the simulated platform with the recorder between the Receiver and its
// peripheral, driven as the radio would drive it.
class RecordedSession : public ::testing::Test {
protected:
    static constexpr double kStart = 1000.123;  // s

    // The sink comes first so that no observation made during start-up is lost. The recorder must
    // exist before the program, which is built from the recorder's peripheral, trust and pairing
    // agent.
    void startProgram(const std::vector<std::string>& arguments) {
        live.recorder.setSink([this](const sim::SimRecorder::Observation& o) { liveObservations.push_back(o); });
        recorder.emplace(script, arguments,
                         SessionRecorder::Platform{live.peripheral, live.trust, live.input, live.scheduler,
                                                   live.hostName, live.defaults, &live.pairingAgent});
        program = std::make_unique<Program>(
            arguments, ProgramPlatform{live.mainQueue, live.serialQueue, recorder->peripheral(), live.input,
                                       live.scheduler, live.hostName, live.console, live.defaults,
                                       recorder->trust(), {}, recorder->pairingAgent()});
        live.scheduler.runDue();
    }
    void at(double t) { live.scheduler.advanceTo(t); }
    void onQueue(std::function<void()> task) {
        live.serialQueue.post(std::move(task));
        live.scheduler.runDue();
    }
    void power(ManagerState state) {
        onQueue([this, state] { live.peripheral.reportState(state); });
    }
    // Delivers all the requests as one batch. In the script a request appears as its bytes in hex,
    // as "none" when it has no value and as "empty" when the value has no bytes.
    void writeRequests(const std::vector<std::optional<Bytes>>& requests, const std::string& central = "c1") {
        onQueue([this, requests, central] { live.peripheral.deliverWrites(central, requests); });
    }
    void write(const Bytes& value, const std::string& central = "c1") { writeRequests({value}, central); }
    void unsubscribe(const std::string& central) {
        onQueue([this, central] { live.peripheral.unsubscribe(central); });
    }

    // The recorded script played through velmora-replay's session; its standard output.
    std::string replay(std::vector<sim::SimRecorder::Observation>& observations) {
        std::ostringstream out;
        std::ostringstream observed;
        replay::ReplaySession session(&observed, out);
        std::istringstream lines(script.text);
        for (std::string line; std::getline(lines, line);) {
            const replay::Words words(line);
            if (words.empty() || words[0].starts_with("#")) continue;
            session.run(words);
        }
        std::istringstream jsonLines(observed.str());
        for (std::string line; std::getline(jsonLines, line);) {
            observations.push_back(sim::SimRecorder::Observation::parse(line));
        }
        return out.str();
    }

    // Members are destroyed from the bottom up: the program goes before the recorder it uses, and
    // the recorder before the script and the platform it was given.
    sim::SimPlatform live{kStart};
    TextWriter script;
    std::vector<sim::SimRecorder::Observation> liveObservations;
    std::optional<SessionRecorder> recorder;
    std::unique_ptr<Program> program;
};

// What the program did to the outside world: the link's answers and the posted input.
std::vector<std::string> effects(const std::vector<sim::SimRecorder::Observation>& observations) {
    // Other kinds of observation are left out of the comparison. The rest are kept in order as
    // whole text, so a difference in one field or in the order fails the test.
    static const std::set<std::string> kinds{"mouse",     "scroll",      "respond",         "latency",
                                             "advertise", "add-service", "remove-services", "pairing-answer"};
    std::vector<std::string> out;
    for (const auto& o : observations) {
        if (kinds.contains(o.at("kind").get<std::string>())) out.push_back(o.dump());
    }
    return out;
}

TEST_F(RecordedSession, WritesEachEventAsAScriptLineAfterTheStateAtStart) {
    live.defaults.preload("speed", 0.8);
    live.defaults.preload("quick", 0.02);
    live.defaults.preload("pinned", true);
    live.hostName.set("Desk");
    live.input.setDisplays({{0, 0, 1440, 900}, {1440, -100.5, 1280, 1024}});
    live.input.setCursor({10.5, 20});
    // So that the cursor stays where it was set.
    live.input.setRefuseEvents(true);
    startProgram({"1.25", "steady=0.6"});
    at(kStart + 0.25);
    power(ManagerState::poweredOn);
    // 1000.123 + 1.1 is expected as 1001.2230000000001: times are written with the digits needed
    // to read back the same double.
    at(kStart + 1.1);
    // In the expected line, 00d007e803e803 holds little-endian numbers after the first byte:
    // 0x07d0 is 2000 for 20, 0x03e8 is 1000 for 10, and the last 0x03e8 is the stamp.
    writeRequests({test::aim(20, 10, 0x03e8), std::nullopt, Bytes{}}, "/org/bluez/hci0/dev_A");
    at(kStart + 1.2);
    write(test::click(), "/org/bluez/hci0/dev_A");
    at(kStart + 1.3);
    live.input.setDisplays({{0, 0, 1920, 1080}});
    // An empty batch is still an event, recorded as a bare "write" without its sender. The display
    // change made just before is expected ahead of this event's "at" line.
    writeRequests({}, "c9");
    unsubscribe("/org/bluez/hci0/dev_A");

    EXPECT_EQ(script.text,
              "# A session recorded by velmora --record; play it back with velmora-replay.\n"
              "args 1.25 steady=0.6\n"
              "store speed 0.8\n"
              "store quick 0.02\n"
              "store pinned true\n"
              "trusted yes\n"
              "hostname Desk\n"
              "displays clear\n"
              "display 0 0 1440 900\n"
              "display 1440 -100.5 1280 1024\n"
              "start 1000.123\n"
              "at 1000.373\n"
              "power 5\n"
              "at 1001.2230000000001\n"
              "write from=/org/bluez/hci0/dev_A 00d007e803e803 none empty\n"
              "at 1001.3230000000001\n"
              "cursor 10.5 20\n"
              "write from=/org/bluez/hci0/dev_A 0100000000\n"
              "displays clear\n"
              "display 0 0 1920 1080\n"
              "at 1001.423\n"
              "write\n"
              "at 1001.423\n"
              "cursor 10.5 20\n"
              "unsubscribe from=/org/bluez/hci0/dev_A\n");
}

// Tuning a recording means editing its args line, so there is one without arguments too.
TEST_F(RecordedSession, WritesAnEmptyArgsLineWithoutArguments) {
    startProgram({});
    EXPECT_THAT(script.text, ::testing::StartsWith(
                                 "# A session recorded by velmora --record; play it back with velmora-replay.\n"
                                 "args\n"
                                 "trusted yes\n"));
}

TEST_F(RecordedSession, PlaysBackToTheSameOutputAndInput) {
    live.defaults.preload("quick", 0.02);
    live.trust.setTrusted(false);
    // Spaces and a non-ASCII letter must survive the trip through a script line.
    live.hostName.set("Ein sehr langer Rechnername im Büro");
    live.input.setDisplays({{0, 0, 1440, 900}, {1440, -60, 1280, 1024}});
    live.input.setCursor({333.25, 444.5});
    startProgram({"1.25", "steady=0.6"});

    double t = kStart + 0.0137;
    at(t);
    power(ManagerState::poweredOff);
    at(t += 0.5);
    power(ManagerState::poweredOn);
    // A click before any sample lands on the cursor.
    at(t += 0.2);
    write(test::click());

    // A figure-eight at an uneven rate, with the watch's own millisecond stamps.
    const auto stamp = [](double time) { return static_cast<std::uint16_t>(std::lround(time * 1000) % 65536); };
    const auto figure = [&](double from, double seconds, const std::string& central) {
        // The clock stops at the last sample, before the end time that is returned: for 1.5 s the
        // 133rd and last sample is at about 1.4916 s.
        for (double s = from; s < from + seconds; s += 0.0113) {
            at(s);
            // One full turn takes 2 s, and the vertical part runs twice as fast, which draws the
            // eight.
            const double phase = 2 * 3.141592653589793 * (s - from) / 2;
            write(test::aim(14 * std::sin(phase), 7 * std::sin(2 * phase), stamp(s)), central);
        }
        return from + seconds;
    };
    t = figure(t + 0.3, 1.5, "c1");
    // Stamped 20 ms before the end of the figure, so earlier than the last sample, though it
    // arrives after it.
    write(test::click(stamp(t - 0.02)));
    write(test::rightClick());
    write(test::grab(true, stamp(t)));
    t = figure(t + 0.01, 0.4, "c1");
    write(test::grab(false, stamp(t)));
    // One batch from a second central mixes a description, a missing value, an empty value and an
    // aim. The os text in it is the source of the "watchOS 11.2" looked for below.
    writeRequests({test::info(R"({"model":"Watch7,5","os":"11.2","battery":64,"charging":false,"name":"W"})"),
                   std::nullopt, Bytes{}, test::aim(3, 2)},
                  "c2");
    write(test::pause(true));
    at(t += 0.7);
    write(test::pause(false));
    live.input.setDisplays({{0, 0, 1920, 1080}});
    t = figure(t + 0.05, 0.5, "c1");
    // Silence: the watch is lost; then the mouse moves by hand and a click follows it.
    at(t += 2);
    live.input.setCursor({1200.75, 15});
    write(test::click());
    t = figure(t + 0.4, 0.3, "c1");
    write(test::scroll(-37));
    write(test::recenter());
    at(t += 0.05);
    unsubscribe("c1");
    at(t + 0.5);

    std::vector<sim::SimRecorder::Observation> replayed;
    const std::string output = replay(replayed);
    // The session said something on every path the script takes.
    for (const char* line : {"state 4", "Advertising", "\nclick\n", "\nright click\n", "\ngrab\n", "\ndrop\n",
                             "watchOS 11.2", "\npaused\n", "\nresumed\n", "\nwatch lost\n", "\ncentered\n",
                             "\nwatch disconnected\n", "\rpointer", "Velmora cannot move the pointer"}) {
        EXPECT_NE(live.console.text().find(line), std::string::npos) << line;
    }
    EXPECT_EQ(output, live.console.text());
    EXPECT_EQ(effects(replayed), effects(liveObservations));
}

TEST_F(RecordedSession, PairingRequestsAndTheUsersAnswersPlayBackAsTheyWereGivenOneLineEach) {
    startProgram({"secure=1"});
    power(ManagerState::poweredOn);
    at(kStart + 1);
    // A device names itself: its name may hold what would start a script line.
    onQueue([this] { live.pairingAgent.request("Ada's\nat 0\nWatch", 42); });
    at(kStart + 3);
    // The answer is given directly rather than through onQueue, so runDue follows to carry out
    // whatever it left due.
    program->pairingPrompt()->answer(false);
    live.scheduler.runDue();
    at(kStart + 5);
    onQueue([this] { live.pairingAgent.request("Ada's Watch"); });
    at(kStart + 6);
    program->pairingPrompt()->answer(true);
    live.scheduler.runDue();
    at(kStart + 8);
    onQueue([this] { live.pairingAgent.request("Ada's Watch"); });
    // Nobody chooses within these 32 s, yet a third pairing answer is expected below, so waiting
    // alone must produce one.
    at(kStart + 40);  // unanswered

    EXPECT_THAT(script.text, ::testing::HasSubstr("\npairing ask passkey=42 Ada's at 0 Watch\n"));
    EXPECT_THAT(script.text, ::testing::HasSubstr("\nchoose Don't Pair\n"));
    EXPECT_THAT(script.text, ::testing::HasSubstr("\nchoose Pair\n"));
    // A recording ends at its last event; playback runs on to where the live session was.
    script.text += "at 1040.123\n";
    std::vector<sim::SimRecorder::Observation> replayed;
    replay(replayed);
    const auto answers = effects(liveObservations);
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                            [](const std::string& o) { return o.find("pairing-answer") != std::string::npos; }),
              3);
    EXPECT_EQ(effects(replayed), answers);
}

TEST(RecordFile, KeepsEveryWriteAndSaysWhyItCannotOpen) {
    const auto directory = std::filesystem::temp_directory_path() / ("velmora-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const auto path = directory / "session.replay";
    std::string why;
    {
        auto file = RecordFile::open(path.string(), why);
        ASSERT_TRUE(file) << why;
        file->write("start 1\n");
        // Already on disk before the writer goes away.
        std::ifstream early(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(early), {}), "start 1\n");
        file->write("at 2\npower 5\n");
    }
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "start 1\nat 2\npower 5\n");

    // The parent directory does not exist and open must not create it; it returns an empty result
    // and puts the path and the system's reason in why.
    EXPECT_FALSE(RecordFile::open((directory / "missing" / "x.replay").string(), why));
    EXPECT_NE(why.find("missing/x.replay: No such file"), std::string::npos) << why;
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace velmora

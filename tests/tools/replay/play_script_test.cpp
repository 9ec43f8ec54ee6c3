// velmora-replay's script reader: a script runs to its end, or stops at its first fault
// with one line naming the script and the line.
#include "play_script.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace velmora::replay {
namespace {

TEST(PlayScript, RunsToTheEndOrStopsAtTheFirstFaultWithItsLine) {
    struct Case {
        const char* what;
        const char* script;
        const char* errors;  // empty when the script runs to its end
    };
    const Case cases[] = {
        {"a session", "# a comment\n\nstart 10\npower 5\nwait 1\nsnapshot\n", ""},
        {"an unknown command", "start\nfly away\nwait 1\n", "s:2: "},
        {"time going back", "start 100\nat 99\n", "s:2: time cannot go back\n"},
        // Idle time costs nothing, however long.
        {"an uptime far ahead", "power 5\nat 1e12\nsnapshot\n", ""},
        // The frame timer woken so far ahead used to overflow its count of frames.
        {"a wait past the latest uptime", "write 0501000400\nunsubscribe\nwait 1e110\nunsubscribe\n",
         "s:3: time beyond 1e12 s of uptime\n"},
        {"a start past the latest uptime", "start 1e13\n", "s:1: time beyond 1e12 s of uptime\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream script(c.script);
        std::ostringstream observations;
        std::ostringstream output;
        std::ostringstream errors;
        ReplaySession session(&observations, output);
        const bool ran = playScript(script, "s", session, errors);
        EXPECT_EQ(ran, std::string(c.errors).empty());
        if (std::string(c.errors).ends_with('\n')) {
            EXPECT_EQ(errors.str(), c.errors);
        } else {
            EXPECT_TRUE(errors.str().starts_with(c.errors)) << errors.str();
            EXPECT_EQ(errors.str().find('\n'), errors.str().size() - 1) << errors.str();
        }
    }
}

}  // namespace
}  // namespace velmora::replay

/*
 * Runs ignoredSettings on a table of command-line arguments and stored defaults, and compares the
 * whole returned list with the expected one. The comparison covers the wording, the number and the
 * order of the notes, so a change to any of these fails a row. Each row is one run of the single
 * parameterised test, which fills the simulated defaults store first and then makes the call.
 */
#include "app/setting_notes.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/sim_platform.hpp"

namespace velmora {
namespace {

using Stored = std::vector<std::pair<std::string, sim::SimDefaultsStore::Value>>;

// Text in the stored column is wrapped in std::string so that it arrives as a string value,
// distinct from the doubles and bools beside it. The type matters, because a stored value of the
// wrong type earns a note.
struct NotesCase {
    const char* name;
    std::vector<std::string> arguments;
    Stored stored;
    std::vector<std::string> notes;
};

// GoogleTest builds a new fixture for each row, so values preloaded for one row cannot reach the
// next.
class IgnoredSettings : public ::testing::TestWithParam<NotesCase> {
protected:
    sim::SimPlatform platform{100};
};

TEST_P(IgnoredSettings, SayWhereEachCameFromWhyAndWhatIsUsed) {
    const NotesCase& c = GetParam();
    for (const auto& [key, value] : c.stored) platform.defaults.preload(key, value);
    EXPECT_EQ(ignoredSettings(c.arguments, platform.defaults), c.notes);
}

// The rows pin the fallback order: argument, then settings file, then default. With {"0"} and a
// stored speed of 1.25, the note rejects '0' and names 1.25. With {"-1", "nan"} and nothing
// stored, -1 still counts as the first number, so 'nan' is surplus, and the speed falls to 1. The
// surplus note comes before the one on the speed itself. A usable argument hides a bad stored
// value completely, so that row expects no notes.
INSTANTIATE_TEST_SUITE_P(
    Sources, IgnoredSettings,
    ::testing::Values(
        NotesCase{"UsableValuesSayNothing",
                  {"1.25", "steady=0.5", "quick=0", "secure=1"},
                  {{"speed", 0.8}, {"pinned", true}, {"secure", false}},
                  {}},
        NotesCase{"ZeroSpeedFallsToTheStore", {"0"}, {{"speed", 1.25}},
                  {"ignoring speed '0' from the command line (must be a number above 0); "
                   "using 1.25 from the settings file"}},
        NotesCase{"NegativeAndNanSpeedsFallToTheDefault", {"-1", "nan"}, {},
                  {"ignoring 'nan' from the command line (the speed is the first number, -1)",
                   "ignoring speed '-1' from the command line (must be a number above 0); "
                   "using 1 (the default)"}},
        NotesCase{"TextAndSecondNumber", {"abc", "1.4", "2"}, {},
                  {"ignoring 'abc' from the command line (not a number, nor a setting; see velmora --help)",
                   "ignoring '2' from the command line (the speed is the first number, 1.4)"}},
        NotesCase{"BadFilterValues", {"steady=-1", "quick=abc"}, {{"steady", 0.5}},
                  {"ignoring steady '-1' from the command line (must be a number, 0 or more); "
                   "using 0.5 from the settings file",
                   "ignoring quick 'abc' from the command line (must be a number, 0 or more); "
                   "using 0.01 (the default)"}},
        NotesCase{"TextSettingsAreSettingsTooAndCountOnce", {"input=x11", "adapter=hci1", "adapter=hci2"}, {},
                  {"ignoring 'adapter=hci2' from the command line (only the first adapter= counts)"}},
        NotesCase{"UnknownNameAndRepeatedName", {"speed=2", "steady=0.6", "steady=0.7", "stedy=1"}, {},
                  {"ignoring 'speed=2' from the command line (not a setting; see velmora --help)",
                   "ignoring 'steady=0.7' from the command line (only the first steady= counts)",
                   "ignoring 'stedy=1' from the command line (not a setting; see velmora --help)"}},
        NotesCase{"StoredValuesOfTheWrongTypeOrRange", {},
                  {{"speed", std::string("fast")}, {"steady", std::string("calm")}, {"quick", -0.5},
                   {"pinned", std::string("maybe")}},
                  {"ignoring speed 'fast' from the settings file (must be a number above 0); "
                   "using 1 (the default)",
                   "ignoring steady 'calm' from the settings file (not a number); using 0",
                   "ignoring quick '-0.5' from the settings file (must be a number, 0 or more); "
                   "using 0.01 (the default)",
                   "ignoring pinned 'maybe' from the settings file (must be true or false); using false"}},
        NotesCase{"StoreIsNotConsultedBehindAUsableArgument", {"2", "steady=1"},
                  {{"speed", std::string("fast")}, {"steady", -1.0}},
                  {}},
        NotesCase{"SecureThatIsNotANumber", {"secure=yes"}, {{"secure", true}},
                  {"ignoring secure 'yes' from the command line (must be a number: 0 off, else on); "
                   "using on from the settings file"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velmora

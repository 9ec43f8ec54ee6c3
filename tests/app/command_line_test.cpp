/*
 * Checks parseCommandLine by handing it word lists and comparing the action, the words left for
 * the settings, the record path and the message. A table of cases covers how words are sorted and
 * which option decides; the separate tests after it cover the texts for a fault, for help and for
 * the version.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Action = CommandLine::Action;
using Words = std::vector<std::string>;

struct Case {
    const char* name;
    Words arguments;
    Action action;
    Words settings;
    std::optional<std::string> record;
};

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, SplitsOptionsFromSettings) {
    const Case& c = GetParam();
    const CommandLine parsed = parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    // Rows that end in help, version or fail leave settings and record blank, and those fields are
    // not compared for them.
    if (c.action == Action::run) {
        EXPECT_EQ(parsed.settingsArguments, c.settings);
        EXPECT_EQ(parsed.recordPath, c.record);
    }
}

// The leftmost deciding word wins: in ShortHelp "-h" settles the matter before "--bogus", while in
// UnknownOptionBeforeHelp "--bogus" does so before "--help". Each row's name becomes part of a
// test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineCases,
    ::testing::Values(
        Case{"Nothing", {}, Action::run, {}, std::nullopt},
        Case{"SettingsPassUntouched", {"1.25", "steady=0.6", "quick=0.02", "secure=1", "abc", "-x"},
             Action::run, {"1.25", "steady=0.6", "quick=0.02", "secure=1", "abc", "-x"}, std::nullopt},
        Case{"NegativeNumberIsASetting", {"-1"}, Action::run, {"-1"}, std::nullopt},
        Case{"RecordTakesTheNextWordEvenANumber", {"--record", "1.5", "2"}, Action::run, {"2"}, "1.5"},
        Case{"RecordJoined", {"steady=1", "--record=s.replay"}, Action::run, {"steady=1"}, "s.replay"},
        Case{"RecordWithoutFile", {"--record"}, Action::fail, {}, std::nullopt},
        Case{"RecordJoinedEmpty", {"--record="}, Action::fail, {}, std::nullopt},
        Case{"Help", {"1.2", "--help"}, Action::help, {}, std::nullopt},
        Case{"ShortHelp", {"1.2", "-h", "--bogus"}, Action::help, {}, std::nullopt},
        Case{"Version", {"--version"}, Action::version, {}, std::nullopt},
        Case{"FirstDecidingOptionWins", {"--version", "--bogus"}, Action::version, {}, std::nullopt},
        Case{"UnknownOptionBeforeHelp", {"--bogus", "--help"}, Action::fail, {}, std::nullopt},
        Case{"DoubleDashAloneIsUnknown", {"--"}, Action::fail, {}, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& row) { return row.param.name; });

TEST(CommandLine, UnknownOptionNamesItAndPointsToHelp) {
    const CommandLine parsed = parseCommandLine(Words{"--speed=2"});
    EXPECT_EQ(parsed.message,
              "velmora: unknown option '--speed=2'\nTry 'velmora --help' for more information.\n");
    EXPECT_EQ(kCommandLineFault, 2);
}

TEST(CommandLine, HelpNamesEverySettingAndWhereTheyAreStored) {
    const std::string help = parseCommandLine(Words{"--help"}).message;
    for (const char* text : {"SPEED", "steady=NUMBER", "quick=NUMBER", "secure=1", "--record FILE",
                             "--version", "--help", "$XDG_CONFIG_HOME/velmora/velmora.conf",
                             "(default 1)", "(default 0.8)", "(default 0.01)"}) {
        // Streams the text so that a failure says which one is missing from the help.
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    // The macro must expand to a string literal, since it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(parseCommandLine(Words{"--version"}).message, "velmora " VELMORA_TEST_VERSION "\n");
}

}  // namespace
}  // namespace velmora

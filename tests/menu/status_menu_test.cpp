/*
 * Checks what the status menu shows when opened and how its icon behaves between openings. The
 * content tests put Live, the simulated platform and the arguments in place first and then call
 * open(), which builds the menu on first use and returns its items for comparison as text or field
 * by field. The icon tests change the phase without opening anything, since the icon listens to
 * Live for as long as the menu object exists.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "menu_fixture.hpp"

namespace velmora::test {
namespace {

using Lines = std::vector<std::string>;

// The table below spells this watch out as "Desk · Apple Watch Ultra · 87% charging", so the two
// have to change together.
const WatchInfo kDesk{"Watch6,18", "11.0", 87, true, "Desk"};

// One row of the table: the state to set up, then the complete menu expected, in the notation of
// render(). The login status has no visible effect when installed is false.
struct MenuCase {
    const char* story;
    Phase phase;
    std::optional<WatchInfo> watch;
    bool trusted;
    bool installed;
    LoginItemStatus login;
    bool pinned;
    Lines lines;
};

// The two aliases after this class add nothing to the fixture. They give its tests suite names of
// their own.
class MenuContents : public MenuFixture, public ::testing::WithParamInterface<MenuCase> {};
using MenuOpening = MenuFixture;
using StatusIcon = MenuFixture;

TEST_P(MenuContents, FollowsPhaseWatchTrustBundleAndLogin) {
    const MenuCase& c = GetParam();
    // Everything is set before open(), so the menu is built and filled with the whole state in
    // place.
    live.phase = c.phase;
    live.watch = c.watch;
    live.pinned = c.pinned;
    platform.trust.setTrusted(c.trusted);
    platform.bundle.setInstalledApplication(c.installed);
    platform.loginItem.setStatus(c.login);
    EXPECT_EQ(render(open()), c.lines);
}

// The first row has login enabled but no installed application, so "Open at Login" is missing. A
// known watch adds a second disabled line. Missing trust adds the allow line together with a
// separator of its own. A login that awaits approval or is not found shows the item without a
// checkmark.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuContents,
    ::testing::Values(
        MenuCase{"WaitingBareAndTrusted", Phase::waiting, std::nullopt, true, false,
                 LoginItemStatus::enabled, false,
                 {"Waiting for your watch: open Velmora on it (disabled)", "-", "Pointer Speed >",
                  "Steadiness >", "Keep Notch Panel Open", "-", "About Velmora",
                  "Quit Velmora ^q"}},
        MenuCase{"LiveWithWatchUntrustedInstalledLoginEnabledPinned", Phase::live, kDesk, false,
                 true, LoginItemStatus::enabled, true,
                 {"Connected (disabled)", "Desk · Apple Watch Ultra · 87% charging (disabled)", "-",
                  "Allow Velmora to Move the Pointer\u2026", "-", "Pointer Speed >",
                  "Steadiness >", "Keep Notch Panel Open [x]", "Open at Login [x]", "-",
                  "About Velmora", "Quit Velmora ^q"}},
        MenuCase{"PausedLoginAwaitingApproval", Phase::paused, kDesk, true, true,
                 LoginItemStatus::requiresApproval, false,
                 {"Paused on the watch (disabled)",
                  "Desk · Apple Watch Ultra · 87% charging (disabled)", "-", "Pointer Speed >",
                  "Steadiness >", "Keep Notch Panel Open", "Open at Login", "-", "About Velmora",
                  "Quit Velmora ^q"}},
        MenuCase{"IdleLoginNotRegistered", Phase::idle, std::nullopt, true, true,
                 LoginItemStatus::notRegistered, false,
                 {"Watch disconnected (disabled)", "-", "Pointer Speed >", "Steadiness >",
                  "Keep Notch Panel Open", "Open at Login", "-", "About Velmora",
                  "Quit Velmora ^q"}},
        MenuCase{"IdleLoginNotFoundUntrusted", Phase::idle, std::nullopt, false, true,
                 LoginItemStatus::notFound, true,
                 {"Watch disconnected (disabled)", "-",
                  "Allow Velmora to Move the Pointer\u2026", "-", "Pointer Speed >",
                  "Steadiness >", "Keep Notch Panel Open [x]", "Open at Login", "-",
                  "About Velmora", "Quit Velmora ^q"}}),
    [](const auto& row) { return std::string(row.param.story); });

TEST_F(MenuOpening, AppNameFromTheBundleTitlesWaitingAboutAndQuit) {
    // The menu takes its name from the bundle, so the name is set before open() creates the menu.
    platform.bundle.setDisplayName("Pointer");
    const Lines lines = render(open());
    EXPECT_EQ(lines.front(), "Waiting for your watch: open Pointer on it (disabled)");
    EXPECT_EQ(lines[lines.size() - 2], "About Pointer");
    EXPECT_EQ(lines.back(), "Quit Pointer ^q");
}

TEST_F(MenuOpening, AllowLineComesAndGoesWithTrustAtEachOpening) {
    const std::string allow = "Allow Velmora to Move the Pointer\u2026";
    platform.trust.setTrusted(false);
    EXPECT_EQ(render(open())[2], allow);
    platform.trust.setTrusted(true);
    EXPECT_EQ(render(open())[2], "Pointer Speed >");
    platform.trust.setTrusted(false);
    const Lines lines = render(open());
    EXPECT_EQ(lines[2], allow);
    // The allow line brings its own separator. Without it, "Pointer Speed" moves up to index 2 and
    // no double separator is left.
    EXPECT_EQ(lines[3], "-");
    // Each opening asks without a prompt.
    EXPECT_EQ(platform.trust.checks(), (std::vector<bool>{false, false, false}));
}

TEST_F(MenuOpening, AllowLineSaysWhatTheSessionAtHandNeeds) {
    platform.trust.setTrusted(false);
    // The second string of the advice becomes the title of the allow line, in place of the usual
    // text.
    platform.trust.setAdvice({"no way here", "Needs Something Else\u2026"});
    EXPECT_EQ(render(open())[2], "Needs Something Else\u2026");
}

TEST_F(MenuOpening, OnlyActionItemsAndSubmenuParentsAreEnabled) {
    // The installed application and the watch add the login item and the watch line, so that the
    // rule is checked on more kinds of item.
    platform.bundle.setInstalledApplication(true);
    live.watch = kDesk;
    for (const MenuItem& item : open()) {
        if (item.separator) continue;
        // An item is enabled exactly when it has an action or a submenu. The status and watch
        // lines have neither and stay disabled.
        EXPECT_EQ(item.enabled, static_cast<bool>(item.action) || !item.submenu.empty())
            << item.title;
    }
}

// The speed submenu for a given speed: titles, the values handed to the action, and
// the checkmark within 0.001.
struct PresetCase {
    const char* story;
    // A bare number sets the speed and "steady=" sets the steadiness. What is not given keeps its
    // default, which is the Normal row.
    std::vector<std::string> arguments;
    Lines speed;
    Lines steadiness;
};

class PresetMarks : public MenuFixture, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(PresetMarks, CheckTheRowWithinOneThousandth) {
    // The menu reads the arguments when it is built, so they have to be in place before open().
    arguments = GetParam().arguments;
    const Menu& shown = open();
    EXPECT_EQ(render(itemTitled(shown, "Pointer Speed").submenu), GetParam().speed);
    EXPECT_EQ(render(itemTitled(shown, "Steadiness").submenu), GetParam().steadiness);
}

// The presets are 0.8, 1.0, 1.25 and 1.6 for speed and 0.5, 0.8 and 1.4 for steadiness. JustInside
// is 0.0009 away from 1.25 and from 1.4, so both rows are checked. JustOutside is 0.0011 away from
// 1.25 and from 0.5, so no row is. At 1.1 the speed is 0.1 from Normal and 0.15 from Fast, and the
// nearest preset is not checked instead.
INSTANTIATE_TEST_SUITE_P(
    Table, PresetMarks,
    ::testing::Values(
        PresetCase{"Defaults", {}, {"Slow", "Normal [x]", "Fast", "Fastest"},
                   {"Steadier", "Normal [x]", "More Responsive"}},
        PresetCase{"BetweenPresets", {"1.1"}, {"Slow", "Normal", "Fast", "Fastest"},
                   {"Steadier", "Normal [x]", "More Responsive"}},
        PresetCase{"JustInside", {"1.2491", "steady=1.4009"}, {"Slow", "Normal", "Fast [x]", "Fastest"},
                   {"Steadier", "Normal", "More Responsive [x]"}},
        PresetCase{"JustOutside", {"1.2511", "steady=0.4989"}, {"Slow", "Normal", "Fast", "Fastest"},
                   {"Steadier", "Normal", "More Responsive"}},
        PresetCase{"Lowest", {"0.8", "steady=0.5"}, {"Slow [x]", "Normal", "Fast", "Fastest"},
                   {"Steadier [x]", "Normal", "More Responsive"}}),
    [](const auto& row) { return std::string(row.param.story); });

TEST_F(MenuOpening, PresetRowsCarryTheirValues) {
    const Menu& shown = open();
    std::vector<double> speeds;
    // A row without a value would come out as -1 and fail the comparison below, instead of being
    // skipped.
    for (const MenuItem& item : itemTitled(shown, "Pointer Speed").submenu)
        speeds.push_back(item.representedValue.value_or(-1));
    EXPECT_EQ(speeds, (std::vector<double>{0.8, 1.0, 1.25, 1.6}));
    std::vector<double> steadiness;
    for (const MenuItem& item : itemTitled(shown, "Steadiness").submenu)
        steadiness.push_back(item.representedValue.value_or(-1));
    EXPECT_EQ(steadiness, (std::vector<double>{0.5, 0.8, 1.4}));
}

TEST_F(MenuOpening, StoredSpeedChecksItsPreset) {
    // Stored before open() builds the menu, which then starts from 1.25 instead of the default
    // 1.0.
    platform.defaults.preload("speed", 1.25);
    EXPECT_EQ(render(itemTitled(open(), "Pointer Speed").submenu),
              (Lines{"Slow", "Normal", "Fast [x]", "Fastest"}));
}

TEST_F(MenuOpening, MenuObservationListsItemsAndSeparators) {
    live.phase = Phase::live;
    const auto items = sim::SimStatusItem::describe(open());
    // Compares the dumped text, so the order of the keys counts as well as their values. An item
    // without a submenu has null there, not an empty list.
    EXPECT_EQ(items[0].dump(),
              R"({"title":"Connected","enabled":false,"checked":false,"key":"","submenu":null})");
    EXPECT_EQ(items[1].dump(), R"({"separator":true})");
    EXPECT_EQ(items[2]["title"], "Pointer Speed");
    // Index 1 is the Normal row, checked because the speed is at its default of 1.0.
    EXPECT_EQ(items[2]["submenu"][1].dump(),
              R"({"title":"Normal","enabled":true,"checked":true,"key":"","submenu":null})");
    EXPECT_EQ(items.back()["key"], "q");
}

// The icon follows the phase stream; only live shows the rays, waiting and idle dim it.
TEST_F(StatusIcon, IconFollowsThePhaseFromCreationOn) {
    using Icon = sim::SimStatusItem::Icon;
    // Building the menu already sets the icon for the current phase. The second field of Icon
    // tells whether it is dimmed.
    menu();
    EXPECT_EQ(platform.statusItem.icon(), (Icon{"cursorarrow", true}));
    struct Step {
        Phase phase;
        Icon icon;
    };
    // Live comes up twice, so the rays have to return after they were taken away. Paused shares
    // its symbol with idle and waiting but is not dimmed.
    const Step steps[] = {
        {Phase::live, {"cursorarrow.rays", false}},
        {Phase::paused, {"cursorarrow", false}},
        {Phase::idle, {"cursorarrow", true}},
        {Phase::live, {"cursorarrow.rays", false}},
        {Phase::waiting, {"cursorarrow", true}},
    };
    for (const Step& step : steps) {
        // Writing the phase updates the icon within the assignment, so no queue needs to run
        // before the check.
        live.phase = step.phase;
        EXPECT_EQ(platform.statusItem.icon(), step.icon) << name(step.phase);
    }
}

TEST_F(StatusIcon, IconIsATemplateDescribedByTheAppName) {
    platform.bundle.setBundleName("Pointer");
    menu();
    // The bundle name serves as the description, as no display name was set. The final true marks
    // the image as a template.
    EXPECT_EQ(platform.statusItem.image(), (SymbolImage{"cursorarrow", "Pointer", true}));
}

TEST_F(StatusIcon, IconFollowsPhasesPublishedByTheReceiver) {
    menu();
    // The phase is set in a task on the serial queue and reaches Live in a later one. Running the
    // due tasks carries it all the way to the icon.
    platform.serialQueue.post([this] { receiver.setPhase(Phase::live); });
    platform.scheduler.runDue();
    EXPECT_EQ(platform.statusItem.icon().symbol, "cursorarrow.rays");
}

TEST_F(StatusIcon, MissingSymbolClearsTheImageButStillDims) {
    menu();
    // Goes live while symbols still exist, so that there is an image to clear. The next phase
    // change then finds no symbol, and idle must still dim the icon.
    live.phase = Phase::live;
    platform.statusItem.setSymbolsAvailable(false);
    live.phase = Phase::idle;
    EXPECT_EQ(platform.statusItem.icon(), (sim::SimStatusItem::Icon{std::nullopt, true}));
}

TEST_F(StatusIcon, WithoutAButtonTheIconIsLeftAloneAndTheMenuStillWorks) {
    // Set before the menu is built, because building it would otherwise set and dim the icon for
    // the waiting phase.
    platform.statusItem.setHasButton(false);
    menu();
    live.phase = Phase::live;
    EXPECT_EQ(platform.statusItem.image(), std::nullopt);
    EXPECT_FALSE(platform.statusItem.dimmed());
    // The menu does not depend on the button: the item can still be chosen and its action runs.
    choose({"Keep Notch Panel Open"});
    EXPECT_TRUE(live.pinned.get());
}

TEST_F(StatusIcon, IconStopsFollowingOnceTheMenuIsGone) {
    menu();
    dropMenu();
    live.phase = Phase::live;
    // The plain arrow set at creation remains. Had the menu still been listening, live would have
    // brought the rays.
    EXPECT_EQ(platform.statusItem.icon().symbol, "cursorarrow");
    // Asks the status item directly, because the fixture's open() would build a new menu.
    EXPECT_TRUE(platform.statusItem.open().empty());
}

}  // namespace
}  // namespace velmora::test

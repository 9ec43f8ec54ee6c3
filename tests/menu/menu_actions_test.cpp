/*
 * Works the status menu by choosing items by title and checks what each choice does to the store,
 * the menu's settings, the receiver's engine and the simulated system services. Stored values and
 * arguments are set up before the first menu() call, because that call builds the menu from them.
 * StoreWrites is attached after it, so that it records the choice and not the setup. The fixture's
 * choose() also runs the due tasks, so their effects can be checked straight after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.hpp"

namespace velmora::test {
namespace {

using MenuActions = MenuFixture;

// The store writes as the platform saw them, in order.
class StoreWrites {
public:
    // The sink keeps the address of this object, so the object must stay where it was made while
    // the platform reports. Observations of other kinds are skipped.
    explicit StoreWrites(sim::SimPlatform& platform) {
        platform.recorder.setSink([this](const sim::SimRecorder::Observation& o) {
            // The value is written as JSON, so a double keeps its decimal point, as in
            // "speed=1.0", and a flag reads "pinned=true".
            if (o["kind"] == "store") writes_.push_back(o["key"].get<std::string>() + "=" + o["value"].dump());
        });
    }
    const std::vector<std::string>& operator()() const { return writes_; }

private:
    std::vector<std::string> writes_;
};

TEST_F(MenuActions, PickingFastSavesAllThreeValuesAndAppliesThem) {
    platform.defaults.preload("steady", 0.8);
    arguments = {"quick=0.02"};
    menu();
    StoreWrites writes(platform);
    choose({"Pointer Speed", "Fast"});

    // One pick writes the whole set. The quick value of 0.02 came from the arguments, and the pick
    // is what puts it in the store.
    EXPECT_EQ(writes(), (std::vector<std::string>{"speed=1.25", "steady=0.8", "quick=0.02"}));
    const PointerSettings expected{1.25, 0.8, 0.02};
    EXPECT_EQ(menu().settings(), expected);
    EXPECT_EQ(receiver.engine().settings(), expected);
    // The steady value ends up as the filters' minCutoff and the quick value as their beta.
    EXPECT_EQ(receiver.engine().filterX().minCutoff, 0.8);
    EXPECT_EQ(receiver.engine().filterY().beta, 0.02);
    EXPECT_EQ(render(itemTitled(open(), "Pointer Speed").submenu),
              (std::vector<std::string>{"Slow", "Normal", "Fast [x]", "Fastest"}));
}

TEST_F(MenuActions, PickingASteadinessReachesBothFilters) {
    // An argument without a key is the speed. Picking a steadiness therefore stores 1.6 too, next
    // to the new 1.4 and the default 0.01.
    arguments = {"1.6"};
    choose({"Steadiness", "More Responsive"});

    EXPECT_EQ(platform.defaults.doubleValue("speed"), 1.6);
    EXPECT_EQ(platform.defaults.doubleValue("steady"), 1.4);
    EXPECT_EQ(platform.defaults.doubleValue("quick"), 0.01);
    EXPECT_EQ(receiver.engine().settings(), (PointerSettings{1.6, 1.4, 0.01}));
    EXPECT_EQ(receiver.engine().filterX().minCutoff, 1.4);
    EXPECT_EQ(receiver.engine().filterY().minCutoff, 1.4);
    EXPECT_EQ(render(itemTitled(open(), "Steadiness").submenu),
              (std::vector<std::string>{"Steadier", "Normal", "More Responsive [x]"}));
}

TEST_F(MenuActions, PickingTheCheckedPresetWritesAndAppliesTheSameValuesAgain) {
    menu();
    StoreWrites writes(platform);
    choose({"Pointer Speed", "Normal"});
    choose({"Pointer Speed", "Normal"});
    // A pick is not compared with the current settings first: two picks of the checked row give
    // two full rounds of three writes.
    EXPECT_EQ(writes(), (std::vector<std::string>{"speed=1.0", "steady=0.8", "quick=0.01",
                                                  "speed=1.0", "steady=0.8", "quick=0.01"}));
    // Default settings are 1.0, 0.8 and 0.01, the same values as the writes above.
    EXPECT_EQ(receiver.engine().settings(), PointerSettings{});
}

TEST_F(MenuActions, LaterPicksKeepEarlierOnes) {
    choose({"Pointer Speed", "Slow"});
    // This pick starts from the settings the first one left, so the speed stays at 0.8 while the
    // steadiness goes from 0.8 to 0.5.
    choose({"Steadiness", "Steadier"});
    EXPECT_EQ(receiver.engine().settings(), (PointerSettings{0.8, 0.5, 0.01}));
    EXPECT_EQ(platform.defaults.doubleValue("speed"), 0.8);
}

TEST_F(MenuActions, AnItemWithoutAValueIsIgnored) {
    menu();
    StoreWrites writes(platform);
    // The actions are called directly, because the preset rows in the menu all carry a value.
    menu().pickSpeed(MenuItem{});
    menu().pickSteadiness(MenuItem{});
    // Runs whatever the calls may have queued, so that a late write would be caught by the checks
    // below.
    platform.scheduler.runDue();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(menu().settings(), PointerSettings{});
}

TEST_F(MenuActions, TogglingThePinTwiceReturnsItAndTheStoreToWhereTheyWere) {
    int changes = 0;
    // Counts one delivery on subscribing and one for each toggle, 3 in all, which also shows that
    // building the menu does not write the pin.
    const auto watching = live.pinned.subscribe([&](const bool&) { ++changes; });
    menu();
    StoreWrites writes(platform);
    choose({"Keep Notch Panel Open"});
    EXPECT_TRUE(live.pinned.get());
    // Live stores every write of the pin, and the action stores what it then reads.
    EXPECT_EQ(writes(), (std::vector<std::string>{"pinned=true", "pinned=true"}));
    EXPECT_EQ(itemTitled(open(), "Keep Notch Panel Open").checked, true);

    choose({"Keep Notch Panel Open"});
    EXPECT_FALSE(live.pinned.get());
    EXPECT_FALSE(platform.defaults.boolValue("pinned"));
    // The first delivery is the current value at subscription.
    EXPECT_EQ(changes, 3);
}

// One row of the login table: the status found, the operation it must lead to and the status left
// behind. The story becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
struct LoginCase {
    const char* story;
    LoginItemStatus before;
    const char* op;
    LoginItemStatus after;
};

class LoginToggle : public MenuFixture, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginToggle, UnregistersWhenEnabledAndRegistersOtherwise) {
    // Without an installed application the menu has no "Open at Login" item, and choose() would
    // fail the test.
    platform.bundle.setInstalledApplication(true);
    platform.loginItem.setStatus(GetParam().before);
    choose({"Open at Login"});
    // The flag in a recorded change tells whether it succeeded. It is true here and false in the
    // test of a refused change.
    EXPECT_EQ(platform.loginItem.changes(),
              (std::vector<sim::SimLoginItem::Change>{{GetParam().op, true}}));
    EXPECT_EQ(platform.loginItem.status(), GetParam().after);
    // Opens the menu afresh, so the checkmark reflects the status after the change.
    EXPECT_EQ(itemTitled(open(), "Open at Login").checked,
              GetParam().after == LoginItemStatus::enabled);
    EXPECT_EQ(platform.console.text().find("Open at Login"), std::string::npos);
}

// Enabled is the one status that leads to unregistering. RequiresApproval and NotFound count as
// off, just like NotRegistered, so choosing the item registers.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginToggle,
    ::testing::Values(
        LoginCase{"Enabled", LoginItemStatus::enabled, "unregister", LoginItemStatus::notRegistered},
        LoginCase{"NotRegistered", LoginItemStatus::notRegistered, "register",
                  LoginItemStatus::enabled},
        LoginCase{"RequiresApproval", LoginItemStatus::requiresApproval, "register",
                  LoginItemStatus::enabled},
        LoginCase{"NotFound", LoginItemStatus::notFound, "register", LoginItemStatus::enabled}),
    [](const auto& row) { return std::string(row.param.story); });

TEST_F(MenuActions, AFailedLoginChangePrintsOneLineAndChangesNothing) {
    platform.bundle.setInstalledApplication(true);
    platform.loginItem.setStatus(LoginItemStatus::enabled);
    platform.loginItem.setFailing(true);
    menu();
    platform.console.clear();
    choose({"Open at Login"});
    EXPECT_EQ(platform.console.text(), "Open at Login: denied\n");
    EXPECT_EQ(platform.loginItem.changes(),
              (std::vector<sim::SimLoginItem::Change>{{"unregister", false}}));
    // The checkmark comes from the status and not from the attempt, so it stays on after the
    // refused change.
    EXPECT_TRUE(itemTitled(open(), "Open at Login").checked);

    // Repeats the refusal in the other direction: from an unregistered status the attempt is to
    // register, and the item stays unchecked.
    platform.loginItem.setStatus(LoginItemStatus::notRegistered);
    platform.console.clear();
    choose({"Open at Login"});
    EXPECT_EQ(platform.console.text(), "Open at Login: denied\n");
    EXPECT_FALSE(itemTitled(open(), "Open at Login").checked);
}

TEST_F(MenuActions, AllowLineAsksWithAPromptAndOpensTheHelpPage) {
    platform.trust.setTrusted(false);
    menu();
    choose({"Allow Velmora to Move the Pointer\u2026"});
    // One check without a prompt for the opening, then the one with it.
    EXPECT_EQ(platform.trust.checks(), (std::vector<bool>{false, true}));
    EXPECT_EQ(platform.urlOpener.opened(), (std::vector<std::string>{kHelpUrl}));
}

TEST_F(MenuActions, OpeningTheHelpPageWhenAlreadyTrustedStillOpensIt) {
    // Called directly, since a trusted session has no allow line to choose. No menu is opened
    // either, so the one check recorded is the one with a prompt.
    menu().openAccessibility();
    EXPECT_EQ(platform.trust.checks(), (std::vector<bool>{true}));
    EXPECT_EQ(platform.urlOpener.opened(), (std::vector<std::string>{kHelpUrl}));
}

TEST_F(MenuActions, AboutShowsTheWindowWithTheCreditsLine) {
    choose({"About Velmora"});
    ASSERT_EQ(platform.aboutWindow.shown().size(), 1u);
    const std::string& credits = platform.aboutWindow.shown().front();
    EXPECT_FALSE(credits.empty());
    // The credits have to be a single line of text.
    EXPECT_EQ(credits.find('\n'), std::string::npos);
}

TEST_F(MenuActions, QuitAsksThePlatformToEnd) {
    choose({"Quit Velmora"});
    // The simulated platform just counts the request, so the test process carries on.
    EXPECT_EQ(platform.termination.requests(), 1);
}

TEST_F(MenuActions, ActionsThatChangeNoSettingPrintNothing) {
    // Needed for the "Open at Login" item chosen below to exist.
    platform.bundle.setInstalledApplication(true);
    menu();
    platform.console.clear();
    for (const char* title : {"Keep Notch Panel Open", "Open at Login", "About Velmora"}) choose({title});
    // The speed pick writes settings and is held to the same silence on the console.
    choose({"Pointer Speed", "Fast"});
    EXPECT_EQ(platform.console.text(), "");
}

// Choosing by titles is how the replay tool works the menu; these are its errors.
TEST_F(MenuActions, ChoosingAMissingDisabledOrSubmenuItemIsRefused) {
    menu();
    struct Case {
        std::vector<std::string> path;
        const char* error;
    };
    // A path is followed title by title and the error names the title where it stopped: "Turbo" in
    // the fourth row, not "Pointer Speed". The first row relies on the application not being
    // installed, which is how the fixture starts.
    const Case cases[] = {
        {{"Open at Login"}, "no menu item \"Open at Login\""},
        {{"Waiting for your watch: open Velmora on it"},
         "menu item \"Waiting for your watch: open Velmora on it\" is disabled"},
        {{"Pointer Speed"}, "menu item \"Pointer Speed\" opens a submenu"},
        {{"Pointer Speed", "Turbo"}, "no menu item \"Turbo\""},
        {{"Quit Velmora", "Now"}, "menu item \"Quit Velmora\" has no submenu"},
        {{}, "no menu item given"},
    };
    // Goes to the status item directly, because the fixture's choose() would turn the expected
    // error into a test failure.
    for (const Case& c : cases) EXPECT_EQ(platform.statusItem.choose(c.path), c.error);
    // The path "Quit Velmora", "Now" must be refused as a whole, without acting on its first
    // title.
    EXPECT_EQ(platform.termination.requests(), 0);
}

}  // namespace
}  // namespace velmora::test

/*
 * Runs the login item against real files under a temporary XDG_CONFIG_HOME, checking both the
 * reported status and what is left on disk. Registering and unregistering return an optional
 * message, where nullopt means success. The fixture sets the variable before a test and restores
 * it afterwards. Two tests do without the fixture: one checks Exec quoting as a plain string
 * conversion, the other builds a temporary install prefix to see when the program counts as
 * installed.
 */
#include "platform/linux/qt/xdg_login_item.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/base/linux_bundle_info.hpp"

namespace velmora::linux_platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the autostart folder on the way, since the fixture starts without one; existing text is
// replaced.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A fresh folder as $XDG_CONFIG_HOME for each test.
class XdgLoginItemTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart; tests in one process reuse the path, hence the
        // removal first.
        home = fs::temp_directory_path() / ("velmora-login-" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        // Stays nullopt when the variable was unset, so TearDown unsets it again instead of
        // setting it to an empty value.
        if (const char* saved = std::getenv("XDG_CONFIG_HOME")) savedHome = saved;
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    void TearDown() override {
        if (savedHome) setenv("XDG_CONFIG_HOME", savedHome->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(home);
    }

    fs::path entry() const { return home / "autostart" / "velmora.desktop"; }

    fs::path home;
    std::optional<std::string> savedHome;
    // Constructed before SetUp changes the environment, so the folder has to be looked up at the
    // time of a call, not in the constructor.
    XdgLoginItem login{"/usr/local/bin/velmora"};
};

TEST_F(XdgLoginItemTest, RegisteringWritesAnAutostartEntryAndUnregisteringRemovesIt) {
    EXPECT_EQ(XdgLoginItem::entryPath(), entry().string());
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);

    EXPECT_EQ(login.registerItem(), std::nullopt);
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);
    EXPECT_EQ(read(entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Velmora\n"
              "Comment=Use your watch as an air mouse\n"
              "Exec=\"/usr/local/bin/velmora\"\n"
              "Icon=velmora\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");

    EXPECT_EQ(login.unregisterItem(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(login.unregisterItem(), std::nullopt) << "nothing to remove is no failure";
}

TEST_F(XdgLoginItemTest, AnEntrySwitchedOffWithHiddenIsNotRegisteredUntilWrittenAgain) {
    struct Case {
        const char* text;
        LoginItemStatus status;
    };
    // Spaces around = are accepted, and Hidden counts in the [Desktop Entry] group alone: in the
    // fourth case it belongs to an action, so the entry stays enabled. An empty file is enabled
    // too, as it exists and has no Hidden=true.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nHidden=true\nExec=velmora\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nHidden = true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nHidden=false\nExec=velmora\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=velmora\n[Desktop Action x]\nHidden=true\n", LoginItemStatus::enabled},
        {"", LoginItemStatus::enabled},
    };
    for (const Case& c : cases) {
        write(entry(), c.text);
        EXPECT_EQ(login.status(), c.status) << c.text;
    }
    write(entry(), cases[0].text);
    EXPECT_EQ(login.registerItem(), std::nullopt);
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);
    EXPECT_EQ(read(entry()).find("Hidden"), std::string::npos);
}

TEST_F(XdgLoginItemTest, FailuresSayWhatCouldNotBeDoneAndChangeNothing) {
    // A plain file where the autostart folder belongs.
    write(home / "autostart", "not a folder");
    const auto error = login.registerItem();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find((home / "autostart").string()), std::string::npos) << *error;
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);

    // A folder where the entry belongs: neither written over nor removed.
    fs::remove(home / "autostart");
    // The inner folder keeps the entry non-empty: an ordinary remove call would succeed in
    // deleting an empty directory.
    fs::create_directories(entry() / "inside");
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    const auto writeError = login.registerItem();
    ASSERT_TRUE(writeError);
    EXPECT_EQ(writeError->rfind("cannot write " + entry().string(), 0), 0u) << *writeError;
    const auto removeError = login.unregisterItem();
    ASSERT_TRUE(removeError);
    EXPECT_EQ(removeError->rfind("cannot remove " + entry().string(), 0), 0u) << *removeError;
    EXPECT_TRUE(fs::is_directory(entry() / "inside"));
}

TEST(XdgExecArgument, QuotesThePathAsOneArgumentOfTheExecKey) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two escapes apply in turn: inside the quotes a backslash goes before ", $, ` and \, then the
    // desktop file's string rules double the backslashes. So a"b becomes a\"b and then a\\"b, and
    // one backslash ends as four. A percent sign doubles because % starts a field code; a newline
    // becomes \n in the second step alone.
    const Case cases[] = {
        {"/usr/bin/velmora", R"("/usr/bin/velmora")"},
        {"/opt/My Apps/velmora", R"("/opt/My Apps/velmora")"},
        {"/opt/a\"b/velmora", R"("/opt/a\\"b/velmora")"},
        {"/opt/$HOME`x`/velmora", R"("/opt/\\$HOME\\`x\\`/velmora")"},
        {"/opt/back\\slash/velmora", R"("/opt/back\\\\slash/velmora")"},
        {"/opt/100%/velmora", R"("/opt/100%%/velmora")"},
        {"/opt/new\nline/velmora", R"("/opt/new\nline/velmora")"},
    };
    for (const Case& c : cases) EXPECT_EQ(XdgLoginItem::execArgument(c.path), c.exec) << c.path;
}

TEST(LinuxBundleInfo, InstalledWhereTheDesktopEntrySitsBesideTheProgramFolder) {
    const fs::path prefix = fs::temp_directory_path() / ("velmora-prefix-" + std::to_string(getpid()));
    fs::remove_all(prefix);
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "libexec");
    EXPECT_EQ(LinuxBundleInfo::installedPrefix((prefix / "bin").string()), std::nullopt);

    write(prefix / "share/applications/velmora.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(LinuxBundleInfo::installedPrefix((prefix / "bin").string()), prefix.string());
    // As a path, the parent of bin/ is bin itself, so the trailing slash needs handling to reach
    // the same prefix.
    EXPECT_EQ(LinuxBundleInfo::installedPrefix((prefix / "bin/").string()), prefix.string());
    EXPECT_EQ(LinuxBundleInfo::installedPrefix((prefix / "libexec").string()), std::nullopt)
        << "only a program in bin is the installed one";

    const LinuxBundleInfo bundle((prefix / "bin").string());
    EXPECT_TRUE(bundle.isInstalledApplication());
    // The entry written above has no Name key, so the display name does not come from it.
    EXPECT_EQ(bundle.displayName(), "Velmora");
    EXPECT_FALSE(LinuxBundleInfo((prefix / "libexec").string()).isInstalledApplication());
    fs::remove_all(prefix);
}

}  // namespace
}  // namespace velmora::linux_platform

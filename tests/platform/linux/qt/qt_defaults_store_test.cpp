/*
 * Runs QtDefaultsStore against a real settings file in a temporary configuration directory. The
 * fixture redirects XDG_CONFIG_HOME before a test opens a store, so the user's own settings are
 * not touched. Tests put text into the file by hand or through a store, then open another store to
 * see what reached the disk. Stderr is captured around construction and around writes, because the
 * store reports a file it cannot parse, read or write there and carries on.
 */
#include "platform/linux/qt/qt_defaults_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace velmora::linux_platform {
namespace {

namespace fs = std::filesystem;

// A fresh XDG_CONFIG_HOME for each test, restored afterwards.
class QtDefaultsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-config-XXXXXX").string();
        // mkdtemp() replaces the X's in the string itself, so the path may be copied to
        // configHome_ only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        configHome_ = pattern;
        // Copied before setenv(), which may invalidate the pointer that getenv() returned.
        if (const char* saved = std::getenv("XDG_CONFIG_HOME")) saved_ = saved;
        setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    }
    // A variable that was not set before is removed again, since setting it to an empty text would
    // be a different state.
    void TearDown() override {
        if (saved_)
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(configHome_);
    }

    fs::path file() const { return configHome_ / "velmora" / "velmora.conf"; }

    // The temporary stream closes at the end of its statement, so the bytes are in the file before
    // a test opens a store on it.
    void writeFile(const std::string& bytes) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }

    std::string readFile() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path configHome_;
    std::optional<std::string> saved_;
};

TEST_F(QtDefaultsStoreTest, WritesAtOnceUnderTheXdgConfigDirectoryAndReadsBack) {
    EXPECT_EQ(QtDefaultsStore::defaultPath(), file().string());
    {
        QtDefaultsStore store;
        // An absent key reads as 0 or false, the same as a stored zero; only contains() tells them
        // apart.
        EXPECT_FALSE(store.contains("speed"));
        EXPECT_EQ(store.doubleValue("speed"), 0);
        EXPECT_FALSE(store.boolValue("pinned"));

        store.setDouble("speed", 1.25);
        store.setDouble("steady", 0.5);
        store.setDouble("quick", 0.01);
        store.setBool("pinned", true);
        // On disk while the store is still open: nothing waits for exit.
        const std::string text = readFile();
        EXPECT_NE(text.find("speed=1.25"), std::string::npos) << text;
        EXPECT_NE(text.find("quick=0.01"), std::string::npos) << text;
        EXPECT_NE(text.find("pinned=true"), std::string::npos) << text;
    }
    QtDefaultsStore reopened;
    EXPECT_TRUE(reopened.contains("speed"));
    EXPECT_EQ(reopened.doubleValue("speed"), 1.25);
    EXPECT_EQ(reopened.doubleValue("steady"), 0.5);
    EXPECT_EQ(reopened.doubleValue("quick"), 0.01);
    EXPECT_TRUE(reopened.boolValue("pinned"));

    reopened.setBool("pinned", false);
    // A second store reads the change while the first is still open, so it must come from the
    // file.
    EXPECT_FALSE(QtDefaultsStore().boolValue("pinned"));
}

// The whole word has to be a number, apart from spaces around it: "1.5x" and "1, 2" give 0, not
// 1.5 or 1. The words true and false count as 1 and 0. A key whose value is unusable is still
// present.
TEST_F(QtDefaultsStoreTest, PresentValuesThatAreNotNumbersReadAsZero) {
    struct Case {
        const char* key;
        const char* stored;
        double value;
    };
    const Case cases[] = {
        {"number", "1.5", 1.5},      {"negative", "-2", -2},     {"spaced", " 0.75 ", 0.75},
        {"word", "abc", 0},          {"empty", "", 0},           {"trailing", "1.5x", 0},
        {"yes", "true", 1},          {"no", "false", 0},         {"list", "1, 2", 0},
    };
    // Keys of this section are looked up by their bare names, without a group prefix.
    std::string text = "[General]\n";
    for (const Case& c : cases) text += std::string(c.key) + "=" + c.stored + "\n";
    writeFile(text);

    QtDefaultsStore store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(store.contains(c.key));
        EXPECT_EQ(store.doubleValue(c.key), c.value);
        // A bool is true for a value other than zero, so "-2" reads as true and "abc" as false.
        EXPECT_EQ(store.boolValue(c.key), c.value != 0);
    }
}

TEST_F(QtDefaultsStoreTest, DamagedFileStillLoadsAndTakesWrites) {
    // The fixed seed gives the same garbage on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage(4096, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xff);
    // The good value comes before the damage, and the ending adds a section header without its
    // bracket and a line without a key.
    writeFile("[General]\nsteady=0.5\n" + garbage + "\n[broken\n=\n");

    {
        // Capturing starts before the store is made, because the complaint comes from its
        // constructor.
        testing::internal::CaptureStderr();
        QtDefaultsStore store;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "velmora: cannot parse the settings file " + QtDefaultsStore::defaultPath() +
                            "; using what could be read\n");
        EXPECT_EQ(store.doubleValue("steady"), 0.5);
        // One write replaces the damaged file with the values that could be read plus the new one.
        // That is why the next store opens silently and still finds steady.
        store.setDouble("speed", 1.6);
    }
    testing::internal::CaptureStderr();
    QtDefaultsStore reopened;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "rewritten whole";
    EXPECT_EQ(reopened.doubleValue("speed"), 1.6);
    EXPECT_EQ(reopened.doubleValue("steady"), 0.5);
}

// Values are words: a typed value of Qt's own INI syntax is not decoded (a damaged length
// inside one once made the decoder allocate 54 GB), and a word beginning with '@' or with
// spaces survives a round trip.
TEST_F(QtDefaultsStoreTest, ValuesAreWordsWhateverTheyLookLike) {
    // The doubled backslashes are C++ escapes; the file itself holds \0 and \x7f as plain
    // characters.
    writeFile("[General]\nspeed=1.5\npinned=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff)\n"
              "when=@DateTime(\\0\\0\\0\\x10)\nquoted=\"@Variant(\\0)\"\n");
    {
        testing::internal::CaptureStderr();
        QtDefaultsStore store;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(store.doubleValue("speed"), 1.5);
        EXPECT_FALSE(store.boolValue("pinned"));
        EXPECT_EQ(store.textValue("when"), "@DateTime(\\0\\0\\0\\x10)");
        // Inside quotes the quotes and the backslash are taken away, while the unquoted value
        // above keeps its backslashes.
        EXPECT_EQ(store.textValue("quoted"), "@Variant(0)");
        store.setPrivateText("at", "@word");
        store.setPrivateText("spaced", " two words ");
    }
    const std::string text = readFile();
    // A leading @ is doubled on disk and reduced to one when read. The newline in the search makes
    // sure that nothing follows the word.
    EXPECT_NE(text.find("at=@@word\n"), std::string::npos) << text;
    QtDefaultsStore reopened;
    EXPECT_EQ(reopened.textValue("at"), "@word");
    // The outer spaces are gone after reopening, while the one between the words stays.
    EXPECT_EQ(reopened.textValue("spaced"), "two words");
    EXPECT_EQ(reopened.doubleValue("speed"), 1.5);
}

// A settings file that cannot be used costs the user nothing but persistence: the
// defaults are read, one line names the file, and choices hold in memory.
TEST_F(QtDefaultsStoreTest, UnusableFileReadsAsDefaultsSaysSoOnceAndKeepsChangesInMemory) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> spoil;
        const char* readLine;   // at start, after "velmora: "; nullptr when none
        bool writeLine;         // whether storing a change is refused
    };
    // In the second case the file's path cannot exist, which reads like having no settings yet:
    // nothing is said at the start, and only the write is refused.
    const Case cases[] = {
        {"a directory where the file goes",
         [](const fs::path& file) { fs::create_directories(file); },
         "cannot read the settings file ", true},
        {"a file where its directory goes",
         [](const fs::path& file) { std::ofstream(file.parent_path()) << "speed=3\n"; },
         nullptr, true},
        {"garbage, still writable",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path());
             // The length is given because the text contains zero bytes, at which a plain C string
             // would end.
             std::ofstream(file, std::ios::binary) << std::string("\x01\xff[[=\n\0\0speed", 12);
         },
         nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a directory or a plain file under this name, and
        // remove_all() takes away either.
        fs::remove_all(configHome_ / "velmora");
        c.spoil(file());

        testing::internal::CaptureStderr();
        QtDefaultsStore store;
        const std::string atStart = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(store.contains("speed"));
        EXPECT_EQ(store.doubleValue("speed"), 0);
        if (c.readLine) {
            EXPECT_EQ(atStart, std::string("velmora: ") + c.readLine + file().string() +
                                   "; using the defaults\n");
        } else {
            EXPECT_EQ(atStart, "");
        }

        // Three changes go into one capture, so the exact comparison below also proves that a
        // refused write is reported once and not for each change.
        testing::internal::CaptureStderr();
        store.setDouble("speed", 2.5);
        store.setBool("pinned", true);
        store.setDouble("speed", 0.75);
        const std::string onWrite = testing::internal::GetCapturedStderr();
        EXPECT_EQ(store.doubleValue("speed"), 0.75);
        EXPECT_TRUE(store.boolValue("pinned"));
        if (c.writeLine) {
            EXPECT_EQ(onWrite, "velmora: cannot write the settings file " + file().string() +
                                   "; changes hold until velmora ends\n");
        } else {
            EXPECT_EQ(onWrite, "");
        }
    }
}

TEST_F(QtDefaultsStoreTest, APrivateWordLeavesTheFileReadableByItsOwnerOnlyAndOtherWritesKeepItSo) {
    writeFile("[General]\nspeed=1.5\n");
    // Set outright so that the test starts from a file others can read, whatever the umask is.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    {
        QtDefaultsStore store;
        store.setPrivateText("portalRestoreToken", "0f3c-token");
        // An ordinary write after the private one, which must not bring back the wider permissions
        // when it saves the file.
        store.setBool("pinned", true);
    }
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    QtDefaultsStore reopened;
    EXPECT_EQ(reopened.textValue("portalRestoreToken"), "0f3c-token");
    EXPECT_DOUBLE_EQ(reopened.doubleValue("speed"), 1.5);
}

}  // namespace
}  // namespace velmora::linux_platform

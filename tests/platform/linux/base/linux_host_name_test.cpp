/*
 * Checks which name a machine-info text yields and what stands in when it yields none. A table
 * passes texts straight to prettyHostName(), and a second test writes real files and compares
 * LinuxHostName with what the kernel reports.
 */
#include "platform/linux/base/linux_host_name.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmora::linux_platform {
namespace {

namespace fs = std::filesystem;

struct MachineInfoCase {
    const char* title;
    const char* text;
    // nullopt when no name is expected. An empty assignment cancels an earlier name, while one
    // that is invalid UTF-8 leaves the earlier name standing.
    std::optional<std::string> pretty;
};

// The literals carry a second layer of escapes. In the row on escapes inside double quotes, the
// backslash goes before a quote, a backslash or a dollar sign, but stays before q.
const MachineInfoCase kMachineInfoCases[] = {
    {"empty file", "", std::nullopt},
    {"other keys only", "CHASSIS=laptop\nICON_NAME=computer-laptop\n", std::nullopt},
    {"unquoted", "PRETTY_HOSTNAME=Studio\n", "Studio"},
    {"double quoted", "PRETTY_HOSTNAME=\"Ana's Laptop\"\n", "Ana's Laptop"},
    {"single quoted keeps backslashes and quotes", "PRETTY_HOSTNAME='Lab \"B\" \\n'\n",
     "Lab \"B\" \\n"},
    {"escapes inside double quotes", "PRETTY_HOSTNAME=\"Say \\\"hi\\\" \\\\ \\$HOME \\q\"\n",
     "Say \"hi\" \\ $HOME \\q"},
    {"escapes without quotes", "PRETTY_HOSTNAME=Ana\\'s\\ \\ Desk\n", "Ana's  Desk"},
    {"blanks around the key and value", "  PRETTY_HOSTNAME =  Big Box  \n", "Big Box"},
    {"quoted and plain parts join", "PRETTY_HOSTNAME=\"Big\" Box\n", "BigBox"},
    {"line continuation", "PRETTY_HOSTNAME=Long\\\nName\n", "LongName"},
    {"quoted value across lines", "PRETTY_HOSTNAME=\"Two\nLines\"\n", "Two\nLines"},
    {"comments are skipped", "# PRETTY_HOSTNAME=Nope\n; PRETTY_HOSTNAME=Nor\nPRETTY_HOSTNAME=Yes",
     "Yes"},
    {"a backslash does not continue a comment", "# note \\\nPRETTY_HOSTNAME=Seen\n", "Seen"},
    {"last assignment wins", "PRETTY_HOSTNAME=One\nPRETTY_HOSTNAME=Two", "Two"},
    {"empty value is absent", "PRETTY_HOSTNAME=One\nPRETTY_HOSTNAME=\"\"\n", std::nullopt},
    {"line without equals assigns nothing", "PRETTY_HOSTNAME\nPRETTY_HOSTNAME_X=1\n", std::nullopt},
    {"carriage returns", "PRETTY_HOSTNAME=Desk\r\n", "Desk"},
    {"never run by a shell", "PRETTY_HOSTNAME=$(reboot) `id`;x\n", "$(reboot) `id`;x"},
    {"unicode", "PRETTY_HOSTNAME=\"Zoë’s PC\"\n", "Zoë’s PC"},
    {"invalid UTF-8 is ignored", "PRETTY_HOSTNAME=Good\nPRETTY_HOSTNAME=\xff\xfe\n", "Good"},
    {"unterminated quote runs to the end", "PRETTY_HOSTNAME=\"Open end\n", "Open end\n"},
};

TEST(PrettyHostName, ReadsMachineInfoAsSystemdDoes) {
    for (const MachineInfoCase& c : kMachineInfoCases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(prettyHostName(c.text), c.pretty);
    }
}

std::string kernelHostName() {
    // A truncated name need not be terminated, so the zeroed buffer is one byte longer than the
    // size passed on.
    char name[HOST_NAME_MAX + 1] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

TEST(LinuxHostName, PrefersThePrettyNameElseTheKernelName) {
    // mkdtemp() replaces the X's in place, so pattern holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "velmora-machine-info-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path file = fs::path(pattern) / "machine-info";

    // The temporary stream is destroyed at the end of the statement, which writes the file out
    // before the next line reads it.
    std::ofstream(file) << "PRETTY_HOSTNAME=\"Ana's Desk\"\n";
    EXPECT_EQ(LinuxHostName(file.string()).localizedName(), "Ana's Desk");

    // Opening the file again truncates it, so the pretty name is gone. A file without the key and
    // a file that is absent must both give the kernel's name.
    std::ofstream(file) << "CHASSIS=desktop\n";
    const std::string kernel = kernelHostName();
    ASSERT_FALSE(kernel.empty());
    EXPECT_EQ(LinuxHostName(file.string()).localizedName(), kernel);
    EXPECT_EQ(LinuxHostName((fs::path(pattern) / "absent").string()).localizedName(), kernel);

    fs::remove_all(pattern);
}

}  // namespace
}  // namespace velmora::linux_platform

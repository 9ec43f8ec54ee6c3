/*
 * Finds the process behind a Unix socket by joining two views of /proc: /proc/net/unix gives the
 * inode of the listening socket at a path, and the descriptor links under each process show who
 * holds that inode. Nothing is cached, so each call sees the system as it is then. busSocketPath
 * gets such a path out of a D-Bus address.
 */
#include "support/socket_listener.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmora::test {
namespace {

constexpr unsigned long kAcceptsConnections = 0x10000;  // __SO_ACCEPTCON in /proc/net/unix

// The inode of the listening socket bound at `path`, from /proc/net/unix.
std::optional<std::string> listeningInode(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, bound;
        // An unbound socket's row has no last field, which leaves bound empty.
        fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> bound;
        // Connections accepted from a listener carry its path too, so the path alone is not
        // enough. The flags are hexadecimal: "00010000" has the listening bit set.
        if (bound == path && (std::stoul(flags, nullptr, 16) & kAcceptsConnections) != 0) return inode;
    }
    return std::nullopt;
}

// What `folder` holds; what cannot be read (a process that ended meanwhile, another
// user's) holds nothing.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
    // The error_code overloads end the loop on a failure instead of throwing, and what was found
    // until then is kept.
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.push_back(it->path());
    return found;
}

}  // namespace

std::optional<pid_t> socketListener(const std::string& path) {
    const auto inode = listeningInode(path);
    if (!inode) return std::nullopt;
    const std::string link = "socket:[" + *inode + "]";
    for (const auto& process : entriesOf("/proc")) {
        const std::string name = process.filename();
        // Only the all-digit names in /proc are processes; this also makes the stoi below valid.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        for (const auto& fd : entriesOf(process / "fd")) {
            std::error_code gone;
            // A descriptor closed since the listing reads as an empty path and matches nothing.
            // When several processes share the socket, the first one listed is returned.
            if (std::filesystem::read_symlink(fd, gone).string() == link) return std::stoi(name);
        }
    }
    return std::nullopt;
}

std::string busSocketPath(const std::string& address) {
    constexpr std::string_view kPrefix = "unix:path=";
    if (!address.starts_with(kPrefix)) return {};
    const std::string rest = address.substr(kPrefix.size());
    // Without a comma, find gives npos and the whole rest is kept. "unix:path=/run/bus,guid=ab"
    // gives "/run/bus".
    return rest.substr(0, rest.find(','));
}

}  // namespace velmora::test

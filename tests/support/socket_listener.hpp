#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace velmora::test {

// The process listening on the Unix socket bound at `path`: a compositor's, an X
// server's (/tmp/.X11-unix/X<n>), a bus daemon's. Found through /proc, so that a test can
// end a server as a logout does, whoever started it; nothing when none listens there.
std::optional<pid_t> socketListener(const std::string& path);

// The socket path of a D-Bus address of the form unix:path=…[,guid=…]; empty otherwise.
std::string busSocketPath(const std::string& address);

}  // namespace velmora::test

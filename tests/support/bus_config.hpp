#pragma once

// The configuration of a test's own dbus-daemon: anyone may own any name, send anywhere
// and watch everything (dbus-monitor), with `extraPolicy` lines added to the policy.

#include <string>

namespace velmora::test {

// `type` is "session", "system" or empty (no type); `listen` a D-Bus address such as
// "unix:path=…".
inline std::string busConfig(const std::string& type, const std::string& listen,
                             const std::string& extraPolicy = {}) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n" +
           (type.empty() ? std::string() : "  <type>" + type + "</type>\n") +
           "  <listen>" + listen + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n" +
           extraPolicy +
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace velmora::test

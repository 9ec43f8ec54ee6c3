/*
 * Sends keyboard and pointer input to a GNOME session over D-Bus. The constructor opens a remote
 * desktop session, ties a screen cast session to it, records each named monitor and then starts
 * the session; the input methods send their events on it, and the destructor stops it. Both
 * session proxies use the one connection, which is declared first in the class and so destroyed
 * last.
 */
#include "support/mutter_remote_input.hpp"

#include <map>

#include <sdbus-c++/sdbus-c++.h>

namespace velmora::test {

namespace {

constexpr char kRemoteDesktop[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kScreenCast[] = "org.gnome.Mutter.ScreenCast";

}  // namespace

MutterRemoteInput::MutterRemoteInput(const std::string& busAddress, const std::vector<std::string>& monitors)
    : bus_(sdbus::createSessionBusConnectionWithAddress(busAddress)) {
    sdbus::ObjectPath sessionPath;
    sdbus::createProxy(*bus_, kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop")
        ->callMethod("CreateSession")
        .onInterface(kRemoteDesktop)
        .storeResultsTo(sessionPath);
    session_ = sdbus::createProxy(*bus_, kRemoteDesktop, sessionPath);
    // This id joins the two sessions: the screen cast must belong to the remote desktop session
    // for its streams to be targets of absolute motion.
    const auto id = session_->getProperty("SessionId").onInterface(std::string(kRemoteDesktop) + ".Session");
    sdbus::ObjectPath castPath;
    sdbus::createProxy(*bus_, kScreenCast, "/org/gnome/Mutter/ScreenCast")
        ->callMethod("CreateSession")
        .onInterface(kScreenCast)
        .withArguments(std::map<std::string, sdbus::Variant>{{"remote-desktop-session-id", id}})
        .storeResultsTo(castPath);
    screenCast_ = sdbus::createProxy(*bus_, kScreenCast, castPath);
    for (const auto& connector : monitors) {
        sdbus::ObjectPath stream;
        screenCast_->callMethod("RecordMonitor")
            .onInterface(std::string(kScreenCast) + ".Session")
            .withArguments(connector, std::map<std::string, sdbus::Variant>{})
            .storeResultsTo(stream);
        // Kept as a plain string, so moveTo sends it as D-Bus type "s" rather than "o". The
        // position matches the connector's position in `monitors`.
        streams_.push_back(stream);
    }
    // Comes after the recordings, so that the streams exist when the session begins.
    session_->callMethod("Start").onInterface(std::string(kRemoteDesktop) + ".Session");
}

MutterRemoteInput::~MutterRemoteInput() {
    // An exception leaving a destructor would end the test program.
    try {
        session_->callMethod("Stop").onInterface(std::string(kRemoteDesktop) + ".Session");
    } catch (const sdbus::Error&) {
        // The shell may have gone first.
    }
}

void MutterRemoteInput::press(const std::vector<std::uint32_t>& keysyms) {
    const std::string interface = std::string(kRemoteDesktop) + ".Session";
    for (const auto keysym : keysyms)
        session_->callMethod("NotifyKeyboardKeysym").onInterface(interface).withArguments(keysym, true);
    // Reverse order keeps a modifier down until the key it modifies is up. An empty list sends
    // nothing.
    for (auto k = keysyms.rbegin(); k != keysyms.rend(); ++k)
        session_->callMethod("NotifyKeyboardKeysym").onInterface(interface).withArguments(*k, false);
}

void MutterRemoteInput::moveTo(std::size_t monitor, double x, double y) {
    session_->callMethod("NotifyPointerMotionAbsolute")
        .onInterface(std::string(kRemoteDesktop) + ".Session")
        .withArguments(streams_.at(monitor), x, y);
}

void MutterRemoteInput::click(std::int32_t button) {
    const std::string interface = std::string(kRemoteDesktop) + ".Session";
    session_->callMethod("NotifyPointerButton").onInterface(interface).withArguments(button, true);
    session_->callMethod("NotifyPointerButton").onInterface(interface).withArguments(button, false);
}

}  // namespace velmora::test

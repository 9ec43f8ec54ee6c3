/*
 * Asks mutter over D-Bus for its monitors and turns the reply into placed rectangles. The reply
 * lists the monitors with their modes apart from the logical monitors that place them, so the two
 * are joined by connector name before desktopMonitors works out the sizes. The change signal
 * brings no layout along: it only calls `changed`, and the new layout takes another read.
 */
#include "platform/linux/portal/mutter_display_config.hpp"

#include <chrono>
#include <cstdint>
#include <map>

#include "platform/linux/portal/mutter_logical_monitors.hpp"

namespace velmora::linux_platform {

namespace {

constexpr char kDisplayConfig[] = "org.gnome.Mutter.DisplayConfig";
constexpr char kDisplayConfigPath[] = "/org/gnome/Mutter/DisplayConfig";
constexpr std::chrono::seconds kReadTimeout{5};
// The layout mode in which sizes are divided by the scale; with any other value they stay in
// pixels.
constexpr std::uint32_t kLogicalLayout = 1;

using Vardict = std::map<std::string, sdbus::Variant>;
// (connector, vendor, product, serial)
using MonitorSpec = sdbus::Struct<std::string, std::string, std::string, std::string>;
// (id, width, height, refresh rate, preferred scale, supported scales, properties)
using Mode = sdbus::Struct<std::string, std::int32_t, std::int32_t, double, double, std::vector<double>, Vardict>;
using Monitor = sdbus::Struct<MonitorSpec, std::vector<Mode>, Vardict>;
// (x, y, scale, transform, primary, monitors, properties)
using LogicalMonitor = sdbus::Struct<std::int32_t, std::int32_t, double, std::uint32_t, bool, std::vector<MonitorSpec>, Vardict>;

// The type is checked first because getting a Variant as another type throws. A missing key and a
// value of the wrong type both give the fallback, and T has to match the D-Bus type exactly: an
// unsigned layout mode is not found as a signed one.
template <typename T>
T valueOr(const Vardict& properties, const char* key, T fallback) {
    const auto found = properties.find(key);
    if (found == properties.end() || !found->second.containsValueOfType<T>()) return fallback;
    return found->second.get<T>();
}

std::vector<DesktopMonitor> monitorsOf(const std::vector<Monitor>& monitors, const std::vector<LogicalMonitor>& logical,
                                       const Vardict& properties) {
    // Keyed by connector. A monitor with no mode marked as current gets no entry.
    std::map<std::string, Size> currentModes;
    for (const Monitor& m : monitors)
        for (const Mode& mode : std::get<1>(m))
            if (valueOr(std::get<6>(mode), "is-current", false))
                currentModes[std::get<0>(std::get<0>(m))] = {double(std::get<1>(mode)), double(std::get<2>(mode))};
    std::vector<MutterLogicalMonitor> read;
    for (const LogicalMonitor& l : logical) {
        const auto& specs = std::get<5>(l);
        // A logical monitor that names no monitor, or one without a current mode, is still passed
        // on with an empty size, so its position and primary flag are not lost.
        const auto mode = specs.empty() ? currentModes.end() : currentModes.find(std::get<0>(specs.front()));
        read.push_back({{double(std::get<0>(l)), double(std::get<1>(l))},
                        mode == currentModes.end() ? Size{} : mode->second,
                        std::get<2>(l), std::get<3>(l), std::get<4>(l)});
    }
    // Mutter's own default where it does not say.
    return desktopMonitors(read, valueOr(properties, "layout-mode", kLogicalLayout) == kLogicalLayout);
}

}  // namespace

// The match lasts as long as the slot that holds it, so the signal stops reaching `changed` when
// this object goes.
MutterDisplayConfig::MutterDisplayConfig(sdbus::IConnection& bus, std::function<void()> changed)
    : proxy_(sdbus::createProxy(bus, kDisplayConfig, kDisplayConfigPath)) {
    // A forged signal could only cause one more reading, from mutter's own name.
    changedMatch_ = bus.addMatch(std::string("type='signal',sender='") + kDisplayConfig + "',interface='" + kDisplayConfig +
                                     "',member='MonitorsChanged',path='" + kDisplayConfigPath + "'",
                                 [changed = std::move(changed)](sdbus::Message&) { changed(); });
}

// Returns at once; `done` runs later, when the connection is served, with either the monitors or
// an error such as the timeout's.
void MutterDisplayConfig::read(std::function<void(Reading)> done) {
    proxy_->callMethodAsync("GetCurrentState")
        .onInterface(kDisplayConfig)
        .withTimeout(kReadTimeout)
        .uponReplyInvoke([done = std::move(done)](const sdbus::Error* error, std::uint32_t,
                                                  const std::vector<Monitor>& monitors,
                                                  const std::vector<LogicalMonitor>& logical, const Vardict& properties) {
            // On an error the other arguments hold nothing from mutter. Passing them on would look
            // like a desktop without monitors.
            if (error) return done({std::nullopt, error->getMessage()});
            done({monitorsOf(monitors, logical, properties), {}});
        });
}

}  // namespace velmora::linux_platform

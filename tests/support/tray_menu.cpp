/*
 * Works a tray item's menu with blocking D-Bus calls. The constructor turns a Registration into a
 * proxy for the menu object, open() fetches the rows with their ids, and click() sends such an id
 * back. A call that fails or takes longer than the timeout throws sdbus::Error.
 */
#include "support/tray_menu.hpp"

#include <chrono>
#include <map>

namespace velmora::test {
namespace {

constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
constexpr auto kCallTimeout = std::chrono::seconds(5);

using Layout = sdbus::Struct<std::int32_t, std::map<std::string, sdbus::Variant>, std::vector<sdbus::Variant>>;

// An item registered by path is reached at its sender's unique name and that path; one registered
// by service name is reached at that name and the standard path. Either way the item's Menu
// property tells where the menu object is.
std::unique_ptr<sdbus::IProxy> menuOf(sdbus::IConnection& client, const Registration& item) {
    const bool byPath = item.argument.starts_with('/');
    const std::string service = byPath ? item.sender : item.argument;
    sdbus::Variant menuPath;
    sdbus::createProxy(client, service, byPath ? item.argument : "/StatusNotifierItem")
        ->callMethod("Get").onInterface("org.freedesktop.DBus.Properties").withTimeout(kCallTimeout)
        .withArguments("org.kde.StatusNotifierItem", "Menu")
        .storeResultsTo(menuPath);
    return sdbus::createProxy(client, service, menuPath.get<sdbus::ObjectPath>());
}

}  // namespace

TrayMenu::TrayMenu(sdbus::IConnection& client, const Registration& item) : menu_(menuOf(client, item)) {}

std::vector<MenuRow> TrayMenu::open() {
    // Id 0 is the menu's root. The reply is not used, since the layout is fetched afterwards in
    // any case.
    menu_->callMethod("AboutToShow").onInterface(kMenuInterface).withTimeout(kCallTimeout)
        .withArguments(std::int32_t{0});
    std::uint32_t revision = 0;
    Layout layout;
    // Depth 1 asks for the root's direct children without their submenus, and the empty name list
    // asks for all properties. The revision comes first in the reply, so it has to be taken to
    // reach the layout.
    menu_->callMethod("GetLayout").onInterface(kMenuInterface).withTimeout(kCallTimeout)
        .withArguments(std::int32_t{0}, std::int32_t{1}, std::vector<std::string>{})
        .storeResultsTo(revision, layout);
    std::vector<MenuRow> rows;
    for (const sdbus::Variant& child : std::get<2>(layout)) {
        const auto entry = child.get<Layout>();
        // Properties at their default value may be left out of the reply, so a row starts with an
        // empty label and -1 for no toggle state.
        MenuRow row{std::get<0>(entry), {}, -1};
        for (const auto& [key, value] : std::get<1>(entry)) {
            if (key == "label") row.label = value.get<std::string>();
            if (key == "toggle-state") row.toggleState = value.get<std::int32_t>();
        }
        rows.push_back(row);
    }
    return rows;
}

void TrayMenu::click(std::int32_t id) {
    // The last two arguments, event data and timestamp, are filled with zeros because the call's
    // signature needs them.
    menu_->callMethod("Event").onInterface(kMenuInterface).withTimeout(kCallTimeout)
        .withArguments(id, std::string("clicked"), sdbus::Variant(std::int32_t{0}), std::uint32_t{0});
}

// The match is exact, and the first of several equal labels wins.
std::optional<MenuRow> rowLabelled(const std::vector<MenuRow>& rows, const std::string& label) {
    for (const MenuRow& row : rows) {
        if (row.label == label) return row;
    }
    return std::nullopt;
}

}  // namespace velmora::test

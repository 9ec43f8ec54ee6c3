// The tray as a desktop sees it: a StatusNotifierWatcher of our own on a private session
// bus, and the menu read back over DBusMenu the way a panel reads it.
#include "platform/linux/qt/qt_status_item.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <sdbus-c++/sdbus-c++.h>

#include "support/qt_event_loop.hpp"
#include "support/private_session_bus.hpp"
#include "support/status_notifier_watcher.hpp"
#include "support/xvfb.hpp"

namespace velmora::linux_platform {
namespace {

using test::Registration;
using test::StatusNotifierWatcher;

using namespace std::chrono_literals;

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr auto kCallTimeout = 5s;
constexpr auto kPatience = 5s;  // for the tray to register or answer

// One QApplication per program, on a private Xvfb and a private session bus with the
// watcher already there: Qt decides when the first tray icon is made, once per process,
// whether it talks to a host over D-Bus.
class TrayOnBus final : public testing::Environment {
public:
    void SetUp() override {
        display = std::make_unique<test::Xvfb>();
        ASSERT_TRUE(display->running()) << display->failure();
        bus = std::make_unique<test::PrivateSessionBus>();
        watcher = std::make_unique<StatusNotifierWatcher>(bus->address());
        setenv("DISPLAY", display->displayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Qt's own defaults, whatever desktop the host runs.
        unsetenv("QT_QPA_PLATFORMTHEME");
        unsetenv("XDG_CURRENT_DESKTOP");
        application = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override {
        application.reset();
        watcher.reset();
        bus.reset();
        display.reset();
    }

    static inline std::unique_ptr<test::Xvfb> display;
    static inline std::unique_ptr<test::PrivateSessionBus> bus;
    static inline std::unique_ptr<StatusNotifierWatcher> watcher;

private:
    static inline int argc = 1;
    static inline char name[] = "velmora_tray_test";
    static inline char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

[[maybe_unused]] testing::Environment* const registered = testing::AddGlobalTestEnvironment(new TrayOnBus);

// Serves Qt's event loop until done() holds or the patience runs out; returns done().
bool serveUntil(const std::function<bool()>& done) { return test::serveUntil(done, kPatience); }

// Makes a blocking call to the tray on a worker while this thread serves Qt, which
// answers it.
template <typename Call>
auto whileServing(Call call) {
    auto pending = std::async(std::launch::async, std::move(call));
    serveUntil([&] { return pending.wait_for(0s) == std::future_status::ready; });
    return pending.get();
}

// One entry of a DBusMenu layout as a panel reads it; defaults as when not sent.
struct Row {
    std::string label;
    std::string type;
    bool enabled = true;
    bool visible = true;
    std::string toggleType;
    int toggleState = -1;
    std::vector<std::vector<std::string>> shortcut;
    std::string childrenDisplay;
    std::vector<Row> children;
    std::vector<std::string> otherProperties;
    friend bool operator==(const Row&, const Row&) = default;

    // For tables of expected rows.
    Row disabled() const {
        Row row = *this;
        row.enabled = false;
        return row;
    }
    Row checkmark(int state) const { return toggled("checkmark", state); }
    Row radio(int state) const { return toggled("radio", state); }
    Row toggled(std::string kind, int state) const {
        Row row = *this;
        row.toggleType = std::move(kind);
        row.toggleState = state;
        return row;
    }
    Row keys(std::vector<std::string> combination) const {
        Row row = *this;
        row.shortcut.push_back(std::move(combination));
        return row;
    }
    Row submenu(std::vector<Row> entries) const {
        Row row = *this;
        row.childrenDisplay = "submenu";
        row.children = std::move(entries);
        return row;
    }
};

Row labelled(std::string label) {
    Row row;
    row.label = std::move(label);
    return row;
}

Row separator() {
    Row row;
    row.type = "separator";
    return row;
}

void print(const Row& row, std::ostream& out, int depth) {
    out << "\n" << std::string(2 * depth, ' ') << "{'" << row.label << "'";
    if (!row.type.empty()) out << " type=" << row.type;
    if (!row.enabled) out << " disabled";
    if (!row.visible) out << " hidden";
    if (!row.toggleType.empty() || row.toggleState != -1) out << " " << row.toggleType << "=" << row.toggleState;
    for (const auto& keys : row.shortcut) {
        out << " shortcut=";
        for (const auto& key : keys) out << "[" << key << "]";
    }
    if (!row.childrenDisplay.empty()) out << " children-display=" << row.childrenDisplay;
    for (const auto& other : row.otherProperties) out << " " << other;
    for (const Row& child : row.children) print(child, out, depth + 1);
    out << "}";
}

void PrintTo(const Row& row, std::ostream* out) { print(row, *out, 1); }

using Layout = sdbus::Struct<std::int32_t, std::map<std::string, sdbus::Variant>, std::vector<sdbus::Variant>>;

Row toRow(const Layout& layout) {
    Row row;
    for (const auto& [key, value] : std::get<1>(layout)) {
        if (key == "label") {
            row.label = value.get<std::string>();
        } else if (key == "type") {
            row.type = value.get<std::string>();
        } else if (key == "enabled") {
            row.enabled = value.get<bool>();
        } else if (key == "visible") {
            row.visible = value.get<bool>();
        } else if (key == "toggle-type") {
            row.toggleType = value.get<std::string>();
        } else if (key == "toggle-state") {
            row.toggleState = value.get<std::int32_t>();
        } else if (key == "shortcut") {
            row.shortcut = value.get<std::vector<std::vector<std::string>>>();
        } else if (key == "children-display") {
            row.childrenDisplay = value.get<std::string>();
        } else {
            row.otherProperties.push_back(key + ":" + value.peekValueType());
        }
    }
    for (const sdbus::Variant& child : std::get<2>(layout)) row.children.push_back(toRow(child.get<Layout>()));
    return row;
}

using Pixmaps = std::vector<sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>>;
using ToolTip = sdbus::Struct<std::string, Pixmaps, std::string, std::string>;

// A client of the session bus reading the tray the way a panel does.
class Panel {
public:
    Panel() : connection_(sdbus::createSessionBusConnectionWithAddress(TrayOnBus::bus->address())) {}

    // Waits for the watcher's registration number `index` (from 0) and reads the item it
    // names from then on.
    bool awaitRegistration(std::size_t index) {
        std::optional<Registration> found;
        serveUntil([&] {
            const auto all = TrayOnBus::watcher->registrations();
            if (all.size() > index) found = all[index];
            return found.has_value();
        });
        if (!found) return false;
        registration_ = *found;
        const bool byPath = found->argument.starts_with('/');
        service_ = byPath ? found->sender : found->argument;
        itemPath_ = byPath ? found->argument : kItemPath;
        return true;
    }

    const Registration& registration() const { return registration_; }
    const std::string& service() const { return service_; }

    template <typename Value>
    Value itemProperty(const std::string& name) {
        return whileServing([this, name] {
            sdbus::Variant value;
            sdbus::createProxy(*connection_, service_, itemPath_)
                ->callMethod("Get")
                .onInterface(kProperties)
                .withTimeout(kCallTimeout)
                .withArguments(kItemInterface, name)
                .storeResultsTo(value);
            return value.get<Value>();
        });
    }

    // What a panel does when the user opens the menu: AboutToShow on the root, then the
    // whole layout.
    Row openMenu() {
        const auto menuPath = itemProperty<sdbus::ObjectPath>("Menu");
        return whileServing([this, menuPath] {
            const auto menu = sdbus::createProxy(*connection_, service_, menuPath);
            bool needsUpdate = false;
            menu->callMethod("AboutToShow")
                .onInterface(kMenuInterface)
                .withTimeout(kCallTimeout)
                .withArguments(std::int32_t{0})
                .storeResultsTo(needsUpdate);
            std::uint32_t revision = 0;
            Layout layout;
            menu->callMethod("GetLayout")
                .onInterface(kMenuInterface)
                .withTimeout(kCallTimeout)
                .withArguments(std::int32_t{0}, std::int32_t{-1}, std::vector<std::string>{})
                .storeResultsTo(revision, layout);
            return toRow(layout);
        });
    }

    // What a panel does on a plain click of the icon.
    void activate() {
        whileServing([this] {
            sdbus::createProxy(*connection_, service_, itemPath_)
                ->callMethod("Activate")
                .onInterface(kItemInterface)
                .withTimeout(kCallTimeout)
                .withArguments(std::int32_t{0}, std::int32_t{0});
        });
    }

    // The bus daemon answers these, not Qt.
    std::string nameOwner(const std::string& name) {
        std::string owner;
        bus().callMethod("GetNameOwner").onInterface(kBusName).withTimeout(kCallTimeout).withArguments(name)
            .storeResultsTo(owner);
        return owner;
    }
    bool nameHasOwner(const std::string& name) {
        bool owned = false;
        bus().callMethod("NameHasOwner").onInterface(kBusName).withTimeout(kCallTimeout).withArguments(name)
            .storeResultsTo(owned);
        return owned;
    }

private:
    static constexpr char kBusName[] = "org.freedesktop.DBus";

    sdbus::IProxy& bus() {
        if (!bus_) bus_ = sdbus::createProxy(*connection_, kBusName, "/org/freedesktop/DBus");
        return *bus_;
    }

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> bus_;
    Registration registration_;
    std::string service_;
    std::string itemPath_;
};

// Hands out the menu it holds, counting the openings.
class ModelDelegate final : public MenuDelegate {
public:
    Menu model;
    int openings = 0;
    Menu menuNeedsUpdate() override {
        ++openings;
        return model;
    }
};

const SymbolImage kSymbol{"cursorarrow", "Velmora", true};

Menu sample() {
    const auto entry = [](std::string title, bool checked = false, MenuToggle toggle = MenuToggle::none) {
        MenuItem item;
        item.title = std::move(title);
        item.checked = checked;
        item.toggle = toggle;
        return item;
    };
    constexpr MenuToggle radio = MenuToggle::radio, checkmark = MenuToggle::checkmark;
    MenuItem status = entry("Connected: Ann_Lee & Bob & Co");
    status.enabled = false;
    MenuItem speed = entry("Pointer Speed");
    speed.submenu = {entry("Slow_ish", false, radio), entry("Normal", true, radio), entry("Fast", false, radio)};
    MenuItem quit = entry("Quit Velmora");
    quit.keyEquivalent = "q";
    return {status, MenuItem::separatorItem(), speed, entry("Keep Notch Panel Open", true, checkmark),
            entry("Open at Login", false, checkmark),
            MenuItem::separatorItem(), quit};
}

// A tray item showing its symbol, with the sample menu, once it has registered.
class QtTrayOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        const std::size_t index = TrayOnBus::watcher->registrations().size();
        delegate.model = sample();
        item.setMenuDelegate(&delegate);
        item.button()->setImage(kSymbol);
        ASSERT_TRUE(panel.awaitRegistration(index)) << "the tray never called RegisterStatusNotifierItem";
    }

    ModelDelegate delegate;  // outlives the item that asks it
    QtStatusItem item;
    Panel panel;
};

TEST_F(QtTrayOnBus, RegistersWithTheWatcherShowingItsIconAndLeavesWithoutAnImage) {
    // Whatever the item names itself by, it is the connection that registered.
    EXPECT_EQ(panel.nameOwner(panel.service()), panel.registration().sender);
    EXPECT_EQ(panel.itemProperty<std::string>("Status"), "Active");
    EXPECT_EQ(std::get<2>(panel.itemProperty<ToolTip>("ToolTip")), "Velmora");

    const auto pixmaps = panel.itemProperty<Pixmaps>("IconPixmap");
    ASSERT_FALSE(pixmaps.empty());
    for (const auto& pixmap : pixmaps) {
        const std::int32_t width = std::get<0>(pixmap), height = std::get<1>(pixmap);
        const std::vector<std::uint8_t>& argb = std::get<2>(pixmap);  // big-endian: alpha first
        ASSERT_EQ(argb.size(), static_cast<std::size_t>(width * height * 4));
        bool drawn = false;
        for (std::size_t alpha = 0; alpha < argb.size(); alpha += 4) drawn |= argb[alpha] != 0;
        EXPECT_TRUE(drawn) << width << "x" << height << " is blank";
    }

    item.button()->setImage(std::nullopt);
    EXPECT_TRUE(serveUntil([&] { return !panel.nameHasOwner(panel.registration().sender); }))
        << "the item stayed on the bus without an image";
}

TEST_F(QtTrayOnBus, ThePanelGetsTheMenuTheDelegateBuildsAtEachOpening) {
    // In dbusmenu text "__" is a literal '_' and "_&" a literal '&' marked as the access
    // key (Qt always makes the first '&' the mark), so panels show the title as written.
    // Presets are radio items and the check rows check boxes, each with its state 0 or 1.
    const Row first = panel.openMenu();
    EXPECT_EQ(delegate.openings, 1);
    EXPECT_EQ(first, Row().submenu({
                         labelled("Connected: Ann__Lee _& Bob & Co").disabled(),
                         separator(),
                         labelled("Pointer Speed")
                             .submenu({labelled("Slow__ish").radio(0), labelled("Normal").radio(1),
                                       labelled("Fast").radio(0)}),
                         labelled("Keep Notch Panel Open").checkmark(1),
                         labelled("Open at Login").checkmark(0),
                         separator(),
                         labelled("Quit Velmora").keys({"Control", "Q"}),
                     }));

    // The model changes while the menu is closed; the next opening shows it.
    Menu changed = sample();
    changed[0].title = "Disconnected";
    changed[2].submenu[1].checked = false;
    changed[2].submenu[2].checked = true;
    changed[3].checked = false;
    changed[4].checked = true;
    changed.erase(changed.begin() + 5);
    delegate.model = changed;
    const Row second = panel.openMenu();
    EXPECT_EQ(delegate.openings, 2);
    EXPECT_EQ(second, Row().submenu({
                          labelled("Disconnected").disabled(),
                          separator(),
                          labelled("Pointer Speed")
                              .submenu({labelled("Slow__ish").radio(0), labelled("Normal").radio(0),
                                        labelled("Fast").radio(1)}),
                          labelled("Keep Notch Panel Open").checkmark(0),
                          labelled("Open at Login").checkmark(1),
                          labelled("Quit Velmora").keys({"Control", "Q"}),
                      }));
}

// Panels that report only a plain click get the same menu as a widget at the pointer,
// in widget text.
TEST_F(QtTrayOnBus, APlainClickPopsUpTheMenuAsAWidget) {
    panel.activate();
    ASSERT_TRUE(serveUntil([&] { return QApplication::activePopupWidget() == &item.popup(); }));
    EXPECT_EQ(delegate.openings, 1);
    const QList<QAction*> actions = item.popup().actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[0]->text().toStdString(), "Connected: Ann_Lee && Bob && Co");
    EXPECT_TRUE(actions[3]->isChecked());
    // The presets share one exclusive group, which a widget menu draws as radio buttons.
    const QList<QAction*> presets = actions[2]->menu()->actions();
    ASSERT_EQ(presets.size(), 3);
    ASSERT_NE(presets[0]->actionGroup(), nullptr);
    EXPECT_TRUE(presets[0]->actionGroup()->isExclusive());
    for (QAction* preset : presets) EXPECT_EQ(preset->actionGroup(), presets[0]->actionGroup());
    EXPECT_EQ(actions[4]->actionGroup(), nullptr);
    EXPECT_TRUE(actions[4]->isCheckable());
    item.popup().hide();
}

}  // namespace
}  // namespace velmora::linux_platform

/*
 * Fills a QMenu from core menu items and reads it back as plain rows, so the mapping can be
 * checked against a table with nothing on screen. Triggering a QAction runs the closure held by
 * its menu item, which records what it was handed. The status item tests play the desktop's part
 * by emitting aboutToShow and reading pixels from the tray icon. A palette change reaches the
 * whole QApplication, so the test that makes one puts the old palette back.
 */
#include "platform/linux/qt/qt_menu.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/linux/qt/qt_about_window.hpp"
#include "platform/linux/qt/qt_status_item.hpp"
#include "support/qt_on_xvfb.hpp"

namespace velmora::linux_platform {
namespace {

// What a row of a QMenu shows, to compare with a table.
struct Row {
    std::string title;
    bool separator = false;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    std::string shortcut;
    std::vector<std::string> submenu;
    friend bool operator==(const Row&, const Row&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. A submenu
// prints as its number of entries.
void PrintTo(const Row& row, std::ostream* out) {
    *out << "{" << row.title << (row.separator ? " sep" : "") << (row.enabled ? "" : " disabled")
         << (row.checkable ? " checkable" : "") << (row.checked ? " checked" : "") << " '" << row.shortcut
         << "' " << row.submenu.size() << "}";
}

std::vector<Row> rows(const QMenu& menu) {
    std::vector<Row> out;
    for (const QAction* action : menu.actions()) {
        Row row{action->text().toStdString(), action->isSeparator(), action->isEnabled(),
                action->isCheckable(),        action->isChecked(),   action->shortcut().toString().toStdString(),
                {}};
        if (const QMenu* sub = action->menu()) {
            for (const QAction* entry : sub->actions()) {
                row.submenu.push_back(entry->text().toStdString() + (entry->isChecked() ? " [x]" : ""));
            }
        }
        out.push_back(row);
    }
    return out;
}

// The two vectors grow together: index i in both belongs to the same choice, with nullopt for an
// item that carries no value.
struct Chosen {
    std::vector<std::string> titles;
    std::vector<std::optional<double>> values;
};

// The closure keeps a reference to chosen, which must therefore outlive the menu filled from this
// item. The tests declare Chosen before QMenu, so it is destroyed after the menu.
MenuItem item(std::string title, Chosen& chosen) {
    MenuItem entry;
    entry.title = std::move(title);
    entry.action = [&chosen](const MenuItem& sender) {
        chosen.titles.push_back(sender.title);
        chosen.values.push_back(sender.representedValue);
    };
    return entry;
}

// Eight rows whose positions the tests index directly: 3 is the speed submenu, 4 the pin, 5 the
// login entry. Inserting a row means updating those indexes and the expected table.
Menu sample(Chosen& chosen) {
    MenuItem status;
    status.title = "Connected";
    status.enabled = false;
    MenuItem watch;
    watch.title = "Tom & Jerry \u00b7 Apple Watch Ultra \u00b7 87%";
    watch.enabled = false;

    MenuItem speed;
    speed.title = "Pointer Speed";
    // Spelling out the first pair fixes the element type as const char* and double; the bare
    // braces after it could not be deduced by themselves.
    for (const auto& [title, value] : {std::pair{"Slow", 0.8}, {"Normal", 1.0}, {"Fast", 1.25}}) {
        MenuItem preset = item(title, chosen);
        preset.representedValue = value;
        preset.checked = value == 1.0;
        speed.submenu.push_back(preset);
    }
    MenuItem pin = item("Keep Notch Panel Open", chosen);
    pin.checked = true;
    MenuItem quit = item("Quit Velmora", chosen);
    quit.keyEquivalent = "q";
    return {status, watch, MenuItem::separatorItem(), speed, pin, item("Open at Login", chosen),
            MenuItem::separatorItem(), quit};
}

TEST(QtMenu, MirrorsTheCoreMenuRowByRow) {
    Chosen chosen;
    QMenu menu;
    fillMenu(menu, sample(chosen));
    // Fields run title, separator, enabled, checkable, checked, shortcut, submenu. The pin is
    // checkable because it is checked, while the unchecked Open at Login is a plain entry. The key
    // "q" becomes Ctrl+Q, and the single & becomes && so that Qt does not take it for a mnemonic
    // mark.
    const std::vector<Row> expected{
        {"Connected", false, false, false, false, "", {}},
        {"Tom && Jerry \u00b7 Apple Watch Ultra \u00b7 87%", false, false, false, false, "", {}},
        {"", true, true, false, false, "", {}},
        {"Pointer Speed", false, true, false, false, "", {"Slow", "Normal [x]", "Fast"}},
        {"Keep Notch Panel Open", false, true, true, true, "", {}},
        {"Open at Login", false, true, false, false, "", {}},
        {"", true, true, false, false, "", {}},
        {"Quit Velmora", false, true, false, false, QKeySequence(Qt::CTRL | Qt::Key_Q).toString().toStdString(), {}},
    };
    EXPECT_EQ(rows(menu), expected);
}

TEST(QtMenu, ChoosingAnEntryCallsItsActionWithTheItem) {
    Chosen chosen;
    QMenu menu;
    fillMenu(menu, sample(chosen));
    // Row 3, entry 2 is Fast with 1.25; row 4 is the pin, which has no represented value and so
    // records nullopt.
    menu.actions()[3]->menu()->actions()[2]->trigger();
    menu.actions()[4]->trigger();
    EXPECT_EQ(chosen.titles, (std::vector<std::string>{"Fast", "Keep Notch Panel Open"}));
    EXPECT_EQ(chosen.values, (std::vector<std::optional<double>>{1.25, std::nullopt}));
    // Unchecked entries are not checkable: choosing one puts no check mark on it.
    menu.actions()[5]->trigger();
    EXPECT_FALSE(menu.actions()[5]->isChecked());
}

TEST(QtMenu, RebuildingLeavesNothingOfTheLastMenu) {
    Chosen chosen;
    QMenu menu;
    fillMenu(menu, sample(chosen));
    fillMenu(menu, sample(chosen));
    // Two fills still give 8 rows, not 16, and one submenu, not two. No event loop runs between
    // the fills, so an old submenu waiting for deleteLater would still be counted here.
    EXPECT_EQ(menu.actions().size(), 8);
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
    fillMenu(menu, {});
    EXPECT_TRUE(menu.actions().empty());
    EXPECT_TRUE(menu.findChildren<QMenu*>().isEmpty());
}

class CountingDelegate final : public MenuDelegate {
public:
    int openings = 0;
    Menu menuNeedsUpdate() override {
        ++openings;
        MenuItem line;
        line.title = "Opened " + std::to_string(openings);
        return {line};
    }
};

TEST(QtStatusItem, AsksTheDelegateAtEveryOpeningAndShowsTheSymbolsItDraws) {
    QtStatusItem item;
    CountingDelegate delegate;
    item.setMenuDelegate(&delegate);
    // Emitting the signal QMenu sends before it appears exercises an opening without a popup.
    Q_EMIT item.menu().aboutToShow();
    Q_EMIT item.menu().aboutToShow();
    EXPECT_EQ(delegate.openings, 2);
    ASSERT_EQ(item.menu().actions().size(), 1);
    EXPECT_EQ(item.menu().actions()[0]->text(), QStringLiteral("Opened 2"));

    item.setMenuDelegate(nullptr);
    Q_EMIT item.menu().aboutToShow();
    EXPECT_EQ(delegate.openings, 2);

    EXPECT_EQ(item.symbolImage("cursorarrow.rays", "Velmora"),
              (SymbolImage{"cursorarrow.rays", "Velmora", false}));
    EXPECT_EQ(item.symbolImage("heart.fill", "Velmora"), std::nullopt);
    ASSERT_NE(item.button(), nullptr);
    item.button()->setImage(SymbolImage{"cursorarrow", "Velmora", true});
    EXPECT_FALSE(item.trayIcon().icon().isNull());
    EXPECT_EQ(item.trayIcon().toolTip(), QStringLiteral("Velmora"));
    item.button()->setImage(std::nullopt);
    EXPECT_TRUE(item.trayIcon().icon().isNull());
}

// The strongest pixel of the tray icon at this size.
QRgb strongest(const QIcon& icon, int side) {
    // ARGB32 is not premultiplied, so a half-transparent pixel keeps its full colour, which can
    // then be compared apart from the alpha.
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts fully transparent: a blank icon returns 0, and among equal alphas the first in row
    // order wins.
    QRgb best = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best)) best = image.pixel(x, y);
    return best;
}

TEST(QtStatusItem, TheIconFollowsThePalettesTextColourAndDimsToHalf) {
    const QPalette original = QApplication::palette();
    QtStatusItem item;
    item.button()->setImage(SymbolImage{"cursorarrow", "Velmora", true});
    // QColor built from a QRgb ignores its alpha, so this compares colour alone; the next check
    // covers opacity.
    EXPECT_EQ(QColor(strongest(item.trayIcon().icon(), 22)).rgb(), original.color(QPalette::WindowText).rgb());
    EXPECT_EQ(qAlpha(strongest(item.trayIcon().icon(), 22)), 255);

    // A switch to a dark look: light text.
    QPalette dark = original;
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // No setImage follows the palette change: the icon has to pick up the new colour without one.
    EXPECT_EQ(QColor(strongest(item.trayIcon().icon(), 22)).rgb(), qRgb(230, 230, 230));

    item.button()->setAppearsDisabled(true);
    // Half of 255 is 127.5; the tolerance accepts 126 to 130 to allow for rounding.
    EXPECT_NEAR(qAlpha(strongest(item.trayIcon().icon(), 22)), 128, 2);
    item.button()->setAppearsDisabled(false);
    EXPECT_EQ(qAlpha(strongest(item.trayIcon().icon(), 22)), 255);
    QApplication::setPalette(original);
}

TEST(QtAboutWindow, ShowsNameVersionIconAndTheCreditsInASmallerFont) {
    QtAboutWindow about("Velmora", "0.1.0");
    EXPECT_EQ(about.dialog(), nullptr);
    about.show("Velmora turns your watch into an air mouse.");
    ASSERT_NE(about.dialog(), nullptr);
    EXPECT_TRUE(test::serveUntil([&] { return about.dialog()->isVisible(); }));
    EXPECT_EQ(about.dialog()->windowTitle(), QStringLiteral("About Velmora"));

    const QFont general = QApplication::font();
    bool name = false, version = false, credits = false, icon = false;
    for (const QLabel* label : about.dialog()->findChildren<QLabel*>()) {
        name |= label->text() == QStringLiteral("Velmora") && label->font().bold();
        version |= label->text() == QStringLiteral("Version 0.1.0");
        credits |= label->text() == QStringLiteral("Velmora turns your watch into an air mouse.") &&
                   label->font().pointSizeF() < general.pointSizeF();
        // A text label returns a null pixmap, so this needs a label that holds an image.
        icon |= !label->pixmap().isNull();
    }
    EXPECT_TRUE(name);
    EXPECT_TRUE(version);
    EXPECT_TRUE(credits);
    EXPECT_TRUE(icon);

    // Shown again, it is the same window.
    QDialog* first = about.dialog();
    // Closing must hide the dialog without deleting it, or the saved pointer would dangle and the
    // comparison below would mean nothing.
    about.dialog()->close();
    about.show("Velmora turns your watch into an air mouse.");
    EXPECT_EQ(about.dialog(), first);
    EXPECT_TRUE(test::serveUntil([&] { return first->isVisible(); }));
}

}  // namespace
}  // namespace velmora::linux_platform

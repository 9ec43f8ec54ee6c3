/*
 * Rebuilds a QMenu from the core's model on each fillMenu call, with addItem calling itself for
 * submenus.
 */
#include "platform/linux/qt_menu.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>

namespace velmora::linux_platform {

namespace {

// Qt reads '&' as the mark of a keyboard accelerator; the core's titles mean it literally.
QString title(const std::string& text) {
    // "Save & Quit" becomes "Save && Quit", which Qt shows with a single '&'.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void addItem(QMenu& menu, const MenuItem& item) {
    if (item.separator) {
        menu.addSeparator();
        return;
    }
    QAction* action = nullptr;
    if (!item.submenu.empty()) {
        // The parent menu owns the submenu, which is how fillMenu finds it again to delete it.
        auto* submenu = new QMenu(title(item.title), &menu);
        for (const MenuItem& entry : item.submenu) addItem(*submenu, entry);
        action = menu.addMenu(submenu);
    } else {
        action = menu.addAction(title(item.title));
    }
    action->setEnabled(item.enabled);
    // Checkable has to come first, as Qt ignores setChecked on an action that is not.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    if (!item.keyEquivalent.empty()) {
        // A key of "q" gives Ctrl+Q.
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(item.keyEquivalent).toUpper()));
        action->setShortcutVisibleInContextMenu(true);
    }
    if (item.action) {
        // The lambda holds its own copy of the item, so the model need not outlive fillMenu.
        QObject::connect(action, &QAction::triggered, action, [item] { item.action(item); });
    }
}

}  // namespace

void fillMenu(QMenu& menu, const Menu& model) {
    menu.clear();
    // Submenus are children of the menu, which clear() leaves alone.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
    for (const MenuItem& item : model) addItem(menu, item);
}

}  // namespace velmora::linux_platform

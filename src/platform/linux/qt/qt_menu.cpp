#include "platform/linux/qt/qt_menu.hpp"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QString>

namespace velmora::linux_platform {

namespace {

// The core's titles mean every character literally. A widget menu reads '&' as the mark
// of a keyboard accelerator, and "&&" as a literal '&'.
QString widgetTitle(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A menu exported over DBusMenu reaches the panel as dbusmenu text, where '_' marks the
// access key and "__" is a literal '_'. Qt passes the action's text on unchanged except
// for its first '&', which becomes '_' even when doubled, so a first "&&" arrives as
// "_&": a literal '&' that is also the access key. Other '&' pass as they are.
QString exportedTitle(const std::string& text) {
    QString title = QString::fromStdString(text).replace(QLatin1Char('_'), QStringLiteral("__"));
    if (const qsizetype amp = title.indexOf(QLatin1Char('&')); amp >= 0) title.insert(amp, QLatin1Char('&'));
    return title;
}

using Title = QString (*)(const std::string&);

void addItem(QMenu& menu, const MenuItem& item, Title title, QActionGroup*& radios) {
    if (item.separator) {
        radios = nullptr;
        menu.addSeparator();
        return;
    }
    QAction* action = nullptr;
    if (!item.submenu.empty()) {
        auto* submenu = new QMenu(title(item.title), &menu);
        QActionGroup* group = nullptr;
        for (const MenuItem& entry : item.submenu) addItem(*submenu, entry, title, group);
        action = menu.addMenu(submenu);
    } else {
        action = menu.addAction(title(item.title));
    }
    action->setEnabled(item.enabled);
    // An unchecked entry stays checkable, so panels draw it in line with the chosen one.
    action->setCheckable(item.toggle != MenuToggle::none || item.checked);
    action->setChecked(item.checked);
    if (item.toggle == MenuToggle::radio) {
        // Neighbouring radio entries form one exclusive group: exported as "radio", drawn
        // with a radio indicator in a widget menu.
        if (!radios) radios = new QActionGroup(&menu);
        radios->addAction(action);
    } else {
        radios = nullptr;
    }
    if (!item.keyEquivalent.empty()) {
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(item.keyEquivalent).toUpper()));
        action->setShortcutVisibleInContextMenu(true);
    }
    if (item.action) {
        QObject::connect(action, &QAction::triggered, action, [item] { item.action(item); });
    }
}

}  // namespace

void fillMenu(QMenu& menu, const Menu& model) {
    menu.clear();
    // Submenus are children of the menu, which clear() leaves alone.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
    for (QActionGroup* old : menu.findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) delete old;
    // Submenus take the form of the menu they are part of.
    const Title title = menu.platformMenu() ? exportedTitle : widgetTitle;
    QActionGroup* radios = nullptr;
    for (const MenuItem& item : model) addItem(menu, item, title, radios);
}

}  // namespace velmora::linux_platform

#pragma once

#include "platform/menu.hpp"

class QMenu;

namespace velmora::linux_platform {

// Replaces everything in the menu with the core's menu: titles, separators, enabled
// flags, check boxes and radio groups (neighbouring radio items), submenus and the
// command key as Ctrl. Titles show as written both in a widget menu and in one that a
// tray exports over D-Bus (a menu with a platform menu). Choosing an entry calls its
// action with a copy of the item. Main thread.
void fillMenu(QMenu& menu, const Menu& model);

}  // namespace velmora::linux_platform

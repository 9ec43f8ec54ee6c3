#pragma once

#include "platform/menu.hpp"

class QMenu;

namespace velmora::linux_platform {

// Replaces everything in the menu with the core's menu: titles, separators, enabled
// flags, check marks (an item is checkable only while checked), submenus and the
// command key as Ctrl. Choosing an entry calls its action with a copy of the item.
// Main thread.
void fillMenu(QMenu& menu, const Menu& model);

}  // namespace velmora::linux_platform

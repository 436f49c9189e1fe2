// Pop-up menus: a menu shown at the pointer while the caller waits, as rows of MenuSpec. Rows of
// depth 1 are the menu's own items; a row of id 0 with a text heads a submenu, whose items are
// the rows right below it of a greater depth; id 0 without a text is a separator. Style:
// Disabled (a disabled head greys its whole submenu), Checked, CheckItem; help goes to the
// owner's status bar while the item is highlighted, as the menu bar's does.
#pragma once

#include "Template.h"

#include <cstddef>
#include <vector>

namespace vkui {

class Dialog;

// Shows the menu at the pointer, modal as the toolkit's pop-up is, and returns the command the
// user chose; 0 when none was (the menu was cancelled, or nothing can show it).
int TrackPopupMenu(Dialog* owner, const std::vector<MenuSpec>& items);

// Row heads a submenu: id 0, a text, and the next row lies deeper.
bool IsSubmenuHead(const std::vector<MenuSpec>& items, size_t row);
// Command id is an item the user can choose: there, not a separator or head, neither it nor a
// head above it disabled.
bool MenuCommandChoosable(const std::vector<MenuSpec>& items, int id);

} // namespace vkui

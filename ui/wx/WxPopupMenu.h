// Menus on the toolkit's own widgets, with real submenus: a menu filled from rows of the model,
// read back from the widgets, and the pop-up menu at the pointer (WxBackend::TrackPopup).
#pragma once

#include "Template.h"

#include <functional>
#include <vector>

class wxMenu;

namespace vkui {

// Appends the rows to the menu: the first row's depth is the menu's own, deeper rows go into
// the submenu of the head above them. Items get the toolkit id toolkitId(command).
void FillMenu(wxMenu* menu, const std::vector<const MenuSpec*>& rows,
              const std::function<int(int command)>& toolkitId);

// The menu as its widgets show it, as rows of the given depth (submenus deeper): texts, the
// sensitive and active states of the toolkit's items, the item under the highlight and the
// submenu open (Highlighted). Commands come from command(toolkit id).
void ReadMenu(wxMenu* menu, int depth, const std::function<int(int toolkitId)>& command,
              std::vector<MenuSpec>& out);

} // namespace vkui

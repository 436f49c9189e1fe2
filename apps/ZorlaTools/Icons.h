// The tool's own small pictures: the list view's row icons (one per list kind) and the tree's
// images (category root, folder, open folder, placeholder).
#pragma once

#include "Control.h"

#include <vector>

namespace zorla {

// Images 0 to 4 show the list kinds 0 to 4 (waves, head maps, live channels, filters, system
// information); size is 32 for the large icons and 16 for the small ones.
std::vector<vkui::Picture> ListIcons(int size);
// 16-pixel images: 0 category root, 1 folder, 2 selected folder, 3 placeholder.
std::vector<vkui::Picture> TreeIcons();
// 16-pixel tool bar images: 0 copy, 1 play, 2 stop, 3 large icons, 4 small icons, 5 list,
// 6 details, 7 about.
std::vector<vkui::Picture> ToolIcons();

} // namespace zorla

/*
 * Has the backend show a pop-up menu and passes on its answer only if that command can be chosen
 * from the rows.
 */
#include "PopupMenu.h"

#include "Backend.h"
#include "Dialog.h"
#include "UiLoop.h"

namespace vkui {

int TrackPopupMenu(Dialog* owner, const std::vector<MenuSpec>& items) {
    if (!owner || !owner->IsOpen() || !owner->Loop() || items.empty()) return 0;
    const int chosen = owner->Loop()->GetBackend().TrackPopup(*owner, items);
    return MenuCommandChoosable(items, chosen) ? chosen : 0;
}

bool IsSubmenuHead(const std::vector<MenuSpec>& items, size_t row) {
    // The bound is tested first, as items[row + 1] is read.
    return row + 1 < items.size() && items[row].id == 0 && !items[row].text.empty() &&
           items[row + 1].depth > items[row].depth;
}

bool MenuCommandChoosable(const std::vector<MenuSpec>& items, int id) {
    if (id == 0) return false;
    for (size_t row = 0; row < items.size(); ++row) {
        if (items[row].id != id) continue;
        if (items[row].style & Disabled) return false;
        // The heads above it: the nearest row of each smaller depth.
        int depth = items[row].depth;
        // With depths 1, 2, 2, 3 and the command in row 3, rows 2 and 0 are its heads; row 1 is no
        // shallower than row 2, and depth 1 ends the walk.
        for (size_t up = row; up-- > 0 && depth > 1;)
            if (items[up].depth < depth) {
                if (items[up].style & Disabled) return false;
                depth = items[up].depth;
            }
        return true;
    }
    return false;
}

} // namespace vkui

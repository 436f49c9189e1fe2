// Trees on the toolkit's tree control: the items' images, their expanded state and expand
// buttons, and the user's expanding and collapsing told to the model.
#pragma once

#include <functional>
#include <map>
#include <string>

class wxTreeCtrl;
class wxTreeItemId;
class wxWindow;

namespace vkui {

class Control;
class Dialog;

// Expanding and collapsing by the user go to the model (which decides what shows).
void BindTreeExpand(wxTreeCtrl* tree, Dialog* d, int id, const bool* syncing);
// A right click tells the model the item hit (-1 beside the items) through later; it does not
// choose the item.
void BindTreeRightClick(wxTreeCtrl* tree, Dialog* d, int id,
                        const std::function<void(std::function<void()>)>& later);
// Rebuilds the tree's items from the model, then its expanded state and selection.
void SyncTree(wxTreeCtrl* tree, const Control& c, std::map<int, wxTreeItemId>& items);
// Only the expanded state and the selection, on items built from the same rows.
void SyncTreeState(wxTreeCtrl* tree, const Control& c, std::map<int, wxTreeItemId>& items);
// "tree expanded=I,I selected=I at=X,Y;..." (the rows' label centres on the screen); false
// when widget is no tree.
bool DescribeTree(wxWindow* widget, std::string& text);

} // namespace vkui

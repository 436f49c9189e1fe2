/*
 * Builds a tree control from the model's rows, brings its open branches and selection in line with
 * the model, and reads the result back as text. Each toolkit item carries its row index, and the
 * map filled by SyncTree leads back from row to item. SyncTreeState finds items through that map
 * alone, so it needs a SyncTree on the same rows first. What the user does to a branch is vetoed
 * and passed to the dialog.
 */
#include "WxTree.h"

#include "Control.h"
#include "Dialog.h"

#include <wx/imaglist.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace vkui {

namespace {

// The model's index of a toolkit item.
class Row : public wxTreeItemData {
public:
    explicit Row(int index) : index(index) {}
    int index;
};

// One row with either flag makes the expanded flags of all rows count. With none set, a closed
// branch cannot be told from a model that says nothing about it.
bool toldExpanded(const Control& c) {
    return std::any_of(c.Items().begin(), c.Items().end(),
                       [](const Item& it) { return it.expanded || it.hasChildren; });
}

// Gives -1 for an invalid item and for one without a Row, such as the root that SyncTree adds.
int rowOf(wxTreeCtrl* tree, const wxTreeItemId& item) {
    auto* row = item.IsOk() ? dynamic_cast<Row*>(tree->GetItemData(item)) : nullptr;
    return row ? row->index : -1;
}

// An empty picture becomes a single pixel, since an image needs some size. p.rgb may hold at most
// width * height * 3 bytes, the size of the buffer it is copied into.
wxBitmap toBitmap(const Picture& p) {
    wxImage image(std::max(1, p.width), std::max(1, p.height));
    if (p.width > 0) std::copy(p.rgb.begin(), p.rgb.end(), image.GetData());
    // Pure magenta is the transparent colour. It is set before the scaling so that the scaled
    // image keeps it.
    image.SetMaskColour(255, 0, 255);
    if (image.GetWidth() != 16 || image.GetHeight() != 16) image.Rescale(16, 16);
    return wxBitmap(image);
}

// Every item below parent, depth first.
void walk(wxTreeCtrl* tree, const wxTreeItemId& parent,
          const std::function<void(const wxTreeItemId&)>& f) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk();
         child = tree->GetNextChild(parent, cookie)) {
        f(child);
        walk(tree, child, f);
    }
}

} // namespace

void BindTreeExpand(wxTreeCtrl* tree, Dialog* d, int id, const bool* syncing) {
    auto ask = [tree, d, id, syncing](wxTreeEvent& e, bool expand) {
        // Opening and closing branches from SyncTreeState raises these events too; a veto then
        // would stop the model's own state from being shown.
        if (*syncing) return;
        const int row = rowOf(tree, e.GetItem());
        if (row < 0) return;
        // The model decides; the tree shows what it decided after the handlers.
        e.Veto();
        // By the time this runs the dialog may have closed, hence IsOpen. The row travels as a
        // number because the item may have been rebuilt.
        tree->CallAfter([d, id, row, expand] {
            if (d->IsOpen()) d->UserExpand(id, row, expand);
        });
    };
    tree->Bind(wxEVT_TREE_ITEM_EXPANDING, [ask](wxTreeEvent& e) { ask(e, true); });
    tree->Bind(wxEVT_TREE_ITEM_COLLAPSING, [ask](wxTreeEvent& e) { ask(e, false); });
}

void BindTreeRightClick(wxTreeCtrl* tree, Dialog* d, int id,
                        const std::function<void(std::function<void()>)>& later) {
    // Taken before the tree's own handler, which would choose the item.
    tree->Bind(wxEVT_RIGHT_DOWN, [tree, d, id, later](wxMouseEvent& e) {
        int flags = 0;
        const wxTreeItemId item = tree->HitTest(e.GetPosition(), flags);
        const bool on =
            item.IsOk() && (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON));
        // The row is looked up now, as the item may be gone when later runs the call. The event is
        // not skipped, so the tree's own handler does not see it.
        later([d, id, row = on ? rowOf(tree, item) : -1] { d->UserRightClick(id, row); });
    });
}

void SyncTree(wxTreeCtrl* tr, const Control& c, std::map<int, wxTreeItemId>& map) {
    const auto& pictures = c.Images(ImageSize::Small);
    const wxImageList* shown = tr->GetImageList();
    if (!pictures.empty() && (!shown || shown->GetImageCount() != int(pictures.size()))) {
        auto* list = new wxImageList(16, 16, true, int(pictures.size()));
        for (const Picture& p : pictures) list->Add(toBitmap(p));
        // Assign hands the list to the tree, which deletes it; with SetImageList it would stay
        // ours to free.
        tr->AssignImageList(list);
    }
    tr->DeleteAllItems();
    // The ids died with the items, and a stale one could be taken for a parent below.
    map.clear();
    const wxTreeItemId root = tr->AddRoot("");
    for (int i = 0; i < c.Count(); ++i) {
        const Item& it = c.Items()[size_t(i)];
        wxTreeItemId parent = root;
        // A parent is found only when its row comes before the child's. Row 2 with parent 5 goes
        // under the root, because 5 is not in the map yet.
        if (it.parent >= 0 && map.count(it.parent)) parent = map[it.parent];
        map[i] = tr->AppendItem(parent, wxString::FromUTF8(it.text.c_str()), it.image,
                                it.selectedImage, new Row(i));
        // Shows an expand button even with no child rows present, so the user can ask for them.
        if (it.hasChildren) tr->SetItemHasChildren(map[i], true);
    }
    // A tree that tells no expanded state shows everything.
    if (!toldExpanded(c)) tr->ExpandAll();
    SyncTreeState(tr, c, map);
}

void SyncTreeState(wxTreeCtrl* tr, const Control& c, std::map<int, wxTreeItemId>& map) {
    // When no row tells its state the loop does not run, and what ExpandAll opened stays open.
    for (int i = 0; toldExpanded(c) && i < c.Count(); ++i) {
        auto at = map.find(i);
        if (at == map.end() || !tr->ItemHasChildren(at->second)) continue;
        const bool open = c.Items()[size_t(i)].expanded;
        if (open && !tr->IsExpanded(at->second)) tr->Expand(at->second);
        if (!open && tr->IsExpanded(at->second)) tr->Collapse(at->second);
    }
    // The map has keys from 0 to Count() - 1, so a selection of -1 is not found and clears the
    // tree's.
    if (auto s = map.find(c.Selection()); s != map.end()) {
        if (!tr->IsSelected(s->second)) tr->SelectItem(s->second);
    } else {
        tr->UnselectAll();
    }
}

bool DescribeTree(wxWindow* widget, std::string& text) {
    auto* tr = dynamic_cast<wxTreeCtrl*>(widget);
    if (!tr || !tr->GetRootItem().IsOk()) return false;
    std::string expanded, selected, at;
    std::vector<std::pair<int, wxTreeItemId>> rows;
    walk(tr, tr->GetRootItem(),
         [&](const wxTreeItemId& item) { rows.emplace_back(rowOf(tr, item), item); });
    // The walk meets children before later siblings: row 2 under row 0 comes before row 1. Sorting
    // puts the places in row order.
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [row, item] : rows) {
        if (tr->IsExpanded(item)) expanded += (expanded.empty() ? "" : ",") + std::to_string(row);
        if (tr->IsSelected(item)) selected = std::to_string(row);
        wxRect r;
        std::string place = "-";
        // An item out of view or in a closed branch has no rectangle. Its "-" holds the place, as
        // in "40,12;-;40,44", so later rows keep their positions.
        if (tr->GetBoundingRect(item, r, true)) {
            const wxPoint p = tr->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
            place = std::to_string(p.x) + "," + std::to_string(p.y);
        }
        at += (at.empty() ? "" : ";") + place;
    }
    text = "tree expanded=" + expanded + " selected=" + selected + " at=" + at;
    return true;
}

} // namespace vkui

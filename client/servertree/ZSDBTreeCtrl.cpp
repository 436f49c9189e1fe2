/*
 * Turns the server's flat lists of head maps, filters, live inputs and wave files into a tree of
 * folders and leaves, splitting names at backslashes. The nodes sit in one vector and refer to
 * each other by index, which is also the item number, so sorting reorders the child lists and
 * leaves item numbers alone. Filling, sorting and clearing end by rebuilding the attached control,
 * if there is one, and rows_ then translates its rows back to items. Item numbers hold until the
 * tree is cleared, after which they are given out anew.
 */
#include "ZSDBTreeCtrl.h"

#include "Control.h"
#include "QsaVaneUni.h"
#include "ZSDBList.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace vkapps {

namespace {

// The kind doubles as a bit of the mask given to FillFromServer, so each kind needs a bit of its
// own.
struct Category {
    int kind;
    const char* text;
};
// The order of the roots, whatever the mask.
constexpr Category kCategories[] = {
    {ZSDBHeadMap, "AHM"}, {ZSDBFilter, "EQF"}, {ZSDBLive, "Live inputs"}, {ZSDBWave, "WAV"}};

// Images of a leaf by kind: image, selected image.
void leafImages(int kind, int& image, int& selected) {
    switch (kind) {
    case ZSDBLive:
        image = selected = 2;
        break;
    case ZSDBWave:
        image = selected = 5;
        break;
    case ZSDBHeadMap:
        image = 6, selected = 7;
        break;
    case ZSDBFilter:
        image = 8, selected = 9;
        break;
    default:
        image = selected = 0;
        break;
    }
}

// Where one text is the start of the other, the shorter comes first: "Hall" before "hall2". Texts
// that differ only in case compare equal.
int compareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // above 127 can have.
        const int x = std::tolower((unsigned char)a[i]), y = std::tolower((unsigned char)b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

template <class List> std::vector<CZSDBTreeCtrl::Entry> names(List* list) {
    std::vector<CZSDBTreeCtrl::Entry> entries;
    if (!list) return entries;
    for (unsigned i = 0; i < list->Count(); ++i) {
        const char* name = list->Name(i);
        // A null name still takes its place as an empty entry, so entry i stays list item i, which
        // the channel numbers rely on. InsertPath later drops empty names.
        entries.push_back({name ? name : "", 0});
    }
    return entries;
}

} // namespace

void CZSDBTreeCtrl::Attach(vkui::Control* tree) {
    tree_ = tree;
    show();
}

// Without a connection the roots chosen by the mask still appear, but empty. The names are copied
// out before each list is released, so nothing in the tree points into a list.
bool CZSDBTreeCtrl::FillFromServer(QsaVaneUni* connection, unsigned mask) {
    DeleteAllItems();
    for (const auto& c : kCategories) {
        if (!(mask & unsigned(c.kind))) continue;
        std::vector<Entry> entries;
        if (connection) {
            switch (c.kind) {
            case ZSDBHeadMap: {
                AHMList* l = connection->GetAHMList();
                entries = names(l);
                if (l) connection->ReleaseAHMList(l);
                break;
            }
            case ZSDBFilter: {
                EQFList* l = connection->GetEQFList();
                entries = names(l);
                if (l) connection->ReleaseEQFList(l);
                break;
            }
            // The channel numbers come from the list itself, so they are read before it is
            // released.
            case ZSDBLive: {
                CHLList* l = connection->GetCHLList();
                entries = names(l);
                for (unsigned i = 0; l && i < entries.size(); ++i)
                    entries[i].number = l->ChannelId(i);
                if (l) connection->ReleaseCHLList(l);
                break;
            }
            case ZSDBWave: {
                WAVList* l = connection->GetWAVList();
                entries = names(l);
                if (l) connection->ReleaseWAVList(l);
                break;
            }
            }
        }
        FillCategory(c.kind, entries);
    }
    return true;
}

void CZSDBTreeCtrl::FillCategory(int kind, const std::vector<Entry>& entries) {
    const char* text = "";
    for (const auto& c : kCategories)
        if (c.kind == kind) text = c.text;
    const int root = insert(kRoot, text, {kind, 0, "", -1}, 0, 0);
    for (const auto& e : entries) InsertPath(e.name, root, e.name, kind, e.number);
    // Live inputs keep the server's order; the other kinds are sorted.
    if (kind != ZSDBLive) SortChildren(root);
    show();
}

void CZSDBTreeCtrl::DeleteAllItems() {
    nodes_.clear();
    roots_.clear();
    // The numbers start again from 0 after this, so an old selection would point at an unrelated
    // item.
    selected_ = -1;
    show();
}

int CZSDBTreeCtrl::insert(int parent, const std::string& text, ZSDBTreeItem record, int image,
                          int selectedImage) {
    const int item = int(nodes_.size());
    record.item = item;
    // Growing the vector can move the nodes, so the parent is passed as an index and looked up
    // again after this line.
    nodes_.push_back({text, std::move(record), parent, {}, image, selectedImage});
    (parent == kRoot ? roots_ : nodes_[size_t(parent)].children).push_back(item);
    return item;
}

// Takes one component off the path and recurses with the rest, reusing a folder of the same text,
// case included. For "preset\UNO:Unity" it makes the folder "preset" and under it the leaf
// "UNO:Unity". A last component is inserted without looking for an equal one, so duplicate names
// give duplicate leaves.
void CZSDBTreeCtrl::InsertPath(const std::string& path, int parent, const std::string& fullName,
                               int kind, int number) {
    if (path.empty()) return;
    const size_t slash = path.find('\\');
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    // Without a backslash, slash is npos and substr takes the whole path.
    const std::string component = path.substr(0, slash);
    if (component.empty()) return;
    if (!rest.empty()) {
        for (int child : Children(parent))
            if (nodes_[size_t(child)].text == component) {
                InsertPath(rest, child, fullName, kind, number);
                return;
            }
    }
    // a name longer than its path (never from the callers) keeps what the path covers
    const size_t keep = fullName.size() >= rest.size() ? fullName.size() - rest.size() : 0;
    int image = 0, selected = 0;
    if (rest.empty()) leafImages(kind, image, selected);
    const int item =
        insert(parent, component, {kind, number, fullName.substr(0, keep), -1}, image, selected);
    if (!rest.empty()) InsertPath(rest, item, fullName, kind, number);
}

const std::vector<int>& CZSDBTreeCtrl::Children(int item) const {
    return item == kRoot ? roots_ : nodes_[size_t(item)].children;
}

// Puts folders before leaves, then orders by full name without regard to case. The sort is stable,
// so names that compare equal stay in the order they came.
void CZSDBTreeCtrl::SortChildren(int parent) {
    auto& children = parent == kRoot ? roots_ : nodes_[size_t(parent)].children;
    std::stable_sort(children.begin(), children.end(), [this](int a, int b) {
        const Node& x = nodes_[size_t(a)];
        const Node& y = nodes_[size_t(b)];
        const bool fx = !x.children.empty(), fy = !y.children.empty();
        if (fx != fy) return fx;
        return compareNoCase(x.record.name, y.record.name) < 0;
    });
    for (int child : children)
        if (!nodes_[size_t(child)].children.empty()) SortChildren(child);
    show();
}

int CZSDBTreeCtrl::findLeaf(int item, int kind, bool byNumber, const std::string& name,
                            int number) const {
    const Node& n = nodes_[size_t(item)];
    if (n.children.empty()) {
        const bool match = byNumber ? n.record.number == number : n.record.name == name;
        return match ? item : -1;
    }
    for (int child : n.children) {
        const int found = findLeaf(child, kind, byNumber, name, number);
        if (found >= 0) return found;
    }
    return -1;
}

// A leaf that is not found leaves the earlier selection as it was.
bool CZSDBTreeCtrl::SelectItem(int kind, bool byNumber, const std::string& name, int number) {
    for (int root : roots_) {
        if (nodes_[size_t(root)].record.kind != kind) continue;
        const int found = findLeaf(root, kind, byNumber, name, number);
        if (found >= 0) {
            selected_ = found;
            if (tree_) {
                const auto row = std::find(rows_.begin(), rows_.end(), found);
                tree_->SetSelection(row == rows_.end() ? -1 : int(row - rows_.begin()));
            }
            return true;
        }
    }
    return false;
}

int CZSDBTreeCtrl::Selected() const {
    // The user can move the control's selection without selected_ hearing of it, so an attached
    // control has the last word.
    if (!tree_) return selected_;
    const int row = tree_->Selection();
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : -1;
}

void CZSDBTreeCtrl::SelectRow(int row) {
    if (tree_) tree_->SetSelection(row);
    selected_ = row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : -1;
}

bool CZSDBTreeCtrl::GetSelectedItem(bool& folder, int& kind, int& number, std::string& name) const {
    const int item = Selected();
    if (item < 0) return false;
    const Node& n = nodes_[size_t(item)];
    // A root counts as a folder even when its category is empty; below the roots, a node without
    // children is a leaf.
    folder = !(n.parent != kRoot && n.children.empty());
    kind = n.record.kind;
    number = n.record.number;
    name = n.record.name;
    return true;
}

void CZSDBTreeCtrl::OnItemExpanding(int item, bool expand) {
    if (item < 0 || item >= ItemCount()) return;
    Node& n = nodes_[size_t(item)];
    // Image 1 is an open folder and 0 a closed one, the same 0 that insert gives new folders.
    n.image = n.selectedImage = expand ? 1 : 0;
}

// Two spaces per level, one node to a line: a root "AHM", then "preset" after two spaces, then
// "UNO:Unity" after four.
std::string CZSDBTreeCtrl::Outline() const {
    std::string out;
    std::function<void(int, int)> walk = [&](int item, int depth) {
        out += std::string(size_t(depth) * 2, ' ') + nodes_[size_t(item)].text + "\n";
        for (int child : nodes_[size_t(item)].children) walk(child, depth + 1);
    };
    for (int root : roots_) walk(root, 0);
    return out;
}

void CZSDBTreeCtrl::show() {
    // Must be read before rows_ is cleared, since Selected translates the control's row through
    // it.
    const int keep = Selected();
    rows_.clear();
    if (!tree_) return;
    tree_->Clear();
    std::function<void(int, int)> walk = [&](int item, int parentRow) {
        // Nodes are added parent first, and rows_ grows in step, so AddTreeItem has to number its
        // rows from 0 in the order of the calls.
        const int row = tree_->AddTreeItem(parentRow, nodes_[size_t(item)].text, item);
        rows_.push_back(item);
        for (int child : nodes_[size_t(item)].children) walk(child, row);
    };
    for (int root : roots_) walk(root, -1);
    // The kept item may now stand in another row, or be gone, which clears the selection.
    const auto row = std::find(rows_.begin(), rows_.end(), keep);
    tree_->SetSelection(row == rows_.end() ? -1 : int(row - rows_.begin()));
}

} // namespace vkapps

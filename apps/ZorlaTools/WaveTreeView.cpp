/*
 * Builds a folder tree from the file names in the server's lists, tells the other views which kind
 * and folder is selected, and uploads files into a chosen folder. Nodes are held in nodes_ and
 * refer to each other by index; rows_ maps control rows to those indices. Subfolders are read
 * late: a placeholder child marks a folder not yet opened, and Expand replaces it with real nodes.
 * show() redraws the control from the nodes. When the document changes, rebuild() makes everything
 * anew and finds the selection again by kind and path.
 */
#include "WaveTreeView.h"

#include "Dialog.h"
#include "EditDialog.h"
#include "ListRows.h"
#include "PopupMenu.h"
#include "Prompter.h"
#include "TransferDialog.h"
#include "WaveListView.h"

#include <strings.h>

#include <algorithm>
#include <functional>

namespace zorla {

namespace {

struct Category {
    const char* text;
    int kind;
};
// In the tree's order.
const Category kCategories[] = {
    {"Velkor3D Engine Info", kSystemKind},
    {"Live Input Channels", kChannelKind},
    {"Wave Files", kWaveKind},
    {"Acoustic Head Maps", kHeadMapKind},
    {"Equalization Files", kFilterKind},
    {"Acoustic Filter Maps", kFilterMapKind},
    {"Event Lists", kEventListKind},
    {"Open Kernel Model Plugins", kPluginKind},
};

struct UploadKind {
    int kind;
    const char* extension;
    const char* filter;
    int fileType;
};
// Each filter is a row of label and pattern pairs split by bars, closed by a double bar.
const UploadKind kUploads[] = {
    {kWaveKind, "wav", "Wave files (*.wav)|*.wav|All files (*.*)|*.*||", 0},
    {kHeadMapKind, "ahm", "HRTF files (*.ahm)|*.ahm|All files (*.*)|*.*||", 1},
    {kFilterKind, "eqf", "EQF files (*.eqf)|*.eqf|All files (*.*)|*.*||", 4},
};

bool sameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// F lies below P: P empty and F not, or F longer than P, beginning with P and a backslash.
bool below(const std::string& folder, const std::string& path) {
    if (path.empty()) return !folder.empty();
    // "Drums\Kick" lies below "Drums", but "DrumsOld" does not, as its character at index 5 is no
    // backslash. The length test comes first so that this index exists.
    return folder.size() > path.size() &&
           strncasecmp(folder.c_str(), path.c_str(), path.size()) == 0 &&
           folder[path.size()] == '\\';
}

} // namespace

CWaveTreeView::CWaveTreeView(CZorlaToolsDoc& doc, vkui::Dialog& frame, int id)
    : doc_(doc), frame_(frame), id_(id) {
    doc_.AddView(this);
}

CWaveTreeView::~CWaveTreeView() {
    doc_.RemoveView(this);
}

// Returns the new node's index. push_back may move the table, so a Node reference held across a
// call to add() is no longer valid; indices are.
int CWaveTreeView::add(int parent, const std::string& text, int image, bool placeholder) {
    Node n;
    n.text = text;
    n.parent = parent;
    n.image = image;
    n.placeholder = placeholder;
    nodes_.push_back(n);
    const int item = int(nodes_.size()) - 1;
    if (parent == kNone)
        roots_.push_back(item);
    else
        nodes_[size_t(parent)].children.push_back(item);
    return item;
}

// Erasing the nodes would shift the indices kept in parent, children, rows_ and selected_.
void CWaveTreeView::removeChildren(int item) {
    // the nodes stay in the table, unreachable, until the next rebuild
    nodes_[size_t(item)].children.clear();
}

// Climbs to the root and matches its caption, so the captions in kCategories must differ from each
// other. The 8 for no item lies outside the kinds 0 to 7 that the list view fills.
int CWaveTreeView::ItemKind(int item) const {
    if (item < 0) return 8;
    while (nodes_[size_t(item)].parent != kNone) item = nodes_[size_t(item)].parent;
    for (const Category& c : kCategories)
        if (nodes_[size_t(item)].text == c.text) return c.kind;
    return 8;
}

// Collects the texts upwards without the root's and joins them in reverse: "loud" under "fx" under
// "Wave Files" gives "fx\loud". A root, or no item, gives an empty path.
std::string CWaveTreeView::ItemPath(int item) const {
    std::vector<std::string> parts;
    for (; item >= 0 && nodes_[size_t(item)].parent != kNone; item = nodes_[size_t(item)].parent)
        parts.push_back(nodes_[size_t(item)].text);
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!path.empty() && path.back() != '\\') path += '\\';
        path += *it;
    }
    return path;
}

// One folder per file, so the same folder can come many times; Expand removes the repeats. Kinds
// other than waves, head maps and filters give nothing.
std::vector<std::string> CWaveTreeView::folders(int kind) const {
    std::vector<std::string> out;
    auto take = [&out](auto* list) {
        if (!list) return;
        for (unsigned i = 0; i < list->Count(); ++i) {
            const char* n = list->Name(i);
            out.push_back(ServerFolder(n ? n : ""));
        }
    };
    WAVList* w;
    AHMList* h;
    EQFList* f;
    // The list pointer is set by the getter, so it is used only when the getter returns true.
    if (kind == kWaveKind && doc_.GetWaveList(w)) take(w);
    if (kind == kHeadMapKind && doc_.GetHeadMapList(h)) take(h);
    if (kind == kFilterKind && doc_.GetFilterList(f)) take(f);
    return out;
}

bool CWaveTreeView::hasFolderBelow(int kind, const std::string& path) const {
    for (const std::string& f : folders(kind))
        if (below(f, path)) return true;
    return false;
}

// Works only while the first child is the placeholder; an item already opened, or one without
// children, is left alone and counts as success. False means that the lists hold no folder below
// the item, which then has no children.
bool CWaveTreeView::Expand(int item) {
    // This reference must not be used after the add() calls below, which can move the table.
    Node& n = nodes_[size_t(item)];
    if (n.children.empty() || !nodes_[size_t(n.children.front())].placeholder) return true;
    removeChildren(item);
    const int kind = ItemKind(item);
    if (kind != kWaveKind && kind != kHeadMapKind && kind != kFilterKind) return true;
    const std::string path = ItemPath(item);
    std::vector<std::string> names;
    for (const std::string& f : folders(kind)) {
        if (!below(f, path)) continue;
        // Cuts out the next level only: for path "fx" the folder "fx\loud\big" leaves "loud\big"
        // and then "loud". A level is therefore found even if no file lies directly in it.
        std::string rest = path.empty() ? f : f.substr(path.size() + 1);
        rest = rest.substr(0, rest.find('\\'));
        // Names that differ only in case are one folder, and the first spelling met is shown.
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& s) { return sameText(s, rest); }))
            names.push_back(rest);
    }
    if (names.empty()) return false;
    // Names with a colon, such as drives, come first, and the rest follow without regard to case:
    // "music", "D:", "Ambient" become "D:", "Ambient", "music".
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool ca = a.find(':') != std::string::npos, cb = b.find(':') != std::string::npos;
        if (ca != cb) return ca;
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& name : names) {
        const int child = add(item, name, 1);
        const std::string childPath = path.empty() ? name : path + "\\" + name;
        // The child gets its own placeholder only if something lies below it, so show() offers to
        // open just those folders.
        if (hasFolderBelow(kind, childPath)) add(child, "", 1, true);
    }
    return true;
}

// Drops the children and puts the placeholder back where there is something to open, so the next
// Expand reads the lists afresh. Roots get it without a look at the lists.
void CWaveTreeView::Collapse(int item) {
    removeChildren(item);
    const int kind = ItemKind(item);
    if (nodes_[size_t(item)].parent == kNone ||
        ((kind == kWaveKind || kind == kHeadMapKind || kind == kFilterKind) &&
         hasFolderBelow(kind, ItemPath(item))))
        add(item, "", 1, true);
}

void CWaveTreeView::rebuild() {
    // Kind and path are taken before the table is cleared, because the selected index means
    // nothing afterwards.
    const int kind = ItemKind(selected_);
    const std::string path = selected_ == kNone ? std::string() : ItemPath(selected_);
    const bool hadSelection = selected_ != kNone;
    nodes_.clear();
    roots_.clear();
    selected_ = kNone;
    for (const Category& c : kCategories) {
        const int root = add(kNone, c.text, 0);
        // The engine info and the live channels have no folders to open.
        if (c.kind != kSystemKind && c.kind != kChannelKind) add(root, "", 3, true);
    }
    if (hadSelection) {
        int item = kNone;
        for (int r : roots_)
            if (ItemKind(r) == kind) {
                item = r;
                break;
            }
        std::vector<int> siblings = roots_;
        size_t at = std::find(siblings.begin(), siblings.end(), item) - siblings.begin();
        // Walks down towards the old path, opening each folder on the way. For "fx\loud" it opens
        // the root, passes "ambient", opens "fx" and stops at "loud". If "loud" is gone the
        // siblings run out, and selected_ stays on "fx", the deepest folder that still exists.
        while (item != kNone) {
            const std::string here = ItemPath(item);
            if (sameText(here, path)) {
                selected_ = item;
                Expand(item); // a chosen folder shows its subfolders, as a selection does
                show();
                doc_.UpdateAllViews(this, kind, &path);
                return;
            }
            if (below(path, here)) {
                Expand(item);
                selected_ = item;
                // A copy, since later calls to Expand can move the table that holds the original.
                siblings = nodes_[size_t(item)].children;
                at = 0;
            } else {
                ++at;
            }
            item = at < siblings.size() ? siblings[at] : kNone;
        }
    }
    show();
    // If nothing was selected this sends kind 8 and an empty path, which empties the list view.
    const std::string now = ItemPath(selected_);
    doc_.UpdateAllViews(this, ItemKind(selected_), &now);
}

void CWaveTreeView::show() {
    vkui::Control* c = frame_.Item(id_);
    if (!c) return;
    c->Clear();
    rows_.clear();
    // Control row of each node, or -1 while it is not shown.
    std::vector<int> rowOf(nodes_.size(), -1);
    // Held in a std::function so that it can call itself. A parent is added before its children,
    // whose parent row is therefore known.
    std::function<void(int)> put = [&](int item) {
        const Node& n = nodes_[size_t(item)];
        if (n.placeholder) return;
        const int parentRow = n.parent == kNone ? -1 : rowOf[size_t(n.parent)];
        const int row = c->AddTreeItem(parentRow, n.text, item);
        rowOf[size_t(item)] = row;
        rows_.push_back(item);
        // roots show image 0, folders 1 and 2 while selected
        c->SetTreeItemImages(row, n.image, n.image == 0 ? 0 : 2);
        // The placeholder is never added as a row; it shows only as the mark that the item can be
        // opened.
        const bool folded = !n.children.empty() && nodes_[size_t(n.children.front())].placeholder;
        c->SetHasChildren(row, folded);
        c->SetExpanded(row, !n.children.empty() && !folded);
        for (int child : n.children) put(child);
    };
    for (int r : roots_) put(r);
    c->SetSelection(selected_ == kNone ? -1 : rowOf[size_t(selected_)]);
}

void CWaveTreeView::OnInitialUpdate() {
    rebuild();
}

// Selecting and rebuilding notify all views with this view as the sender. Without the test, the
// notice sent by rebuild() could start another rebuild without end.
void CWaveTreeView::OnUpdate(CDocView* sender, int, const std::string*) {
    if (sender != this) rebuild();
}

// Finds only folders whose parents have been opened, since others have no node yet; kNone
// otherwise.
int CWaveTreeView::Find(int kind, const std::string& path) const {
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const int item = int(i);
        if (nodes_[i].placeholder || ItemKind(item) != kind) continue;
        // reachable from a root only
        int up = item;
        // Folded-away nodes are still in the table, so each step checks that the parent still
        // lists the child. A break leaves up on a node that has a parent, which fails the root
        // test below.
        while (nodes_[size_t(up)].parent != kNone) {
            const auto& kids = nodes_[size_t(nodes_[size_t(up)].parent)].children;
            if (std::find(kids.begin(), kids.end(), up) == kids.end()) break;
            up = nodes_[size_t(up)].parent;
        }
        if (nodes_[size_t(up)].parent == kNone && sameText(ItemPath(item), path)) return item;
    }
    return kNone;
}

// Redraws before the other views are told, so the tree already shows the new selection when they
// update.
void CWaveTreeView::Select(int item) {
    if (item < 0 || item >= int(nodes_.size())) return;
    selected_ = item;
    // the tree shows a folder's subfolders once it is selected
    Expand(item);
    show();
    const std::string path = ItemPath(item);
    doc_.UpdateAllViews(this, ItemKind(item), &path);
}

void CWaveTreeView::OnExpandRow(int row, bool expand) {
    if (row < 0 || row >= int(rows_.size())) return;
    const int item = rows_[size_t(row)];
    if (expand) {
        Expand(item); // when it finds nothing, the item shows folded again
        show();
        return;
    }
    // A selection inside the folded item moves to it, as the tree control moves it.
    bool inside = false;
    // True only if the item is a proper ancestor of the selection. When the folded item is itself
    // selected, nothing moves and no notice is needed.
    for (int up = selected_; up != kNone && !inside; up = nodes_[size_t(up)].parent)
        inside = up != selected_ && up == item;
    Collapse(item);
    // The old selection's node is now cut off from the tree and would have no row to select.
    if (inside) selected_ = item;
    show();
    if (inside) {
        const std::string path = ItemPath(item);
        doc_.UpdateAllViews(this, ItemKind(item), &path);
    }
}

void CWaveTreeView::OnSelectRow(int row) {
    if (row >= 0 && row < int(rows_.size())) Select(rows_[size_t(row)]);
}

void CWaveTreeView::Stop() {
    doc_.StopPlayback();
    frame_.KillTimer(kTimer);
}

// Accepts relative names only: no colon, no leading separator, and no part that is exactly "." or
// "..". So "a/../b" is refused and "a..b" is accepted. An empty name is refused here, but
// ContextMenu lets it through before asking.
bool CWaveTreeView::SubfolderAccepted(const std::string& name) {
    if (name.empty() || name.find(':') != std::string::npos || name.front() == '\\' ||
        name.front() == '/')
        return false;
    size_t start = 0;
    // Running up to and including the size covers the last part too. That part sets end to the
    // size and start one past it, which ends the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == ".." || part == ".") return false;
        start = end + 1;
    }
    return true;
}

void CWaveTreeView::ContextMenu(int item) {
    if (item < 0 || item >= int(nodes_.size())) return;
    const int kind = ItemKind(item);
    if (kind == kChannelKind) return;
    const unsigned style = doc_.IsConnected() ? 0u : unsigned(vkui::Disabled);
    const int command =
        vkui::TrackPopupMenu(&frame_, {{kCmdUpload, "Upload to folder...", 1, style},
                                       {kCmdUploadSub, "Upload to subfolder...", 1, style}});
    std::string subfolder;
    if (command == kCmdUploadSub) {
        CEditDialog edit(&frame_);
        edit.SetCaption("Subfolder name:");
        edit.SetText("");
        if (edit.DoModal() != vkui::IdOk) return;
        subfolder = edit.GetText();
        // An empty answer means no subfolder, and the files go to the clicked folder itself.
        if (!subfolder.empty() && !SubfolderAccepted(subfolder)) {
            vkui::MessageBox(&frame_, "The subfolder name '" + subfolder + "' is not accepted.",
                             "Error");
            return;
        }
    } else if (command != kCmdUpload) {
        return;
    }
    if (kind == kWaveKind || kind == kHeadMapKind || kind == kFilterKind)
        UploadFiles(item, kind, subfolder);
}

void CWaveTreeView::UploadFiles(int item, int kind, const std::string& subfolder) {
    const UploadKind* u = nullptr;
    for (const UploadKind& k : kUploads)
        if (k.kind == kind) u = &k;
    if (!u) return;
    vkui::FileDialogSpec spec;
    spec.title = "Select files to upload";
    spec.fileName = std::string("*.") + u->extension;
    spec.defaultExt = u->extension;
    spec.filter = u->filter;
    spec.multiple = true;
    spec.mustExist = true;
    if (!vkui::FileDialog(&frame_, spec)) return;
    // For item "fx", subfolder "loud" and the file "C:\snd\a.wav" the server name becomes
    // "fx\loud\a.wav". A root without a subfolder gives just "a.wav".
    std::string folder = ItemPath(item);
    if (!folder.empty()) folder += '\\';
    if (!subfolder.empty()) folder += subfolder + '\\';
    std::vector<TransferOperation> ops;
    for (const std::string& path : spec.paths)
        ops.push_back({path, folder + OwnName(path), u->fileType, 0});
    QsaVaneUni* c = doc_.GetConnection();
    if (!c) {
        vkui::MessageBox(&frame_, "Server is not available", "Error");
        return;
    }
    // The dialog keeps only a pointer to ops. Being declared later it is destroyed first, and its
    // destructor joins the worker, so the list outlives every use.
    CTransferDialog dialog(&frame_);
    dialog.SetOperations(&ops);
    dialog.SetConnection(c);
    dialog.DoModal();
    // Done whatever the dialog returns, as a cancelled run may have uploaded some files. The
    // worker has been joined by now, so the connection is no longer in use when it is released.
    doc_.RefreshList(kind);
    doc_.ReleaseConnection();
}

} // namespace zorla

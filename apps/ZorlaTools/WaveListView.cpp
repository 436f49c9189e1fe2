/*
 * Shows the entries of one server folder in a list control and runs the commands on the chosen
 * rows. OnUpdate receives a list kind and a folder, rebuilds rows_ from the document's list and
 * clears the selection; show() then redraws the control from that state. rows_ and selected_ run
 * in parallel, one flag per row, and must change together. The commands read selected_ and not the
 * control, so TakeSelection has to copy the user's choice before them. Delete and Rename change
 * the server first and then have the document refresh the list.
 */
#include "WaveListView.h"

#include "Dialog.h"
#include "EditDialog.h"
#include "PopupMenu.h"
#include "Prompter.h"

#include <strings.h>

#include <algorithm>
#include <numeric>

namespace zorla {

namespace {

const char* const kProgram = "ZorlaTools";

void notAvailable(vkui::Dialog* owner) {
    vkui::MessageBox(owner, "Server is not available", "Error");
}

// The server's list kind and file type of the views whose rows name server files; only the
// first three can be deleted from here.
struct ServerFileKind {
    int view, list, file;
    bool deletable;
};
// List kind and file type are separate numbers: deleting a filter calls RemoveFile with 4 but
// UpdateDatabaseEntry with 3.
constexpr ServerFileKind kServerFileKinds[] = {
    {kWaveKind, 0, 0, true},
    {kHeadMapKind, 1, 1, true},
    {kFilterKind, 3, 4, true},
    {kFilterMapKind, kFilterMapKind, kFilterMapKind, false},
    {kEventListKind, kEventListKind, kEventListKind, false},
    {kPluginKind, kPluginKind, kPluginKind, false},
};

// Null for live channels and the system information, which have no line in the table; callers must
// test for it.
const ServerFileKind* serverFileKind(int view) {
    for (const ServerFileKind& k : kServerFileKinds)
        if (k.view == view) return &k;
    return nullptr;
}

} // namespace

// The columns of the starting kind are set here because OnUpdate sets them only when the kind
// changes. The document is handed a pointer to this view, which the destructor takes back.
CWaveListView::CWaveListView(CZorlaToolsDoc& doc, vkui::Dialog& frame, int id)
    : doc_(doc), frame_(frame), id_(id) {
    doc_.AddView(this);
    if (vkui::Control* c = frame_.Item(id_)) {
        c->ClearColumns();
        for (const vkui::Column& col : ColumnsOf(kind_)) c->AddColumn(col);
    }
}

CWaveListView::~CWaveListView() {
    doc_.RemoveView(this);
}

// Takes only entries whose folder equals the given one, ignoring case; those in its subfolders are
// left out. A null list adds no rows, and a null name is read as an empty one.
template <class L> void CWaveListView::fill(L* list, const std::string& folder) {
    if (!list) return;
    for (unsigned i = 0; i < list->Count(); ++i) {
        const char* name = list->Name(i);
        if (strcasecmp(ServerFolder(name ? name : "").c_str(), folder.c_str()) != 0) continue;
        rows_.push_back(MakeRecord(*list, i));
    }
}

void CWaveListView::OnUpdate(CDocView*, int hint, const std::string* text) {
    rows_.clear();
    // Any other hint leaves the list empty with its old columns, such as the 8 that
    // CWaveTreeView::ItemKind gives when nothing is selected.
    if (hint >= 0 && hint <= 7) {
        if (hint != kind_) {
            kind_ = hint;
            if (vkui::Control* c = frame_.Item(id_)) {
                c->ClearColumns();
                for (const vkui::Column& col : ColumnsOf(kind_)) c->AddColumn(col);
            }
        }
        // Without a folder text the columns still follow the kind, but no rows are added.
        if (text) {
            WAVList* w;
            AHMList* h;
            CHLList* ch;
            EQFList* f;
            SYSList* s;
            switch (kind_) {
            case kWaveKind:
                // The pointer has no value until the getter succeeds, so it is read only then.
                fill(doc_.GetWaveList(w) ? w : nullptr, *text);
                break;
            case kHeadMapKind:
                fill(doc_.GetHeadMapList(h) ? h : nullptr, *text);
                break;
            case kChannelKind:
                fill(doc_.GetChannelList(ch) ? ch : nullptr, *text);
                break;
            case kFilterKind:
                fill(doc_.GetFilterList(f) ? f : nullptr, *text);
                break;
            case kSystemKind:
                fill(doc_.GetSystemList(s) ? s : nullptr, *text);
                break;
            default:
                break;
            }
        }
    }
    // Row numbers mean something else after a rebuild, so no earlier selection is kept.
    selected_.assign(rows_.size(), 0);
    show();
}

// Control rows are added in the order of rows_, and TakeSelection relies on that when it uses
// control row numbers as indices.
void CWaveListView::show() {
    vkui::Control* c = frame_.Item(id_);
    if (!c) return;
    c->Clear();
    const int columns = int(ColumnsOf(kind_).size());
    for (size_t r = 0; r < rows_.size(); ++r) {
        const int row = c->AddItem(CellText(rows_[r], 0), intptr_t(r));
        for (int col = 1; col < columns; ++col) c->SetItemText(row, col, CellText(rows_[r], col));
        c->SetItemImage(row, kind_ <= kSystemKind ? kind_ : -1);
        c->SetItemSelected(row, selected_[r]);
    }
}

// Replaces the stored flags with the control's and does not redraw, since the control already
// shows them.
void CWaveListView::TakeSelection() {
    const vkui::Control* c = frame_.Item(id_);
    if (!c) return;
    std::fill(selected_.begin(), selected_.end(), 0);
    for (int row : c->SelectedItems())
        if (row < Rows()) selected_[size_t(row)] = 1;
}

// Changes only the flags; a caller that wants them visible must call show(). A row out of range,
// such as -1, clears the selection.
void CWaveListView::ClickRow(int row) {
    std::fill(selected_.begin(), selected_.end(), 0);
    if (row >= 0 && row < Rows()) selected_[size_t(row)] = 1;
}

void CWaveListView::SetSelected(int row, bool on) {
    if (row >= 0 && row < Rows()) selected_[size_t(row)] = on;
    show();
}

void CWaveListView::SelectAll() {
    std::fill(selected_.begin(), selected_.end(), 1);
    show();
}

std::vector<int> CWaveListView::SelectedRows() const {
    std::vector<int> out;
    for (size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i]) out.push_back(int(i));
    return out;
}

// Sorts indices rather than rows, so each flag can follow its row. Rows c, a, b with c selected
// give the order 1, 2, 0, and the flags 1, 0, 0 become 0, 0, 1. The sort is stable: rows equal in
// this column keep their earlier order, so a previous sort remains as the second key.
void CWaveListView::SortBy(int column) {
    if (!KindSorts(kind_)) return;
    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return CompareRows(rows_[a], rows_[b], column) < 0;
    });
    std::vector<RowRecord> rows;
    std::vector<char> selected;
    for (size_t i : order) {
        // Each index occurs once in order, so no row is moved from twice.
        rows.push_back(std::move(rows_[i]));
        selected.push_back(selected_[i]);
    }
    rows_ = std::move(rows);
    selected_ = std::move(selected);
    show();
}

void CWaveListView::CopyNames() {
    const std::vector<int> sel = SelectedRows();
    if (sel.empty() || !clipboard_) return;
    std::string text;
    for (int r : sel) {
        // The break goes before every row but the first. Testing the text alone would lose it
        // after an empty first name: "" and "b" must give a break and then "b".
        if (!text.empty() || r != sel.front()) text += "\r\n";
        text += kind_ <= 3 ? FullNameOf(r) : std::string();
    }
    clipboard_(text);
}

bool CWaveListView::CanPlay() const {
    return (kind_ == kWaveKind || kind_ == kChannelKind) && !doc_.IsPlaying() &&
           !SelectedRows().empty();
}

void CWaveListView::Play() {
    const std::vector<int> sel = SelectedRows();
    if (sel.empty()) return;
    if (kind_ == kWaveKind) {
        std::vector<std::string> names;
        for (int r : sel) names.push_back(FullNameOf(r));
        doc_.PlayWaveFiles(names);
    } else if (kind_ == kChannelKind) {
        std::vector<int> ids;
        // std::get throws if the row holds another type. OnUpdate rebuilds the rows along with
        // kind_, so the kind test above covers this.
        for (int r : sel) ids.push_back(std::get<ChannelItem>(rows_[size_t(r)]).id);
        doc_.PlayLiveChannels(ids);
    } else {
        return;
    }
    // While the timer runs, OnTimer polls the playback; Stop ends it by the same id.
    frame_.SetTimer(kTimer, 100);
}

void CWaveListView::Stop() {
    doc_.StopPlayback();
    frame_.KillTimer(kTimer);
}

// The row only tells whether an entry was hit; what plays is the stored selection. Play ignores
// kinds other than waves and channels.
void CWaveListView::DoubleClick(int row) {
    if (row < 0 || kind_ == kHeadMapKind) return;
    Play();
}

void CWaveListView::Delete() {
    QsaVaneUni* c = doc_.GetConnection();
    if (!c) return notAvailable(&frame_);
    const std::vector<int> sel = SelectedRows();
    if (sel.empty()) return;
    const ServerFileKind* k = serverFileKind(kind_);
    if (!k || !k->deletable) return;
    const std::string question =
        sel.size() == 1
            ? "Are you sure you want to delete '" + FullNameOf(sel[0]) + "' from the server?"
            : "Are you sure you want to delete all selected files from the server?";
    if (vkui::MessageBox(&frame_, question, kProgram, vkui::BoxYesNo) != vkui::IdYes) return;
    // The names are copied out first, so the loop that changes the server no longer depends on
    // rows_.
    std::vector<std::string> names;
    for (int r : sel) names.push_back(FullNameOf(r));
    for (const std::string& n : names) {
        c->RemoveFile(n.c_str(), k->file);
        c->UpdateDatabaseEntry(n.c_str(), k->list);
    }
    // One refresh after the last file, rather than one for each.
    doc_.RefreshList(kind_);
    doc_.ReleaseConnection();
}

void CWaveListView::Rename(int row) {
    QsaVaneUni* c = doc_.GetConnection();
    if (!c) return notAvailable(&frame_);
    if (row < 0 || row >= Rows()) return;
    ClickRow(row);
    show();
    // Folder and name together, copied before the dialog runs, so the row number is not needed
    // afterwards. The edited text is likewise used as the full new name.
    const std::string old = FullNameOf(row);
    CEditDialog edit(&frame_);
    edit.SetCaption("Edit new name");
    edit.SetText(old);
    if (edit.DoModal() != vkui::IdOk) return;
    const std::string name = edit.GetText();
    const ServerFileKind* k = serverFileKind(kind_);
    if (!k) return; // the other kinds name no server file
    c->RenameFile(old.c_str(), k->file, name.c_str(), k->file);
    // Both names are announced: the old one no longer exists and the new one has appeared.
    c->UpdateDatabaseEntry(old.c_str(), k->list);
    c->UpdateDatabaseEntry(name.c_str(), k->list);
    doc_.RefreshList(kind_);
    doc_.ReleaseConnection();
}

void CWaveListView::ContextMenu(int row) {
    if (row < 0 || row >= Rows()) return;
    // A row that is already selected keeps the whole selection, so Delete can act on many rows;
    // any other row becomes the only one selected.
    if (!selected_[size_t(row)]) {
        ClickRow(row);
        show();
    }
    const bool playing = doc_.IsPlaying();
    // For waves and channels exactly one of Play and Stop is enabled.
    const unsigned playStyle = playing ? unsigned(vkui::Disabled) : 0u;
    const unsigned stopStyle = playing ? 0u : unsigned(vkui::Disabled);
    std::vector<vkui::MenuSpec> menu;
    const bool playable = kind_ == kWaveKind || kind_ == kChannelKind;
    if (playable || kind_ == 4 || kind_ >= 6) {
        menu.push_back({kCmdPlay, "Play", 1, playable ? playStyle : 0u});
        menu.push_back({kCmdStop, "Stop", 1, playable ? stopStyle : 0u});
        // Channels have no further commands, so a separator would end their menu.
        if (kind_ != kChannelKind) menu.push_back({0, "", 1, 0});
    }
    if (kind_ != kChannelKind) {
        menu.push_back({kCmdPutName, "Put file name onto the Clipboard", 1, 0});
        // the system information names no server file: nothing to rename or delete there
        if (kind_ != kSystemKind) {
            menu.push_back({0, "", 1, 0});
            menu.push_back({kCmdRename, "Rename", 1, 0});
            menu.push_back({kCmdDelete, "Delete", 1, 0});
        }
    }
    // Rename acts on the clicked row alone, while the other commands act on the selection. Closing
    // the menu without a choice falls to the default.
    switch (vkui::TrackPopupMenu(&frame_, menu)) {
    case kCmdPlay:
        return Play();
    case kCmdStop:
        return Stop();
    case kCmdPutName:
        return CopyNames();
    case kCmdRename:
        return Rename(row);
    case kCmdDelete:
        return Delete();
    default:
        return;
    }
}

} // namespace zorla

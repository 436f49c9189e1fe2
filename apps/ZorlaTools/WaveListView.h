// The right pane: one row per entry of the folder the tree selected, with the columns of its
// list kind, and the entry commands (copy names, rename, delete, play, stop).
#pragma once

#include "Control.h"
#include "ListRows.h"
#include "ZorlaToolsDoc.h"

#include <functional>
#include <string>
#include <vector>

namespace vkui {
class Dialog;
class Control;
} // namespace vkui

namespace zorla {

// Command ids of the entry commands.
enum Command : int {
    kCmdUpload = 32773,
    kCmdPlay = 32779,
    kCmdPutName = 32780,
    kCmdRename = 32781,
    kCmdDelete = 32782,
    kCmdStop = 32786,
    kCmdUploadSub = 32792,
    kCmdCopy = 57634,
    kCmdSelectAll = 57642,
};

class CWaveListView : public CDocView {
public:
    static constexpr int kTimer = 1;
    static constexpr int kColumnClick = vkui::LvnColumnClick;

    CWaveListView(CZorlaToolsDoc& doc, vkui::Dialog& frame, int controlId);
    ~CWaveListView() override;

    void OnUpdate(CDocView* sender, int hint, const std::string* text) override;

    int Kind() const { return kind_; }
    int Rows() const { return int(rows_.size()); }
    const RowRecord& Row(int row) const { return rows_[size_t(row)]; }
    std::string FullNameOf(int row) const { return FullName(rows_[size_t(row)]); }

    // Selection: a click selects one row (-1 none); the others add to it.
    void ClickRow(int row);
    // The rows the user chose in the list control.
    void TakeSelection();
    void SetSelected(int row, bool on);
    void SelectAll();
    std::vector<int> SelectedRows() const;

    void SortBy(int column);
    void CopyNames();
    void Play();
    void Stop();
    void Delete();
    void Rename(int row);
    void ContextMenu(int row);
    void DoubleClick(int row);
    void OnTimer() { doc_.PollPlayback(); }

    bool CanPlay() const;
    bool CanStop() const { return doc_.IsPlaying(); }

    // Where copied names go (the clipboard); false when it cannot be opened.
    void SetClipboard(std::function<bool(const std::string&)> put) { clipboard_ = std::move(put); }

private:
    void show();
    template <class L> void fill(L* list, const std::string& folder);

    CZorlaToolsDoc& doc_;
    vkui::Dialog& frame_;
    int id_;
    int kind_ = 0;
    std::vector<RowRecord> rows_;
    std::vector<char> selected_;
    std::function<bool(const std::string&)> clipboard_;
};

} // namespace zorla

// The list of a document's sources: one row a source with its check box for the enabled
// flag, columns after the display switches, and the commands that add, edit and delete
// sources.
#pragma once

#include "QuorvineDoc.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vkui {
class Control;
class Dialog;
} // namespace vkui

namespace quorvine {

class CQuorvineApp;
class CDialogSourceSelect;

class CQuorvineView {
public:
    enum Column { SrcId, Source, FileName, X, Y, Z, Azim, Elev, Range, Gain, Channel };

    CQuorvineView(CQuorvineDoc& doc, CQuorvineApp& app, vkui::Dialog& frame);
    ~CQuorvineView();
    CQuorvineView(const CQuorvineView&) = delete;
    CQuorvineView& operator=(const CQuorvineView&) = delete;

    CQuorvineDoc& Document() { return doc_; }
    CQuorvineApp& App() { return app_; }
    // The list control that shows this view (the active document's).
    void Attach(vkui::Control* list);
    vkui::Control* List() const { return list_; }
    // The document's Play command, used when an edit restarts a playing document.
    void SetPlayCommand(std::function<void()> play) { play_ = std::move(play); }

    // First shown: rows, columns, and the New Source dialog for an empty document.
    void OnInitialUpdate();
    void RebuildRows();
    void RebuildColumns();
    // Refreshes the texts of every row.
    void RedrawRows();
    const std::vector<Column>& Columns() const { return columns_; }
    std::string CellText(int row, Column column);

    bool rectangular = false, spherical = true, labels = false, ids = false;

    // Commands.
    void OnNewSource();
    void OnEditSource();
    void OnDeleteSource();
    void OnSourceSelector();
    bool HasSelection() const;
    // The user changed a row's check box.
    void OnItemChanged(int row);
    // Sets a row's check box as the user would (the source enable dialog does).
    void SetRowCheck(int row, bool on);
    // The open source selector, if any.
    CDialogSourceSelect* Selector() const { return selector_.get(); }
    void CloseSelector();

private:
    CQuorvineDoc& doc_;
    CQuorvineApp& app_;
    vkui::Dialog& frame_;
    vkui::Control* list_ = nullptr;
    std::function<void()> play_;
    std::vector<Column> columns_;
    std::unique_ptr<CDialogSourceSelect> selector_;
};

} // namespace quorvine

/*
 * Shows a document's sources as rows of a list control and carries out the edits made there. The
 * item data of a row is a source id, which RebuildRows makes equal to the row number, and CellText
 * reads the record through it. Check marks and edits go back to the document and then to the
 * session. Adding or deleting stops playback of this document first and restarts it through play_
 * when that is set.
 */
#include "QuorvineView.h"

#include "CDialogSource.h"
#include "CDialogSourceSelect.h"
#include "Control.h"
#include "Dialog.h"
#include "QuorvineApp.h"
#include "QuorvineTemplates.h"

#include <cstdio>

namespace quorvine {

namespace {

// RebuildColumns searches this table by column, so the order on screen comes from columns_. A
// column without an entry here would get no heading, and the texts after it would land one column
// off.
const struct {
    CQuorvineView::Column column;
    const char* heading;
    int width;
    int align;
} kColumns[] = {
    {CQuorvineView::SrcId, "SrcID", 40, 2},
    {CQuorvineView::Source, "Source", 192, 0},
    {CQuorvineView::FileName, "File Name", 192, 0},
    {CQuorvineView::X, "X", 64, 2},
    {CQuorvineView::Y, "Y", 64, 2},
    {CQuorvineView::Z, "Z", 64, 2},
    {CQuorvineView::Azim, "Azim", 64, 2},
    {CQuorvineView::Elev, "Elev", 64, 2},
    {CQuorvineView::Range, "Range", 64, 2},
    {CQuorvineView::Gain, "Gain", 64, 0},
    {CQuorvineView::Channel, "Channel", 56, 0},
};

// A length in the document's units.
std::string Length(float v, int units) {
    // Inches and feet fall through to two decimals: 1.5 gives 1.50, against 1.5 in millimeters and
    // 1.500 in meters.
    const char* format = units == UnitMillimeters || units == UnitCentimeters ? "%.01f"
                         : units == UnitMeters                                ? "%.03f"
                                                                              : "%.02f";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, double(v));
    return buf;
}

// The label made for a source without one: the name's file part without its extension, and
// the file channel.
std::string MadeLabel(const SourceRecord& r) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept. Only the last extension goes: snd/horn.low.wav on channel 2 becomes horn.low:2.
    std::string file = r.name.substr(r.name.find_last_of("\\/") + 1);
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.erase(dot);
    return file + ":" + std::to_string(r.fileChannel);
}

} // namespace

CQuorvineView::CQuorvineView(CQuorvineDoc& doc, CQuorvineApp& app, vkui::Dialog& frame)
    : doc_(doc), app_(app), frame_(frame) {}

// Defined here, where CDialogSourceSelect is complete, because selector_ has to delete one.
CQuorvineView::~CQuorvineView() = default;

void CQuorvineView::Attach(vkui::Control* list) {
    list_ = list;
    if (!list_) return;
    RebuildRows();
    RebuildColumns();
}

void CQuorvineView::OnInitialUpdate() {
    RebuildRows();
    RebuildColumns();
    if (doc_.Sources().empty()) OnNewSource();
}

void CQuorvineView::RebuildRows() {
    if (!list_) return;
    list_->Clear();
    // Renumbering comes before the ids are stored in the rows: deleting 1 from 0, 1, 2 leaves 0
    // and 2, which become 0 and 1.
    doc_.RenumberSources();
    for (const SourceRecord& r : doc_.Sources()) {
        const int row = list_->AddItem("", r.id);
        list_->SetItemCheck(row, r.enabled ? 1 : 0);
    }
    RedrawRows();
}

void CQuorvineView::RebuildColumns() {
    columns_.clear();
    if (ids) columns_.push_back(SrcId);
    columns_.push_back(labels ? Source : FileName);
    if (rectangular) columns_.insert(columns_.end(), {X, Y, Z});
    if (spherical) columns_.insert(columns_.end(), {Azim, Elev, Range});
    columns_.insert(columns_.end(), {Gain, Channel});
    if (!list_) return;
    list_->ClearColumns();
    for (Column c : columns_)
        for (const auto& spec : kColumns)
            if (spec.column == c) list_->AddColumn({spec.heading, spec.width, spec.align});
    // The rows start again with no texts, so none of a column that went is left.
    const int selection = list_->Selection();
    std::vector<std::pair<intptr_t, int>> rows;
    for (const auto& item : list_->Items()) rows.push_back({item.data, item.check});
    list_->Clear();
    for (auto& [data, check] : rows) list_->SetItemCheck(list_->AddItem("", data), check);
    // The rows were made anew in the same order, so the old row number still names the same
    // source.
    list_->SetSelection(selection < list_->Count() ? selection : -1);
    RedrawRows();
}

std::string CQuorvineView::CellText(int row, Column column) {
    if (!list_ || row < 0 || row >= list_->Count()) return {};
    SourceRecord r;
    if (!doc_.GetSource(int(list_->ItemData(row)), r)) return {};
    char buf[64];
    float v[3];
    switch (column) {
    case SrcId:
        return std::to_string(r.id + 1);
    case Source:
        if (r.label.empty()) {
            // r is a copy, so the made label goes back through StoreLabel, and the next call finds
            // it there.
            r.label = MadeLabel(r);
            doc_.StoreLabel(r.id, r.label);
        }
        return r.label;
    case FileName:
        return r.name;
    case X:
    case Y:
    case Z:
        r.GetRectangular(v);
        // This needs X, Y and Z to be consecutive in Column: Z - X is 2, the third value. Azim and
        // Elev index the spherical values the same way, with the range at 2.
        return Length(v[column - X], doc_.Units());
    case Azim:
    case Elev:
        r.GetSpherical(v);
        std::snprintf(buf, sizeof buf, "%.01f", v[column - Azim] * kDegreesPerRadian);
        return buf;
    case Range:
        r.GetSpherical(v);
        return Length(v[2], doc_.Units());
    case Gain:
        std::snprintf(buf, sizeof buf, "%.01f dB", double(r.gain));
        return buf;
    case Channel:
        return std::to_string(r.fileChannel);
    }
    return {};
}

void CQuorvineView::RedrawRows() {
    if (!list_) return;
    for (int row = 0; row < list_->Count(); ++row)
        for (size_t c = 0; c < columns_.size(); ++c)
            list_->SetItemText(row, int(c), CellText(row, columns_[c]));
}

bool CQuorvineView::HasSelection() const {
    return list_ && list_->Selection() >= 0 && list_->Selection() < list_->Count();
}

void CQuorvineView::OnItemChanged(int row) {
    if (!list_ || row < 0 || row >= list_->Count()) return;
    SourceRecord r;
    if (!doc_.GetSource(int(list_->ItemData(row)), r)) return;
    const bool checked = list_->Items()[row].check > 0;
    // A mark that already agrees with the record changes nothing, so the session is left alone.
    if (checked == r.enabled) return;
    r.enabled = checked;
    doc_.ReplaceSource(r.id, r);
    app_.Session().UpdatePlaying(&doc_, doc_.Sources());
}

void CQuorvineView::SetRowCheck(int row, bool on) {
    if (!list_ || row < 0 || row >= list_->Count()) return;
    list_->SetItemCheck(row, on ? 1 : 0);
    OnItemChanged(row);
}

void CQuorvineView::OnNewSource() {
    CDialogSource dialog(doc_.Units(), &frame_, app_.Server());
    if (dialog.DoModal() != vkui::IdOk) return;
    const bool playing = app_.Session().IsPlaying(&doc_);
    // Playback stops before the list of sources changes; playing was read first because it decides
    // on the restart below.
    if (playing) app_.Session().Stop();
    int id = -1;
    doc_.AddSource(dialog.record, id);
    RebuildRows();
    if (playing && play_) play_();
}

void CQuorvineView::OnEditSource() {
    if (!HasSelection()) return;
    const int row = list_->Selection();
    CDialogSource dialog(doc_.Units(), &frame_, app_.Server());
    if (!doc_.GetSource(int(list_->ItemData(row)), dialog.record)) return;
    if (dialog.DoModal() != vkui::IdOk) return;
    doc_.ReplaceSource(dialog.record.id, dialog.record);
    RedrawRows();
    RenderSession& session = app_.Session();
    // A false result alone does not call for a restart: IsPlaying then tells whether this document
    // is playing at all, and only in that case is it stopped and started with the new record.
    if (!session.UpdatePlaying(&doc_, doc_.Sources()) && session.IsPlaying(&doc_)) {
        session.Stop();
        if (play_) play_();
    }
    // ReplaceSource leaves the modified flag alone, so it is set here.
    doc_.SetModifiedFlag();
}

void CQuorvineView::OnDeleteSource() {
    if (!HasSelection()) return;
    const bool playing = app_.Session().IsPlaying(&doc_);
    if (playing) app_.Session().Stop();
    doc_.DeleteSource(int(list_->ItemData(list_->Selection())));
    RebuildRows();
    if (playing && play_) play_();
}

void CQuorvineView::OnSourceSelector() {
    CloseSelector();
    selector_ = std::make_unique<CDialogSourceSelect>(*this, &frame_);
    // A selector that cannot be created is dropped at once, so selector_ does not keep a dialog
    // without a window.
    if (!selector_->Create()) selector_.reset();
}

void CQuorvineView::CloseSelector() {
    if (selector_ && selector_->IsOpen()) selector_->DestroyWindow();
    selector_.reset();
}

} // namespace quorvine

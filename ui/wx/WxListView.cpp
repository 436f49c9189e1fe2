/*
 * Keeps a toolkit list control in step with a dialog's list control, and carries the user's
 * actions the other way. MakeListView builds the widget and binds its events to the dialog through
 * the defer function it is given, so the dialog acts later, not inside the toolkit's handler.
 * SyncListView compares the widget with the model and writes the differences. While the shared
 * syncing flag is up, selection events of a multi-selection list and check events are dropped, so
 * the model's own changes do not come back as the user's. DescribeListView reads the widget's
 * state back as text.
 */
#include "WxListView.h"

#include "Control.h"
#include "Dialog.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/wx.h>

#include <algorithm>
#include <vector>

namespace vkui {

namespace {

wxString wxs(const std::string& s) {
    return wxString::FromUTF8(s.c_str());
}

// Indexed by the model's view number, 0 to 3: SyncListView goes from number to flag and
// DescribeListView from flag back to number, so the order must match ListStyle.
constexpr long kViewFlags[] = {wxLC_ICON, wxLC_REPORT, wxLC_SMALL_ICON, wxLC_LIST};
constexpr long kAllViews = wxLC_ICON | wxLC_REPORT | wxLC_SMALL_ICON | wxLC_LIST;

// Pixels of colour 255,0,255 become transparent. A picture without size gives a wholly transparent
// square, which keeps its place in the image list so that the indexes of later pictures stay
// right.
wxBitmap toBitmap(const Picture& p, int size) {
    if (p.width <= 0 || p.height <= 0) {
        wxImage blank(size, size);
        blank.SetMaskColour(255, 0, 255);
        blank.SetRGB(wxRect(0, 0, size, size), 255, 0, 255);
        return wxBitmap(blank);
    }
    wxImage image(p.width, p.height);
    // The image's buffer is width * height * 3 bytes, so rgb may hold no more than that: 768 for
    // 16 by 16.
    std::copy(p.rgb.begin(), p.rgb.end(), image.GetData());
    image.SetMaskColour(255, 0, 255);
    // The default scaling picks nearest pixels and blends none, so the mask colour stays exact and
    // its areas stay transparent.
    if (p.width != size || p.height != size) image.Rescale(size, size);
    return wxBitmap(image);
}

class ModelListCtrl : public wxListCtrl {
public:
    ModelListCtrl(wxWindow* parent, const wxPoint& pos, const wxSize& size, long style, Dialog* d,
                  int id, const bool* syncing, Defer defer)
        : wxListCtrl(parent, wxID_ANY, pos, size, style), dialog_(d), id_(id), syncing_(syncing),
          defer_(std::move(defer)) {}

    bool Multi() const { return !HasFlag(wxLC_SINGLE_SEL); }

    // The rows the user chose, told once after the toolkit's selection events of one click.
    void SelectionChanged(int clicked) {
        if (*syncing_) return;
        // A deselection passes -1 and must not wipe out the row noted by an earlier event of the
        // same click.
        if (clicked >= 0) clicked_ = clicked;
        if (told_) return;
        told_ = true;
        // Rows 2 and 3 selected and a plain click on 5 can raise three events; the first schedules
        // this call, the others at most set clicked_, and the dialog hears once of rows {5},
        // clicked 5.
        CallAfter([this] {
            told_ = false;
            std::vector<int> rows;
            for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
                 i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
                rows.push_back(int(i));
            // The row reported is always a selected one, or -1 when none is. Ctrl-click that takes
            // row 3 out of {1, 3, 4} leaves clicked_ at -1, so 4 is reported.
            const int clicked = std::find(rows.begin(), rows.end(), clicked_) != rows.end()
                                    ? clicked_
                                    : (rows.empty() ? -1 : rows.back());
            clicked_ = -1;
            // Captures the dialog and copies of the values, not this, so the call does not depend
            // on the widget still being there.
            defer_([d = dialog_, id = id_, rows, clicked] {
                if (d->IsOpen()) d->UserSelectItems(id, rows, clicked);
            });
        });
    }

    Dialog* dialog_;
    int id_;
    // Owned by the caller and read anew at each event, so it must outlive the control.
    const bool* syncing_;
    Defer defer_;
    // What SyncListView last applied, from here to headings_, compared with the model to tell what
    // must be done again.
    unsigned arranged_ = 0;
    size_t large_ = 0, small_ = 0;
    std::vector<std::string> headings_;
    bool told_ = false;
    int clicked_ = -1;
};

void setImages(ModelListCtrl* lv, const std::vector<Picture>& pictures, int size, int which,
               size_t& shown) {
    if (pictures.empty() && shown == 0) return;
    auto* list = new wxImageList(size, size, true, int(pictures.size()));
    for (const Picture& p : pictures) list->Add(toBitmap(p, size));
    // Assigning, unlike setting, hands the list to the control, which deletes it.
    lv->AssignImageList(list, which);
    shown = pictures.size();
}

} // namespace

wxWindow* MakeListView(wxWindow* parent, const wxPoint& pos, const wxSize& size, Dialog* dp, int id,
                       const bool* syncing, Defer defer) {
    const Control* c = dp->Item(id);
    const bool multi = c && (c->StyleBits() & MultiSelect);
    auto* lv = new ModelListCtrl(parent, pos, size,
                                 wxLC_REPORT | (multi ? 0 : wxLC_SINGLE_SEL) | wxBORDER_SUNKEN, dp,
                                 id, syncing, defer);
    if (multi) {
        // The toolkit's own selection rules (ctrl-click adds a row, shift-click a run).
        lv->Bind(wxEVT_LIST_ITEM_SELECTED,
                 [lv](wxListEvent& e) { lv->SelectionChanged(int(e.GetIndex())); });
        lv->Bind(wxEVT_LIST_ITEM_DESELECTED, [lv](wxListEvent&) { lv->SelectionChanged(-1); });
        lv->Bind(wxEVT_LEFT_DOWN, [lv](wxMouseEvent& e) {
            e.Skip();
            int flags = 0;
            if (lv->HitTest(e.GetPosition(), flags) < 0) lv->SelectionChanged(-1);
        });
    } else {
        // Reports the press itself, so a click on the row already selected is told too, and one
        // beside the rows gives -1. Skipping the event lets the toolkit select the row as well.
        lv->Bind(wxEVT_LEFT_DOWN, [dp, id, lv, defer](wxMouseEvent& e) {
            int flags = 0;
            const long row = lv->HitTest(e.GetPosition(), flags);
            e.Skip();
            defer([dp, id, row] { dp->UserSelect(id, int(row)); });
        });
    }
    // The event is not skipped, so the toolkit's own handling of the right press does not follow.
    lv->Bind(wxEVT_RIGHT_DOWN, [dp, id, lv, defer](wxMouseEvent& e) {
        int flags = 0;
        const long row = lv->HitTest(e.GetPosition(), flags);
        defer([dp, id, row] { dp->UserRightClick(id, int(row)); });
    });
    lv->Bind(wxEVT_LIST_ITEM_ACTIVATED, [dp, id, defer](wxListEvent& e) {
        // The row is copied out now, because the event is gone by the time the deferred call runs.
        defer([dp, id, row = e.GetIndex()] { dp->UserDoubleClick(id, int(row)); });
    });
    lv->Bind(wxEVT_LIST_COL_CLICK, [dp, id, defer](wxListEvent& e) {
        defer([dp, id, col = e.GetColumn()] { dp->UserColumnClick(id, col); });
    });
    auto checked = [dp, syncing, id, defer](wxListEvent& e) {
        if (*syncing) return;
        defer([dp, id, row = e.GetIndex(), on = e.GetEventType() == wxEVT_LIST_ITEM_CHECKED] {
            dp->UserCheckItem(id, int(row), on);
        });
    };
    lv->Bind(wxEVT_LIST_ITEM_CHECKED, checked);
    lv->Bind(wxEVT_LIST_ITEM_UNCHECKED, checked);
    return lv;
}

void SyncListView(wxWindow* widget, const Control& c) {
    auto* lv = dynamic_cast<ModelListCtrl*>(widget);
    if (!lv) return;
    const long view = kViewFlags[std::clamp(int(c.View()), 0, 3)];
    if (!lv->HasFlag(view)) {
        lv->SetWindowStyleFlag((lv->GetWindowStyleFlag() & ~kAllViews) | view);
        // The rows are laid out again only when they are made again.
        lv->DeleteAllItems();
    }
    if (lv->large_ != c.Images(ImageSize::Large).size())
        setImages(lv, c.Images(ImageSize::Large), 32, wxIMAGE_LIST_NORMAL, lv->large_);
    if (lv->small_ != c.Images(ImageSize::Small).size())
        setImages(lv, c.Images(ImageSize::Small), 16, wxIMAGE_LIST_SMALL, lv->small_);

    // Columns exist in the report view only: kept as the model has them, and set again when
    // the report view comes back.
    std::vector<std::string> headings;
    for (const Column& col : c.Columns()) headings.push_back(col.heading);
    // Changed headings remake rows and columns; a differing count alone, as after a return to the
    // report view, remakes only the columns. Widths are applied just here, so one the user dragged
    // survives other syncs.
    if (lv->InReportView() &&
        (headings != lv->headings_ || lv->GetColumnCount() != int(headings.size()))) {
        const bool heads = headings != lv->headings_;
        if (heads) lv->DeleteAllItems();
        while (lv->GetColumnCount() > 0) lv->DeleteColumn(lv->GetColumnCount() - 1);
        for (size_t i = 0; i < c.Columns().size(); ++i) {
            const Column& col = c.Columns()[i];
            lv->InsertColumn(long(i), wxs(col.heading),
                             col.align == 1   ? wxLIST_FORMAT_CENTRE
                             : col.align == 2 ? wxLIST_FORMAT_RIGHT
                                              : wxLIST_FORMAT_LEFT,
                             col.width);
        }
        lv->headings_ = headings;
    }
    while (lv->GetItemCount() > c.Count()) lv->DeleteItem(lv->GetItemCount() - 1);
    while (lv->GetItemCount() < c.Count()) lv->InsertItem(lv->GetItemCount(), "");
    // Outside the report view a row has only its first text. Column 0 is written even when the
    // model has no columns.
    const int columns = lv->InReportView() ? std::max(1, int(c.Columns().size())) : 1;
    for (int i = 0; i < c.Count(); ++i) {
        const Item& item = c.Items()[size_t(i)];
        for (int col = 0; col < columns; ++col) {
            const wxString text = wxs(c.ItemText(i, col));
            if (lv->GetItemText(i, col) != text) lv->SetItem(i, col, text);
        }
        wxListItem shown;
        shown.SetId(i);
        shown.SetMask(wxLIST_MASK_IMAGE);
        if (lv->GetItem(shown) && shown.GetImage() != item.image) lv->SetItemImage(i, item.image);
        // With multiple selection each item carries its own mark; otherwise the control's one
        // selection decides, and -1 leaves no row selected.
        const bool selected = lv->Multi() ? item.selected : i == c.Selection();
        if (bool(lv->GetItemState(i, wxLIST_STATE_SELECTED)) != selected)
            lv->SetItemState(i, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        // A negative check means the row has no check state. The first row with one turns check
        // boxes on for the whole control.
        if (item.check >= 0) {
            if (!lv->HasCheckBoxes()) lv->EnableCheckBoxes(true);
            if (lv->IsItemChecked(i) != (item.check > 0)) lv->CheckItem(i, item.check > 0);
        }
    }
    if (lv->arranged_ != c.Arranged()) {
        // Recorded in every view, so a request that arrives in the report view is not carried out
        // later, when icons are shown.
        lv->arranged_ = c.Arranged();
        if (lv->HasFlag(wxLC_ICON) || lv->HasFlag(wxLC_SMALL_ICON))
            lv->Arrange(wxLIST_ALIGN_DEFAULT);
    }
}

bool DescribeListView(wxWindow* widget, std::string& text) {
    auto* lv = dynamic_cast<ModelListCtrl*>(widget);
    if (!lv) return false;
    int view = 1;
    for (int i = 0; i < 4; ++i)
        if (lv->HasFlag(kViewFlags[i])) view = i;
    std::string selected, at;
    for (long i = lv->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = lv->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        selected += (selected.empty() ? "" : ",") + std::to_string(i);
    // Gives the screen position of the label's centre for at most the first 64 rows, and stops at
    // the first row without a rectangle. A label at x 10, 80 wide, gives 50 before the conversion
    // to screen coordinates.
    for (int i = 0; i < lv->GetItemCount() && i < 64; ++i) {
        wxRect r;
        if (!lv->GetItemRect(i, r, wxLIST_RECT_LABEL)) break;
        const wxPoint centre = lv->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        at += (i ? ";" : "") + std::to_string(centre.x) + "," + std::to_string(centre.y);
    }
    const wxImageList* large = lv->GetImageList(wxIMAGE_LIST_NORMAL);
    const wxImageList* small = lv->GetImageList(wxIMAGE_LIST_SMALL);
    text = std::string("listview view=") + ListStyleName(ListStyle(view)) +
           " selected=" + selected +
           " images=" + std::to_string(large ? large->GetImageCount() : 0) + "/" +
           std::to_string(small ? small->GetImageCount() : 0) + " at=" + at;
    return true;
}

} // namespace vkui

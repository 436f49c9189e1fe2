/*
 * Runs several pages as child dialogs under one tab strip, with one page shown at a time.
 * OnInitDialog fills the tabs and shows page 0; SetActivePage does each later switch, and OK and
 * Apply first ask the current page, then tell the open ones. The sheet keeps plain pointers, so
 * the caller must keep the pages alive while it is in use.
 */
#include "PropertySheet.h"

#include <algorithm>

namespace vkui {

namespace {

DialogTemplate sheetTemplate(const std::string& caption, const std::vector<PropertyPage*>& pages) {
    // The sheet takes the largest page in each direction, with 100 by 50 as the least.
    int w = 100, h = 50;
    for (const PropertyPage* p : pages) {
        w = std::max(w, p->Template().w);
        h = std::max(h, p->Template().h);
    }
    DialogTemplate t;
    t.caption = caption;
    t.w = w + 14;
    t.h = h + 50;
    t.controls = {
        {PropertySheet::IdTab, Kind::Tab, "", 4, 4, w + 6, h + 24, 0},
        {IdOk, Kind::Button, "OK", t.w - 162, t.h - 18, 50, 14, DefaultButton},
        {IdCancel, Kind::Button, "Cancel", t.w - 108, t.h - 18, 50, 14, 0},
        {PropertySheet::IdApply, Kind::Button, "&Apply", t.w - 54, t.h - 18, 50, 14, 0},
    };
    return t;
}

} // namespace

PropertySheet::PropertySheet(const std::string& caption, std::vector<PropertyPage*> pages,
                             Dialog* parent)
    : Dialog(sheetTemplate(caption, pages), parent), pages_(std::move(pages)) {
    for (PropertyPage* p : pages_) p->SetParent(this);
    On(IdTab, TabSelChange, [this] {
        const int wanted = At(IdTab).Selection();
        // The tab has already moved to the wanted page, so a refused switch puts it back.
        if (!SetActivePage(wanted)) At(IdTab).SetSelection(active_);
    });
    On(IdApply, Clicked, [this] { apply(); });
}

PropertyPage* PropertySheet::Page(int index) const {
    return index >= 0 && index < int(pages_.size()) ? pages_[index] : nullptr;
}

bool PropertySheet::OnInitDialog() {
    Control& tab = At(IdTab);
    for (const PropertyPage* p : pages_) tab.AddItem(p->Template().caption);
    SetActivePage(0);
    return true;
}

bool PropertySheet::SetActivePage(int index) {
    PropertyPage* next = Page(index);
    if (!next || !IsOpen()) return false;
    if (index == active_) return true;
    if (PropertyPage* current = Page(active_)) {
        if (!current->OnKillActive()) return false;
        current->ShowWindow(false);
    }
    // Below the tabs, which are as high as the toolkit's.
    if (!next->IsOpen() && !next->CreateChild(7, 26)) return false;
    next->OnSetActive();
    next->ShowWindow(true);
    // Set before the tab is, so a selection change that came back here would find the page active
    // and stop.
    active_ = index;
    At(IdTab).SetSelection(index);
    return true;
}

void PropertySheet::apply() {
    if (PropertyPage* current = Page(active_))
        if (!current->OnKillActive()) return;
    for (PropertyPage* p : pages_)
        if (p->IsOpen()) p->OnApply();
}

void PropertySheet::OnOK() {
    if (PropertyPage* current = Page(active_))
        if (!current->OnKillActive()) return;
    // Pages not yet shown have no window and are passed over.
    for (PropertyPage* p : pages_)
        if (p->IsOpen()) p->OnApply();
    EndDialog(IdOk);
}

void PropertySheet::OnDestroy() {
    for (PropertyPage* p : pages_)
        if (p->IsOpen()) p->DestroyWindow();
    // Without this, a sheet last left on page 0 and opened again would take that page for active
    // and not create it.
    active_ = -1;
}

} // namespace vkui

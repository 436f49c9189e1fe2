// What the wxWidgets backend keeps of each open window, shared by the files that make and
// keep its widgets.
#pragma once

#include "WxBackend.h"
#include "WxBars.h"

#include "Dialog.h"

#include <wx/treectrl.h>
#include <wx/wx.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vkui {

constexpr int kFirstMenuId = wxID_HIGHEST + 1;

inline wxString wxs(const std::string& s) {
    return wxString::FromUTF8(s.c_str());
}

// A tree as the toolkit shows it: the toolkit's item of each model row, and the rows (parent,
// text) it was built from.
struct TreeShown {
    std::map<int, wxTreeItemId> ids;
    std::vector<std::pair<int, std::string>> rows;
};

struct WxBackend::Window {
    Dialog* dialog = nullptr;
    unsigned serial = 0;     // tells a window from a later one at the same address
    wxWindow* top = nullptr; // a frame, or the page's panel
    wxPanel* panel = nullptr;
    bool topLevel = true;
    bool mdiChild = false; // a document window inside a multi-document frame (top is its frame)
    double bx = 1.5, by = 1.625; // pixels per dialog unit
    // By control, not by id: many labels share the id -1.
    std::map<const Control*, wxWindow*> widgets;
    std::map<const Control*, unsigned> versions;
    std::map<const Control*, TreeShown> trees;
    wxMenuBar* bar = nullptr;
    std::vector<wxMenu*> barMenus;     // one per row of depth 0
    std::vector<std::string> barHeads; // their texts
    std::vector<int> menuIds;          // command ids by toolkit id - kFirstMenuId
    std::vector<MenuSpec> menuShown;
    unsigned menuVersion = 0;
    // Toolkit signals connected to this window's widgets, cut before they go.
    std::vector<std::pair<void*, unsigned long>> signals;
    std::map<const Control*, wxRadioButton*> radioNone;
    std::string caption;
    bool visible = true;
    bool syncing = false;
    unsigned windowVersion = 0; // the dialog's icon, stacking and enabled state shown
    unsigned focusVersion = 0;  // the last focus the dialog asked for, given
    WxBars bars;

    wxPoint pt(int x, int y) const { return wxPoint(int(x * bx + 0.5), int(y * by + 0.5)); }
    wxSize sz(int w, int h) const { return wxSize(int(w * bx + 0.5), int(h * by + 0.5)); }
};

} // namespace vkui

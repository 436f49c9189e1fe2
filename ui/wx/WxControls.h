// The toolkit's widget of each kind of control: one maker a kind, in a table.
#pragma once

#include "WxWindow.h"

#include <functional>

class wxNotebook;
class wxRadioButton;

namespace vkui {

struct MakeContext {
    Dialog& d;
    WxBackend::Window& w;
    // Runs user code after the toolkit's handler has returned (WxBackend::later).
    std::function<void(std::function<void()>)> later;
    wxRadioButton* groupNone = nullptr; // leads the radio group being made
};

// The widget of a control at pos and size (pixels) on the window's panel, its events bound to
// the model; null for a kind the toolkit shows none of.
wxWindow* MakeWidget(MakeContext& m, const Control& c, wxPoint pos, wxSize size);

// Tips: a tab strip's follow the pointer from tab to tab, other controls' are given again when
// the pointer comes to them.
void BindTip(Dialog& d, const Control& c, wxWindow* widget);

// Gives a widget its tip, or takes it away (empty).
void ShowTip(wxWindow* widget, const std::string& tip);

// Tab i of the notebook drawn highlighted (a tab strip's marked tab), and whether it is.
void ShowTabHighlight(wxNotebook* nb, int i, bool on);
bool TabHighlighted(wxNotebook* nb, int i);

// The notebook's tabs brought in step with the tab control's items and selection.
void SyncTabs(wxNotebook* nb, const Control& c);

} // namespace vkui

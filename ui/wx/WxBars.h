// A frame's tool bar (with check tools), status bar (panes; menu and tool help in pane 0) and
// accelerator table on the toolkit's own bars, kept in step with the model's window.
#pragma once

#include <functional>
#include <string>
#include <vector>

class wxFrame;
class wxWindow;
class wxToolBar;
class wxStatusBar;

namespace vkui {

class Dialog;

struct WxBars {
    wxToolBar* tools = nullptr;
    wxStatusBar* status = nullptr;
    unsigned version = 0;
};

// Makes the bars the window asks for and binds their events; syncing is true while the model is
// written into the widgets.
void MakeBars(wxFrame* frame, Dialog& d, WxBars& bars, const bool* syncing);
void SyncBars(Dialog& d, WxBars& bars);
// Puts the widgets of the controls the tool bar holds onto it, once they exist.
void PlaceBarControls(Dialog& d, WxBars& bars, const std::function<wxWindow*(int id)>& widget);
// A tool ("tool checked=0|1 enabled=0|1 bar=X,Y,W,H", the bar's
// place on the screen) or the status bar (IdStatusBar: "statusbar
// TEXT|TEXT") as the toolkit shows it; false when id is neither.
bool DescribeBars(Dialog& d, WxBars& bars, int id, std::string& text);

} // namespace vkui

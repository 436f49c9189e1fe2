/*
 * Runs a tabbed property sheet that is placed beside its owner's window and reports its closing
 * there. Opening it gives the tabs their tips, measures where they lie and sets the icon and
 * position. A tab change measures the tabs again and asks the base sheet to switch pages. OK and
 * Cancel both end in destroying the window, after which a posted message lets the owner delete the
 * object.
 */
#include "CPmblPropertySheet.h"

#include "Backend.h"
#include "Pictures.h"
#include "SheetOwner.h"
#include "UiLoop.h"

#include <map>
#include <string>
#include <vector>

namespace sheets {

namespace {

// Tab tips of the string table.
const std::map<int, const char*> kSheetStrings = {
    {8009, "Adjust gain model parameters"},
    {8010, "Control directional radiation"},
    {8011, "Control orbit axes for the selected sound source"},
    {8012, "Control Doppler processing"},
    {8013, "Set time delay method"},
    {8014, "Set filter priority"},
    {8015, "Set ground reflection attenuation/gain"},
    {8016, "Activate/inactivate head link"},
    {8030, "Modify parameters used in the near-field model to calculate the head-shadow effects"},
    {8031, "Modify Listener rendering model parameters"},
    {8032, "Modify Doppler processing parameters"},
    {8033, "Modify filter parameters"},
    {8040, "Modify the parameters of the Propagation Model"},
    {8041, "Modify the environmental conditions"},
    {8042, "Modify transmission medium properties"},
    {8043, "RESERVED"},
    {8050, "Modify the list of walls"},
    {8051, "Modify the wall cube"},
};

// Pixels per dialog unit, as the toolkit lays dialogs out.
constexpr double kPixelsX = 1.5, kPixelsY = 1.625;

// Templates come in pixels or in dialog units. In units, 250 x 150 becomes 375 x 243, the fraction
// being dropped.
void templateSize(const vkui::Dialog& d, int& w, int& h) {
    const vkui::DialogTemplate& t = d.Template();
    w = t.pixels ? t.w : int(t.w * kPixelsX);
    h = t.pixels ? t.h : int(t.h * kPixelsY);
}

// The window's rectangle on the screen: the toolkit's, else where it was placed at the size of
// its template.
void windowRect(vkui::Dialog& d, int& x, int& y, int& w, int& h) {
    // The backend is asked only when the dialog is open and has a loop; if it has no answer, the
    // placement and template size are used.
    if (d.IsOpen() && d.Loop() && d.Loop()->GetBackend().ScreenRect(d, x, y, w, h)) return;
    d.Placement(x, y);
    templateSize(d, w, h);
}

// The sheets' icons, 16 x 16, one character a pixel ('.' transparent): a speaker for the
// source's sheet (and the walls'), a head with headphones for the listener's, a room for the
// environment's.
struct SheetIcon {
    // The number by which a sheet's constructor picks its icon.
    int id;
    std::vector<std::string> rows;
};
// The first entry doubles as the fallback for ids not listed. A row's characters other than '.'
// need a colour in sheetIcon.
const SheetIcon kIcons[] = {
    {3546,
     {"................", "........k.......", ".......kk....b..", "......kwk.....b.",
      "..kkkkwwk..b...b", "..kwwwwwk...b..b", "..kwwwwwk...b..b", "..kwwwwwk...b..b",
      "..kwwwwwk...b..b", "..kkkkwwk..b...b", "......kwk.....b.", ".......kk....b..",
      "........k.......", "................", "................", "................"}},
    {3542,
     {"................", ".....kkkkkk.....", "....k......k....", "...k..ssss..k...",
      "..k.ssssssss.k..", "..k.ssssssss.k..", ".bbsssssssssssbb", ".bbsssssssssssbb",
      ".bbsssssssssssbb", ".bb.ssssssss.bb.", "....ssssssss....", ".....ssssss.....",
      "......ssss......", "................", "................", "................"}},
    {3536,
     {"................", "...kkkkkkkkkk...", "..k.........kk..", ".k.........k.k..",
      "kkkkkkkkkkkk..k.", "k..........k..k.", "k..........k..k.", "k....gg....k..k.",
      "k...gggg...k..k.", "k....gg....k..k.", "k..........k.k..", "k..........kk...",
      "kkkkkkkkkkkkk...", "................", "................", "................"}},
};

vkui::Picture sheetIcon(int id) {
    const SheetIcon* icon = &kIcons[0];
    for (const SheetIcon& r : kIcons)
        if (r.id == id) icon = &r;
    return vkui::PictureFromRows(icon->rows, {{'k', {30, 30, 30}},
                                              {'w', {230, 230, 230}},
                                              {'b', {40, 80, 200}},
                                              {'s', {230, 180, 140}},
                                              {'g', {20, 160, 60}}});
}

} // namespace

// An id without a string yields an empty text rather than an error, so a sheet may have more tabs
// than tips.
std::string SheetString(int id) {
    auto it = kSheetStrings.find(id);
    return it == kSheetStrings.end() ? std::string() : it->second;
}

// Changes only tools already added; for an unknown tab nothing happens.
void SheetToolTips::Move(int tab, int x, int y, int w, int h) {
    for (Tool& t : tools_)
        if (t.tab == tab) t.x = x, t.y = y, t.w = w, t.h = h;
}

std::string SheetToolTips::Text(int tab) const {
    for (const Tool& t : tools_)
        if (t.tab == tab) return t.text;
    return {};
}

// A null caption becomes an empty one, a null owner means no parent window, and icon 0 selects
// kDefaultIcon. The engine and owner are kept as plain pointers.
CPmblPropertySheet::CPmblPropertySheet(const char* caption, MixLaner* engine, int icon,
                                       int firstToolTip, int closingCode, SheetOwner* owner,
                                       std::vector<vkui::PropertyPage*> pages)
    : vkui::PropertySheet(caption ? caption : "", std::move(pages),
                          owner ? owner->Window() : nullptr),
      owner_(owner), ml_(engine), icon_(icon ? icon : kDefaultIcon), closingCode_(closingCode),
      firstToolTip_(firstToolTip) {
    // Replaces the sheet's own handler, which OnNotify carries on.
    On(IdTab, vkui::TabSelChange, [this] { OnNotify(); });
}

CPmblPropertySheet::~CPmblPropertySheet() {
    // Done here because, once the base destructor runs, virtual calls no longer reach this class's
    // overrides.
    if (IsOpen()) DestroyWindow();
}

bool CPmblPropertySheet::OnInitDialog() {
    // The base goes first, so that the tab control is set up before its tabs are counted.
    const bool result = vkui::PropertySheet::OnInitDialog();
    toolTips_ = std::make_unique<SheetToolTips>();
    const int tabs = At(IdTab).Count();
    for (int i = 0; i < tabs; ++i) {
        // Tip ids are consecutive from firstToolTip_: starting at 8009, the tab at index 2 gets
        // 8011. The rectangles stay empty until measureTabs, which must follow because it only
        // moves tools that exist.
        toolTips_->Add({i, 0, 0, 0, 0, SheetString(firstToolTip_ + i)});
        At(IdTab).SetItemTip(i, SheetString(firstToolTip_ + i));
    }
    measureTabs();
    toolTips_->Activate(owner_ && owner_->ToolTipsEnabled());
    SetIcon(sheetIcon(icon_));

    int x = 0, y = 0, w = 0, h = 0, sw = 0, sh = 0;
    templateSize(*this, sw, sh);
    // Without an owner window the sheet stays where the toolkit put it.
    if (owner_ && owner_->Window()) {
        windowRect(*owner_->Window(), x, y, w, h);
        int px = 0, py = 0;
        PlaceBeside(x, y, w, h, sw, sh, px, py);
        MoveWindow(px, py);
    }
    return result;
}

// Puts the sheet left of the window if it fits there, otherwise right of it, with the bottom edges
// level. A sheet 375 wide beside a window at x = 400 goes to 25; at x = 100 with width 600 it goes
// to 700. With y = 50, h = 500 and sh = 243 the top is at 307.
void CPmblPropertySheet::PlaceBeside(int x, int y, int w, int h, int sw, int sh, int& outX,
                                     int& outY) {
    outX = sw < x ? x - sw : x + w;
    outY = y + h - sh;
}

void CPmblPropertySheet::measureTabs() {
    // A tab change may arrive before OnInitDialog has made the tips.
    if (!toolTips_) return;
    // The tabs stand side by side along the top of the tab control, each as wide as its text.
    const vkui::Control& tab = At(IdTab);
    const vkui::ControlSpec& spec = tab.Spec();
    int x = spec.x + 2, y = spec.y, row = 0;
    for (int i = 0; i < tab.Count(); ++i) {
        // The width is estimated from the text: "Source Model" has 12 characters and gets 8 + 48 =
        // 56.
        const int w = 8 + 4 * int(tab.ItemText(i).size());
        // Starts a new row when the tab would pass the right edge, unless it is the first in its
        // row; a tab wider than the control thus does not leave an empty row.
        if (x + w > spec.x + spec.w && x > spec.x + 2) x = spec.x + 2, ++row;
        toolTips_->Move(i, x, y + 12 * row, w, 12);
        x += w;
    }
}

void CPmblPropertySheet::OnNotify() {
    measureTabs();
    const int wanted = At(IdTab).Selection();
    // If the page change is refused, the tab control already shows the new tab, so its selection
    // is put back to the page still active.
    if (!SetActivePage(wanted)) At(IdTab).SetSelection(ActiveIndex());
}

void CPmblPropertySheet::OnOK() {
    vkui::PropertySheet::OnOK();
    // The base may leave the sheet unended, and then the window stays open.
    if (Ended()) DestroyWindow();
}

void CPmblPropertySheet::OnCancel() {
    // Destroys the window directly, without the base's cancel handling.
    DestroyWindow();
}

void CPmblPropertySheet::OnDestroy() {
    vkui::PropertySheet::OnDestroy();
    // The owner deletes the sheet once the window is gone, outside this call.
    if (owner_ && owner_->Window() && owner_->Window()->IsOpen())
        owner_->Window()->PostMessage(kWmSheetClosed, closingCode_);
}

} // namespace sheets

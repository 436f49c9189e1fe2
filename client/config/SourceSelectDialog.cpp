/*
 * Builds and drives the modeless windows in which a signal or a head map is chosen, from a tree or
 * by a typed path. The path field holds the current choice: a tree selection is copied into it,
 * and a change of its text looks that text up in the borrowed lists and refills the four info
 * fields. OK stores the field's text as the result, messages the window to notify and hides the
 * dialog, while Cancel puts the stored result back and hides it too. The head map variant keeps
 * this flow and overrides the set-up, the filling of the tree and the lookup.
 */
#include "SourceSelectDialog.h"

#include "Backend.h"
#include "CSignalOptionsDialog.h"
#include "CritSecLock.h"
#include "MixLaner.h"
#include "Pictures.h"
#include "UiLoop.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>
#include <vector>

using vkui::Kind;
using D = SourceSelectDialog;

namespace {

// Asked of the engine in CAHMSelectDlg::fillTree, where the answers 12 and 13 choose a sample
// rate.
constexpr int kDriverAttr = 131;

// The selectors' icon, 16 x 16: a sound wave (source) or a head (head map); '.' transparent.
vkui::Picture selectorIcon(bool headMap) {
    // Static, so the rows are built once and serve later dialogs too.
    static const std::vector<std::string> wave = {
        "................", "................", "......b.........", "......b.....b...",
        "..b...b.....b...", "..b..bb..b..b...", ".bb..bb..b..bb..", ".bbb.bbb.bb.bb.b",
        ".bbb.bbb.bb.bb.b", ".bb..bb..b..bb..", "..b..bb..b..b...", "..b...b.....b...",
        "......b.....b...", "......b.........", "................", "................"};
    static const std::vector<std::string> head = {
        "................", ".....kkkkkk.....", "....kssssssk....", "...kssssssssk...",
        "..ksskssskssk...", "..kssssssssssk..", ".kkssssssssssk..", ".kssssssssssk...",
        ".kkssssksssssk..", "..kssssssssk....", "..kssskkkssk....", "...kssssssk.....",
        "....kkssskk.....", "......ksk.......", "......ksk.......", "................"};
    return vkui::PictureFromRows(
        headMap ? head : wave, {{'k', {30, 30, 30}}, {'b', {40, 80, 200}}, {'s', {230, 180, 140}}});
}

// The four info fields have consecutive ids from IdcInfo1, which setInfo counts through. The last
// two captions start empty because each class's OnInitDialog writes its own.
vkui::DialogTemplate selectorTemplate() {
    vkui::DialogTemplate t;
    t.id = D::IDD;
    t.caption = "Source Selector";
    t.w = 299;
    t.h = 178;
    t.controls = {
        {D::IdcPrompt, Kind::Static, "Please enter the path for the source:", 7, 7, 200, 8, 0},
        {D::IdcPath, Kind::Edit, "", 7, 18, 200, 12, 0},
        {D::IdcTree, Kind::Tree, "", 7, 35, 200, 136, 0},
        {vkui::IdOk, Kind::Button, "OK", 242, 7, 50, 14, vkui::DefaultButton},
        {vkui::IdCancel, Kind::Button, "Cancel", 242, 24, 50, 14, 0},
        {D::IdcOptions, Kind::Button, "Options...", 242, 41, 50, 14, 0},
        {1362, Kind::Static, "Sample rate:", 214, 70, 78, 8, 0},
        {D::IdcInfo1, Kind::Static, "", 214, 80, 78, 8, 0},
        {1363, Kind::Static, "Bit depth:", 214, 94, 78, 8, 0},
        {D::IdcInfo1 + 1, Kind::Static, "", 214, 104, 78, 8, 0},
        {D::IdcInfoLabel3, Kind::Static, "", 214, 118, 78, 8, 0},
        {D::IdcInfo1 + 2, Kind::Static, "", 214, 128, 78, 8, 0},
        {D::IdcInfoLabel4, Kind::Static, "", 214, 142, 78, 8, 0},
        {D::IdcInfo1 + 3, Kind::Static, "", 214, 152, 78, 8, 0},
    };
    return t;
}

// A typed path as the lists name it: an extension added when it has none, "/" as "\".
std::string listName(std::string text, const char* extension) {
    // Cut to the 260 characters that sameName compares.
    text = text.substr(0, 260);
    const size_t dot = text.find_last_of('.');
    const size_t sep = text.find_last_of("/\\");
    // A dot marks an extension only after the last separator: "a.b\c" has its dot at 1 and its
    // separator at 3, so it becomes "a.b\c.wav", while "c.wav" stays as it is.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) text += extension;
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Case is ignored, so "KICK.WAV" finds "kick.wav".
bool sameName(const std::string& a, const std::string& b) {
    return strncasecmp(a.c_str(), b.c_str(), 260) == 0;
}

std::string format(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The cast drops the fraction and does not round: 22050.9 gives "22050".
std::string whole(double v) {
    return std::to_string(static_cast<long long>(v));
}

} // namespace

// The owner starts as the window to notify; CAHMSelectDlg replaces it in its own constructor.
SourceSelectDialog::SourceSelectDialog(const SelectorLists* lists, vkui::Dialog* owner)
    : vkui::Dialog(selectorTemplate(), owner), signalOptions(DefaultSignalOptions()), lists_(lists),
      notify_(owner) {
    On(IdcTree, vkui::TreeSelChanged, [this] { onSelect(); });
    // A click on the item already selected copies its path again, over a text typed since.
    On(IdcTree, vkui::NmClick, [this] { onSelect(); });
    // A double click on a leaf acts as OK, on an item with children it only selects. onSelect runs
    // first because OnOK stores what the path field holds.
    On(IdcTree, vkui::NmDblClick, [this] {
        onSelect();
        const int item = At(IdcTree).Selection();
        // The control's item number indexes tree_'s nodes, so both must keep the same items in the
        // same order.
        if (item >= 0 && tree_.Nodes()[size_t(item)].children.empty()) OnOK();
    });
    // updateInfo is virtual: in CAHMSelectDlg the typed text is looked up among the head maps.
    On(IdcPath, vkui::EditChange, [this] { updateInfo(); });
    On(IdcOptions, vkui::Clicked, [this] { onOptions(); });
    OnMessage(kPlaceMessage, [this](intptr_t, intptr_t) {
        placeBesideParent();
        return 0;
    });
}

// fillTree does not empty the tree itself, so Clear goes before it. updateInfo comes last, to set
// the info fields and the Options button before the user has done anything.
bool SourceSelectDialog::OnInitDialog() {
    SetIcon(selectorIcon(false));
    tree_.Clear();
    fillTree();
    initToolTips({{IdcPath, 7421, "Type the path of the wave file that you wish to load"},
                  {IdcTree, 7423, "Select a wave file or an audio channel as your source"},
                  {vkui::IdOk, 7002,
                   "Assign selected wave file or live input to sound source, close window"},
                  {vkui::IdCancel, 7003,
                   "Close Source Selector window without changing sound source's assigned "
                   "signal"}});
    SetItemText(IdcInfoLabel3, "Channel count:");
    SetItemText(IdcInfoLabel4, "Length (sec):");
    updateInfo();
    return true;
}

std::string SourceSelectDialog::ToolTipFor(int id) const {
    auto at =
        std::find_if(tools_.begin(), tools_.end(), [id](const Tool& t) { return t.id == id; });
    return at == tools_.end() ? std::string() : at->text;
}

void SourceSelectDialog::initToolTips(std::vector<Tool> tools) {
    tools_ = std::move(tools);
}

// Without lists nothing is filled in, but the tree is still shown.
void SourceSelectDialog::fillTree() {
    if (lists_) {
        tree_.FillTree(SelectorTree::Live, *lists_);
        tree_.FillTree(SelectorTree::Wave, *lists_);
    }
    tree_.Show(Item(IdcTree));
}

void SourceSelectDialog::onSelect() {
    SetItemText(IdcPath, tree_.GetSelectedPath(At(IdcTree).Selection()));
    updateInfo(); // also when the text stayed the same
}

// When tree_ reports true, the selection moves to the item, and its path and info follow as if it
// had been clicked.
void SourceSelectDialog::OnItemExpanding(int item, bool expand) {
    if (tree_.OnItemExpanding(item, expand) && Item(IdcTree)) {
        At(IdcTree).SetSelection(item);
        onSelect();
    }
}

// Digits alone are the channel number itself, whether or not a channel with that id is listed.
// Other texts must equal "device\name" of a listed channel exactly, case included. On false,
// *channel is left untouched.
bool SourceSelectDialog::ParseSourceText(const std::string& text, int* channel) const {
    // isdigit does not accept negative values, hence the cast of each character. Numbers too large
    // for an int are clamped: "99999999999" gives 2147483647.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        *channel = int(std::min<unsigned long long>(std::strtoull(text.c_str(), nullptr, 10),
                                                    unsigned(std::numeric_limits<int>::max())));
        return true;
    }
    if (lists_)
        for (const SelectorEntry& e : lists_->channels)
            if (text == e.device + "\\" + e.name) {
                *channel = e.id;
                return true;
            }
    return false;
}

void SourceSelectDialog::setInfo(const std::string values[4]) {
    for (int i = 0; i < 4; ++i) SetItemText(IdcInfo1 + i, values[i]);
}

void SourceSelectDialog::updateInfo() {
    std::string v[4] = {"Unknown", "Unknown", "Unknown", "Unknown"};
    const std::string typed = ItemText(IdcPath);
    int channel = 0;
    // Live inputs are tried first, so "123" means channel 123 and not a file "123.wav".
    const bool live = ParseSourceText(typed, &channel);
    if (live) {
        v[2] = "1";
        v[3] = "N/A";
        if (lists_)
            for (const SelectorEntry& e : lists_->channels)
                if (e.id == channel) {
                    v[0] = whole(e.sampleRate);
                    v[1] = std::to_string(e.bitDepth);
                    break;
                }
    } else if (lists_) {
        const std::string name = listName(typed, ".wav");
        for (const SelectorEntry& e : lists_->waves)
            if (sameName(e.name, name)) {
                v[0] = whole(e.sampleRate);
                v[1] = std::to_string(e.bitDepth);
                v[2] = std::to_string(e.channels);
                // Frames over rate: 66150 frames at 44100 give "1.50". With a rate of 0 the length
                // stays "Unknown", which avoids the division by zero.
                if (e.sampleRate > 0) v[3] = format("%.2f", double(e.frames) / e.sampleRate);
                break;
            }
    }
    setInfo(v);
    // A file name that is not in the lists still gets signal options; only live inputs do not.
    EnableItem(IdcOptions, !live);
}

// The options dialog works on a copy, which is taken back only on OK.
void SourceSelectDialog::onOptions() {
    CSignalOptionsDialog d(this);
    d.options = signalOptions;
    // The limit is read back from the channel count on show: "2" gives 2, while "Unknown" has no
    // digits, leaves end at the start and gives 1.
    const std::string count = ItemText(IdcInfo1 + 2);
    char* end = nullptr;
    const unsigned long n = std::strtoul(count.c_str(), &end, 10);
    d.channelLimit = end != count.c_str() && n > 0 ? int(std::min<unsigned long>(n, INT_MAX)) : 1;
    if (d.DoModal() == vkui::IdOk) signalOptions = d.options;
}

// The field counts with its first 149 characters; when it is empty, the path of the selected tree
// item is taken instead.
void SourceSelectDialog::storeResult() {
    std::string text = ItemText(IdcPath).substr(0, 149);
    if (text.empty()) text = tree_.GetSelectedPath(At(IdcTree).Selection());
    result_ = text.substr(0, 255);
}

// The result is stored before the message goes out, so ResultName already gives the new choice to
// its receiver. The window is only hidden, and ShowAgain can bring it back.
void SourceSelectDialog::OnOK() {
    storeResult();
    if (notify_) notify_->SendMessage(kSelectedMessage, 17, 1);
    ShowWindow(false);
}

// Drops what was typed or picked since the last stored result, so the selector next opens on the
// accepted name.
void SourceSelectDialog::OnCancel() {
    SetItemText(IdcPath, result_);
    ShowWindow(false);
}

void SourceSelectDialog::ShowAgain() {
    placeBesideParent();
    ShowWindow(true);
}

// Without an owner, a loop or either screen rectangle, the window stays where it is.
void SourceSelectDialog::placeBesideParent() {
    vkui::Dialog* owner = Parent();
    if (!owner || !Loop()) return;
    int ox, oy, ow, oh, x, y, w, h;
    vkui::Backend& b = Loop()->GetBackend();
    if (!b.ScreenRect(*owner, ox, oy, ow, oh) || !b.ScreenRect(*this, x, y, w, h)) return;
    // The left side is taken when the selector fits there: with a width of 300, an owner at x 400
    // puts it at 100. An owner at x 100 and 400 wide leaves no room, so it goes to 500.
    const int left = w < ox ? ox - w : ox + ow;
    MoveWindow(left, oy + oh - h);
}

CAHMSelectDlg::CAHMSelectDlg(const SelectorLists* lists, vkui::Dialog* owner, vkui::Dialog* notify,
                             MixLaner* engine)
    : SourceSelectDialog(lists, owner), engine_(engine) {
    notify_ = notify;
}

// Replaces the base set-up without calling it, so it repeats the steps it needs. Options is
// disabled once here, and this class's updateInfo does not enable it again.
bool CAHMSelectDlg::OnInitDialog() {
    vkui::Dialog::SetCaption("AHM Selector");
    SetIcon(selectorIcon(true));
    EnableItem(IdcOptions, false);
    SetItemText(IdcPrompt, "Please enter the path for the AHM:");
    tree_.Clear();
    fillTree();
    initToolTips(
        {{IdcPath, 7425, "Type the path of the AHM that you wisht to load"},
         {IdcTree, 7424, "Select an AHM from the list to load"},
         {vkui::IdOk, 7015, "Assign selected Acoustic Head Map to listener, close window"},
         {vkui::IdCancel, 7016,
          "Close AHM Selector window without changing listener's assigned Acoustic Head Map"}});
    SetItemText(IdcInfoLabel3, "Taps:");
    SetItemText(IdcInfoLabel4, "Subject:");
    updateInfo();
    return true;
}

void CAHMSelectDlg::fillTree() {
    double rate = 0;
    if (engine_) {
        // The engine's lock is held only while the attribute is read and is released before the
        // tree is filled.
        CritSecLock lock(engine_->GetLock());
        int driver = 0;
        // An answer other than 12 or 13, a failed read or a null engine passes the rate 0 to
        // FillTree.
        if (engine_->GetInt(0, kDriverAttr, &driver))
            rate = driver == 12 ? 44100 : driver == 13 ? 48000 : 0;
    }
    if (lists_) tree_.FillTree(SelectorTree::HeadMap, *lists_, rate);
    tree_.Show(Item(IdcTree));
}

void CAHMSelectDlg::updateInfo() {
    std::string v[4] = {"Unknown", "Unknown", "Unknown", "Unknown"};
    const std::string name = listName(ItemText(IdcPath), ".ahm");
    if (lists_)
        for (const SelectorEntry& e : lists_->headMaps)
            if (sameName(e.name, name)) {
                v[0] = whole(e.sampleRate);
                v[1] = std::to_string(e.bitDepth);
                v[2] = std::to_string(e.taps);
                v[3] = e.subject;
                break;
            }
    setInfo(v);
}

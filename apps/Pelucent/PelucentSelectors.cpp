/*
 * Two modal dialogs that fill a tree from the server database and hand back a file name or, for a
 * live input, a channel number. Selecting or clicking a leaf copies it into the edit field, and OK
 * reads that field rather than the tree, so a typed name counts as much as a picked one.
 * SetPrevious has to be called before the dialog opens, because OnInitDialog selects the earlier
 * choice in the new tree.
 */
#include "PelucentSelectors.h"

#include "Prompter.h"
#include "QsaVaneSelectInterface.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace pelucent {

using namespace vkui;

namespace {

// The edit field's 1018 must equal IdcName of both classes; the tree's id differs and is passed
// in.
DialogTemplate selector(int id, const char* caption, int tree) {
    DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.w = 220;
    t.h = 200;
    t.controls = {
        {tree, Kind::Tree, "", 7, 7, 206, 150, 0},
        {1018, Kind::Edit, "", 7, 162, 206, 12, 0},
        {IdOk, Kind::Button, "OK", 107, 180, 50, 14, DefaultButton},
        {IdCancel, Kind::Button, "Cancel", 163, 180, 50, 14, 0},
    };
    return t;
}

// The length is tested first so that the pointer never starts before the text; case is ignored, so
// "X.AHM" passes.
bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

QsaVaneUni* connection() {
    return globalQsaVaneSelectInterface.Ptr();
}

} // namespace

CFilterDialog::CFilterDialog(Dialog* owner)
    : Dialog(selector(IdDialog, "Select filter file", IdcTree), owner) {
    On(IdcTree, TreeSelChanged, [this] { selected(); });
    On(IdcTree, NmClick, [this] { selected(); });
    On(IdcTree, NmDblClick, [this] {
        selected();
        OnOK();
    });
}

bool CFilterDialog::OnInitDialog() {
    // Forgets the choice of an earlier run, so that Chosen() does not report it again after a
    // cancel.
    chosen_ = None;
    tree_.Attach(Item(IdcTree));
    tree_.FillFromServer(connection(), vkapps::ZSDBHeadMap | vkapps::ZSDBFilter);
    // The equaliser is tried only when the head map is not found in the tree.
    if (!tree_.SelectItemByName(vkapps::ZSDBHeadMap, headMap_))
        tree_.SelectItemByName(vkapps::ZSDBFilter, equalizer_);
    selected();
    return true;
}

void CFilterDialog::selected() {
    bool folder = true;
    int kind = 0, number = 0;
    std::string name;
    if (tree_.GetSelectedItem(folder, kind, number, name) && !folder) SetItemText(IdcName, name);
}

// An empty name or a wrong extension returns before EndDialog, which keeps the dialog open.
void CFilterDialog::OnOK() {
    const std::string name = ItemText(IdcName);
    if (name.empty()) return;
    if (endsWith(name, ".ahm"))
        chosen_ = HeadMap;
    else if (endsWith(name, ".eqf"))
        chosen_ = Equalizer;
    else {
        MessageBox(this, "Please add proper file extension", "Pelucent");
        return;
    }
    name_ = name;
    (chosen_ == HeadMap ? headMap_ : equalizer_) = name;
    EndDialog(IdOk);
}

CSourceDialog::CSourceDialog(Dialog* owner)
    : Dialog(selector(IdDialog, "Select Source", IdcTree), owner) {
    On(IdcTree, TreeSelChanged, [this] { selected(); });
    On(IdcTree, NmClick, [this] { selected(); });
    On(IdcTree, NmDblClick, [this] {
        selected();
        OnOK();
    });
}

bool CSourceDialog::OnInitDialog() {
    tree_.Attach(Item(IdcTree));
    tree_.FillFromServer(connection(), vkapps::ZSDBWave | vkapps::ZSDBLive);
    if (live_ > 0)
        tree_.SelectItemByNumber(vkapps::ZSDBLive, live_);
    else
        tree_.SelectItemByName(vkapps::ZSDBWave, wave_);
    selected();
    return true;
}

void CSourceDialog::selected() {
    bool folder = true;
    int kind = 0, number = 0;
    std::string name;
    if (!tree_.GetSelectedItem(folder, kind, number, name) || folder) return;
    // A live input is written as its number, which OnOK later recognises by its digits.
    SetItemText(IdcName, kind == vkapps::ZSDBLive ? std::to_string(number) : name);
}

void CSourceDialog::OnOK() {
    const std::string text = ItemText(IdcName);
    if (text.empty()) return;
    bool digits = true;
    for (char c : text) digits = digits && std::isdigit((unsigned char)c);
    // At most nine digits are taken as a channel, so stoi stays within int; "1234567890" becomes a
    // wave name.
    if (digits && text.size() < 10) {
        live_ = std::stoi(text);
        wave_.clear();
    } else {
        wave_ = text;
        live_ = 0;
    }
    EndDialog(IdOk);
}

} // namespace pelucent

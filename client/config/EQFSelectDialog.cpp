/*
 * Lets the user pick a filter from a tree or type its path, and shows the details of the filter
 * that the path names. The path field is the centre: a tree selection writes to it, a change in it
 * runs updateInfo, and OnOK returns its text in resultPath. The details come from a filter list
 * held from construction to destruction, so the connection must outlive the dialog.
 */
#include "EQFSelectDialog.h"

#include <QsaVaneUni.h>
#include <ZSDBList.h>

#include <algorithm>
#include <strings.h>

using vkui::Kind;
using D = EQFSelectDialog;

namespace {

vkui::DialogTemplate eqfTemplate() {
    vkui::DialogTemplate t;
    t.id = D::IDD;
    t.caption = "EQF Selector";
    t.w = 280;
    t.h = 170;
    t.controls = {
        {D::IdcTree, Kind::Tree, "", 7, 7, 190, 136, 0},
        {D::IdcPath, Kind::Edit, "", 7, 149, 190, 12, 0},
        {1390, Kind::Static, "Sample rate:", 204, 40, 70, 8, 0},
        {D::IdcSampleRate, Kind::Static, "", 204, 50, 70, 8, 0},
        {1391, Kind::Static, "Bit depth:", 204, 64, 70, 8, 0},
        {D::IdcBitDepth, Kind::Static, "", 204, 74, 70, 8, 0},
        {1392, Kind::Static, "Taps:", 204, 88, 70, 8, 0},
        {D::IdcTaps, Kind::Static, "", 204, 98, 70, 8, 0},
        {1393, Kind::Static, "Subject:", 204, 112, 70, 8, 0},
        {D::IdcSubject, Kind::Static, "", 204, 122, 70, 8, 0},
        {vkui::IdOk, Kind::Button, "OK", 223, 7, 50, 14, vkui::DefaultButton},
        {vkui::IdCancel, Kind::Button, "Cancel", 223, 24, 50, 14, 0},
    };
    return t;
}

} // namespace

EQFSelectDialog::EQFSelectDialog(QsaVaneUni* connection, vkui::Dialog* parent)
    : vkui::Dialog(eqfTemplate(), parent), connection_(connection) {
    // Without a connection filters_ stays null, and updateInfo then shows "Unknown" throughout.
    if (connection_) filters_ = connection_->GetEQFList();
    On(IdcTree, vkui::TreeSelChanged, [this] { onSelect(); });
    On(IdcTree, vkui::NmClick, [this] { onSelect(); });
    On(IdcTree, vkui::NmDblClick, [this] {
        // The path must be written first, because OnOK takes its result from the field.
        onSelect();
        OnOK();
    });
    On(IdcPath, vkui::EditChange, [this] { updateInfo(); });
}

EQFSelectDialog::~EQFSelectDialog() {
    // A list exists only if there was a connection, so testing filters_ covers both pointers.
    if (filters_) connection_->ReleaseEQFList(filters_);
}

bool EQFSelectDialog::OnInitDialog() {
    tree_.Attach(Item(IdcTree));
    tree_.FillFromServer(connection_, vkapps::ZSDBFilter);
    const auto& roots = tree_.Children(vkapps::CZSDBTreeCtrl::kRoot);
    // Opens the first top-level item; the test is needed because front() is undefined on an empty
    // list.
    if (!roots.empty()) tree_.OnItemExpanding(roots.front(), true);
    tree_.SelectItemByName(vkapps::ZSDBFilter, resultPath);
    // Set after the selection, so the field shows resultPath as given even when the tree has no
    // such item.
    SetItemText(IdcPath, resultPath);
    updateInfo();
    return true;
}

void EQFSelectDialog::onSelect() {
    bool folder = false;
    int kind = 0, number = 0;
    std::string name;
    // The outputs are looked at only after the call succeeds. A folder or an item of another kind
    // leaves the path as it was.
    if (tree_.GetSelectedItem(folder, kind, number, name) && !folder && kind == vkapps::ZSDBFilter)
        SetItemText(IdcPath, name);
}

void EQFSelectDialog::updateInfo() {
    std::string v[4] = {"Unknown", "Unknown", "Unknown", "Unknown"};
    std::string path = ItemText(IdcPath).substr(0, 260);
    const size_t dot = path.find_last_of('.'), sep = path.find_last_of("/\\");
    // Adds the extension when the last piece has no dot. In "a.b\flat" the dot is at 1 and the
    // separator at 3, so the lookup uses "a.b\flat.eqf".
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) path += ".eqf";
    std::replace(path.begin(), path.end(), '/', '\\');
    for (unsigned i = 0; filters_ && i < filters_->Count(); ++i) {
        const char* name = filters_->FileName(i);
        // Entries without a name are skipped, case is ignored and the first match ends the search.
        if (!name || strncasecmp(name, path.c_str(), 260) != 0) continue;
        v[0] = std::to_string(static_cast<long long>(filters_->SampleRate(i)));
        v[1] = std::to_string(filters_->BitDepth(i));
        v[2] = std::to_string(filters_->Coefs(i));
        const char* subject = filters_->Subject(i);
        // A matched filter without a subject shows an empty text, not "Unknown".
        v[3] = subject ? subject : "";
        break;
    }
    // The ids follow the order of the values in v.
    const int ids[] = {IdcSampleRate, IdcBitDepth, IdcTaps, IdcSubject};
    for (int i = 0; i < 4; ++i) SetItemText(ids[i], v[i]);
}

void EQFSelectDialog::OnOK() {
    // Takes the text as it stands; the extension and the backslashes that updateInfo adds serve
    // its lookup only.
    resultPath = ItemText(IdcPath);
    EndDialog(vkui::IdOk);
}

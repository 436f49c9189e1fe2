/*
 * Builds a small dialog with one text field, OK and Cancel, fills it from the stored strings when
 * it opens and takes the field's text back only on OK.
 */
#include "CEditDialog.h"

namespace {

vkui::DialogTemplate editTemplate() {
    using vkui::Kind;
    vkui::DialogTemplate t;
    t.id = CEditDialog::IDD;
    t.caption = "Dialog";
    t.w = 187;
    t.h = 50;
    t.controls = {
        {CEditDialog::IdcText, Kind::Edit, "", 7, 7, 173, 14, 0},
        {vkui::IdOk, Kind::Button, "OK", 76, 29, 50, 14, vkui::DefaultButton},
        {vkui::IdCancel, Kind::Button, "Cancel", 130, 29, 50, 14, 0},
    };
    return t;
}

} // namespace

CEditDialog::CEditDialog(vkui::Dialog* parent) : vkui::Dialog(editTemplate(), parent) {}

bool CEditDialog::OnInitDialog() {
    // Qualified because this class's own SetCaption only stores the string.
    vkui::Dialog::SetCaption(caption_);
    SetItemText(IdcText, text_);
    return true;
}

void CEditDialog::OnOK() {
    text_ = ItemText(IdcText);
    EndDialog(vkui::IdOk);
}

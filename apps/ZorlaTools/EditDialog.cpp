#include "EditDialog.h"

namespace zorla {

namespace {

vkui::DialogTemplate editTemplate() {
    vkui::DialogTemplate t;
    t.caption = "Edit";
    t.w = 220;
    t.h = 50;
    t.controls = {
        {CEditDialog::IdText, vkui::Kind::Edit, "", 7, 7, 206, 14},
        {vkui::IdOk, vkui::Kind::Button, "OK", 109, 28, 50, 14, vkui::DefaultButton},
        {vkui::IdCancel, vkui::Kind::Button, "Cancel", 163, 28, 50, 14},
    };
    return t;
}

} // namespace

CEditDialog::CEditDialog(vkui::Dialog* parent) : vkui::Dialog(editTemplate(), parent) {}

bool CEditDialog::OnInitDialog() {
    if (!caption_.empty()) vkui::Dialog::SetCaption(caption_);
    SetItemText(IdText, text_);
    return true;
}

void CEditDialog::OnOK() {
    text_ = ItemText(IdText);
    EndDialog(vkui::IdOk);
}

} // namespace zorla

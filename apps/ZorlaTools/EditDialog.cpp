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

class PopupMenuWindow : public vkui::Dialog {
public:
    PopupMenuWindow(vkui::Dialog* owner, const std::vector<vkui::MenuSpec>& items)
        : vkui::Dialog(menuTemplate(items), owner) {
        for (const vkui::MenuSpec& m : items)
            if (m.id != 0) On(m.id, vkui::Clicked, [this, id = m.id] { EndDialog(id); });
    }

private:
    static vkui::DialogTemplate menuTemplate(const std::vector<vkui::MenuSpec>& items) {
        vkui::DialogTemplate t;
        t.caption = "Menu";
        t.w = 140;
        int y = 4;
        for (const vkui::MenuSpec& m : items) {
            if (m.id == 0) {
                y += 4;
                continue;
            }
            std::string text;
            for (char ch : m.text)
                if (ch != '&') text += ch;
            t.controls.push_back({m.id, vkui::Kind::Button, text, 4, y, 132, 14,
                                  m.style & vkui::Disabled ? unsigned(vkui::Disabled) : 0u});
            y += 15;
        }
        t.h = y + 4;
        return t;
    }
};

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

int TrackPopupMenu(vkui::Dialog* owner, const std::vector<vkui::MenuSpec>& items) {
    PopupMenuWindow menu(owner, items);
    const int r = menu.DoModal();
    return r == vkui::IdCancel ? 0 : r;
}

} // namespace zorla

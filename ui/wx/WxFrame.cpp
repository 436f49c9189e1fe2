#include "WxWindow.h"

#include "WxCustomPanel.h"
#include "WxPopupMenu.h"

#include "PopupMenu.h"

#include "MdiFrame.h"

#include <wx/mdi.h>
#include <wx/notebook.h>

#include <glib-object.h>

#include <algorithm>

namespace vkui {

namespace {

template <class Widgets> wxNotebook* firstNotebookOf(const Widgets& widgets, wxWindow* focus) {
    wxNotebook* first = nullptr;
    for (const auto& [c, widget] : widgets) {
        auto* nb = dynamic_cast<wxNotebook*>(widget);
        if (!nb || !nb->IsShownOnScreen() || !nb->IsEnabled() || nb->GetPageCount() == 0) continue;
        if (focus && nb->GetScreenRect().Contains(focus->GetScreenPosition())) return nb;
        if (!first) first = nb;
    }
    return first;
}

const MenuSpec* barRow(const std::vector<MenuSpec>& menu, int index) {
    int bar = -1;
    for (const MenuSpec& m : menu)
        if (m.depth == 0 && ++bar == index) return &m;
    return nullptr;
}

// The items of each bar entry, in bar order.
std::vector<std::vector<const MenuSpec*>> dropDowns(const std::vector<MenuSpec>& menu) {
    std::vector<std::vector<const MenuSpec*>> out;
    for (const MenuSpec& m : menu) {
        if (m.depth == 0)
            out.emplace_back();
        else if (!out.empty())
            out.back().push_back(&m);
    }
    return out;
}

// Closes the drop-down of a bar entry as Esc would: the menu bar's shell is cancelled.
void closeBarMenu(wxMenu* menu) {
    GObject* item = nullptr;
    g_object_get(menu->m_menu, "attach-widget", &item, nullptr);
    if (!item) return;
    GObject* shell = nullptr;
    g_object_get(item, "parent", &shell, nullptr);
    if (shell) {
        g_signal_emit_by_name(shell, "cancel");
        g_object_unref(shell);
    }
    g_object_unref(item);
}

bool checkable(const MenuSpec& m) {
    return m.style & (CheckItem | Checked);
}

// Same items, kinds and texts: only their state may differ.
bool sameItems(const std::vector<const MenuSpec*>& a, const std::vector<const MenuSpec*>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]->id != b[i]->id || a[i]->text != b[i]->text || a[i]->depth != b[i]->depth ||
            checkable(*a[i]) != checkable(*b[i]))
            return false;
    return true;
}

} // namespace

wxNotebook* WxBackend::notebookOf(Window& w) {
    return firstNotebookOf(w.widgets, wxWindow::FindFocus());
}

void WxBackend::makeFrame(Dialog& d, Window& w) {
    const long style = wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX);
    // A multi-document frame's client area is the toolkit's own holder of document windows;
    // the frame's controls stand on its tool bar, their panel is never shown.
    const bool documents = dynamic_cast<MdiFrame*>(&d) != nullptr;
    wxFrame* frame = documents ? new wxMDIParentFrame(nullptr, wxID_ANY, wxs(d.Caption()),
                                                      wxDefaultPosition, wxDefaultSize, style)
                               : new wxFrame(nullptr, wxID_ANY, wxs(d.Caption()), wxDefaultPosition,
                                             wxDefaultSize, style);
    w.top = frame;
    w.panel = new wxPanel(frame);
    if (documents) {
        // The holder alone fills the client area; the hidden panel takes no part.
        w.panel->Hide();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(static_cast<wxMDIParentFrame*>(frame)->GetClientWindow(), 1, wxEXPAND);
        frame->SetSizer(sizer);
    }
    // A multi-document frame has a bar also when only its documents have menus.
    if (!d.Menu().empty() || documents) {
        w.bar = new wxMenuBar;
        for (const MenuSpec& m : d.Menu()) {
            if (m.depth != 0) continue;
            w.barMenus.push_back(new wxMenu);
            w.barHeads.push_back(m.text);
            w.bar->Append(w.barMenus.back(), wxs(m.text));
        }
        frame->SetMenuBar(w.bar);
        frame->Bind(wxEVT_MENU, [this, &d, &w](wxCommandEvent& e) {
            const int index = e.GetId() - kFirstMenuId;
            if (!w.syncing && index >= 0 && index < int(w.menuIds.size()))
                later(w, [&d, command = w.menuIds[index]] { d.UserMenu(command); });
        });
        // A drop-down opening runs its items' update handlers; a command on the bar runs.
        frame->Bind(wxEVT_MENU_OPEN, [this, &d, &w](wxMenuEvent& e) {
            e.Skip();
            const auto at = std::find(w.barMenus.begin(), w.barMenus.end(), e.GetMenu());
            if (at == w.barMenus.end() || w.syncing) return;
            const int index = int(at - w.barMenus.begin());
            const MenuSpec* head = barRow(d.Menu(), index);
            if (head && head->id != 0) {
                // A command on the bar: its empty drop-down is closed first, so that it
                // keeps neither the keyboard nor the first Esc from what the command opens.
                wxMenu* menu = e.GetMenu();
                later(w, [&d, menu, id = head->id] {
                    closeBarMenu(menu);
                    d.UserMenu(id);
                });
            } else {
                d.UserMenuPopup(index);
            }
        });
    }
    frame->Bind(wxEVT_CLOSE_WINDOW, [&d](wxCloseEvent& e) {
        if (e.CanVeto()) e.Veto();
        d.UserClose();
    });
    MakeBars(frame, d, w.bars, &w.syncing);
    frame->Bind(wxEVT_CHAR_HOOK, [this, &d, &w](wxKeyEvent& e) {
        const int k = e.GetKeyCode();
        // Ctrl+F6 and Ctrl+Tab go to the next document of a multi-document frame, with Shift
        // to the one before.
        if (auto* f = dynamic_cast<MdiFrame*>(&d);
            f && (k == WXK_F6 || k == WXK_TAB) && e.ControlDown() && !e.AltDown()) {
            later(w, [f, forward = !e.ShiftDown()] { f->UserActivateNext(forward); });
            return;
        }
        // Ctrl+PgUp/PgDn turn the pages of the tabs the focus is on, else of the first.
        if ((k == WXK_PAGEUP || k == WXK_PAGEDOWN) && e.ControlDown() && !e.AltDown())
            if (wxNotebook* nb = notebookOf(w)) {
                nb->AdvanceSelection(k == WXK_PAGEDOWN);
                return;
            }
        // A focused custom control may take Enter and Escape before the window does.
        if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER || k == WXK_ESCAPE)
            if (auto* p = dynamic_cast<CustomPanel*>(wxWindow::FindFocus()); p && p->TakeKey(e))
                return;
        if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
            d.UserKey(KeyEnter);
        } else if (k == WXK_ESCAPE) {
            d.UserKey(KeyEscape);
        } else if (k >= WXK_F1 && k <= WXK_F12) {
            if (!d.UserKey(KeyF1 + k - WXK_F1)) e.Skip();
        } else {
            e.Skip();
        }
    });
}

void WxBackend::bindSysMenu(Dialog& d, Window& w) {
    // System menu entries go into a pop-up on a right click on the window's background.
    w.panel->Bind(wxEVT_RIGHT_DOWN, [this, &d, &w](wxMouseEvent&) {
        if (d.SysMenu().empty()) return;
        later(w, [&d] {
            if (const int command = TrackPopupMenu(&d, d.SysMenu())) d.UserSysCommand(command);
        });
    });
}

int WxBackend::toolkitId(Window& w, int id) {
    auto at = std::find(w.menuIds.begin(), w.menuIds.end(), id);
    if (at == w.menuIds.end()) at = w.menuIds.insert(w.menuIds.end(), id);
    return kFirstMenuId + int(at - w.menuIds.begin());
}

void WxBackend::syncMenu(Window& w, Dialog& d) {
    if (!w.bar || w.menuVersion == d.MenuVersion()) return;
    w.menuVersion = d.MenuVersion();
    // A menu put in place of another may bring other drop-downs: the bar is made again.
    std::vector<std::string> heads;
    for (const MenuSpec& m : d.Menu())
        if (m.depth == 0) heads.push_back(m.text);
    if (heads != w.barHeads) {
        while (w.bar->GetMenuCount() > 0) delete w.bar->Remove(0);
        w.barMenus.clear();
        for (const std::string& head : heads) {
            w.barMenus.push_back(new wxMenu);
            w.bar->Append(w.barMenus.back(), wxs(head));
        }
        w.barHeads = heads;
        w.menuShown.clear();
    }
    const auto now = dropDowns(d.Menu());
    const auto before = dropDowns(w.menuShown);
    for (size_t i = 0; i < now.size() && i < w.barMenus.size(); ++i) {
        wxMenu* menu = w.barMenus[i];
        if (i >= before.size() || !sameItems(now[i], before[i])) {
            while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
            FillMenu(menu, now[i], [&w](int id) { return toolkitId(w, id); });
        }
        for (const MenuSpec* m : now[i]) {
            if (m->id == 0) continue;
            wxMenuItem* item = menu->FindItem(toolkitId(w, m->id));
            if (!item) continue;
            const bool on = !(m->style & Disabled);
            if (item->IsEnabled() != on) item->Enable(on);
            if (item->IsCheckable() && item->IsChecked() != bool(m->style & Checked))
                item->Check(m->style & Checked);
        }
        const MenuSpec* head = barRow(d.Menu(), int(i));
        const bool on = head && !(head->style & Disabled);
        if (w.bar->IsEnabledTop(i) != on) w.bar->EnableTop(i, on);
    }
    w.menuShown = d.Menu();
}

bool WxBackend::ShownMenu(Dialog& d, std::vector<MenuSpec>& out) {
    auto it = windows_.find(&d);
    if (it == windows_.end() || !it->second->bar) return false;
    Window& w = *it->second;
    out.clear();
    for (size_t pos = 0; pos < w.bar->GetMenuCount(); ++pos) {
        const MenuSpec* head = barRow(d.Menu(), int(pos));
        out.push_back(MenuSpec{head ? head->id : 0, w.bar->GetMenuLabel(pos).utf8_string(), 0,
                               w.bar->IsEnabledTop(pos) ? 0u : unsigned(Disabled)});
        ReadMenu(
            w.bar->GetMenu(pos), 1,
            [&w](int toolkit) {
                const int index = toolkit - kFirstMenuId;
                return index >= 0 && index < int(w.menuIds.size()) ? w.menuIds[size_t(index)] : -1;
            },
            out);
    }
    return true;
}

} // namespace vkui

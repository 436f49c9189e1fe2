#include "WxPopupMenu.h"

#include "WxWindow.h"

#include "PopupMenu.h"
#include "UiLoop.h"

#include <wx/menu.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace vkui {

namespace {

// Toolkit ids of a pop-up's items: apart from the menu bar's and the accelerators'.
constexpr int kFirstPopupId = wxID_HIGHEST + 6001;

bool checkable(const MenuSpec& m) {
    return m.style & (CheckItem | Checked);
}

// Appends rows[row..] of depth `depth` (and their submenus); returns the first row not taken.
size_t fill(wxMenu* menu, const std::vector<const MenuSpec*>& rows, size_t row, int depth,
            const std::function<int(int)>& toolkitId) {
    while (row < rows.size() && rows[row]->depth >= depth) {
        const MenuSpec& m = *rows[row];
        const bool head =
            m.id == 0 && !m.text.empty() && row + 1 < rows.size() && rows[row + 1]->depth > depth;
        if (head) {
            auto* sub = new wxMenu;
            row = fill(sub, rows, row + 1, rows[row + 1]->depth, toolkitId);
            wxMenuItem* item = menu->AppendSubMenu(sub, wxs(m.text), wxs(m.help));
            if (m.style & Disabled) item->Enable(false);
            continue;
        }
        if (m.depth == depth) {
            if (m.id == 0) {
                menu->AppendSeparator();
            } else {
                wxMenuItem* item = menu->Append(toolkitId(m.id), wxs(m.text), wxs(m.help),
                                                checkable(m) ? wxITEM_CHECK : wxITEM_NORMAL);
                if (m.style & Disabled) item->Enable(false);
                if (checkable(m) && (m.style & Checked)) item->Check(true);
            }
        }
        ++row; // a row deeper than its head's items without a head: left out
    }
    return row;
}

// The item the highlight is on in a shown menu, null for none.
GtkWidget* highlighted(wxMenu* menu) {
    return gtk_widget_get_mapped(menu->m_menu)
               ? gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu->m_menu))
               : nullptr;
}

// A button press at the pointer on the window, for a pop-up that no event of the toolkit opens
// (it opens from the loop, after the click was handled): the toolkit places the menu at the
// pointer of the event's device and takes the pointer with it. Its time is the user's last
// input, so that the release of the click that asked for the menu does not close it.
GdkEvent* pressAtPointer(GtkWidget* widget) {
    if (GdkEvent* current = gtk_get_current_event()) return current;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return nullptr;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.send_event = TRUE;
    e->button.button = 3;
    e->button.time =
        GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : GDK_CURRENT_TIME;
    gdk_window_get_device_position_double(window, pointer, &e->button.x, &e->button.y, nullptr);
    gdk_device_get_position_double(pointer, nullptr, &e->button.x_root, &e->button.y_root);
    gdk_event_set_device(e, pointer);
    return e;
}

} // namespace

void FillMenu(wxMenu* menu, const std::vector<const MenuSpec*>& rows,
              const std::function<int(int)>& toolkitId) {
    if (!rows.empty()) fill(menu, rows, 0, rows.front()->depth, toolkitId);
}

void ReadMenu(wxMenu* menu, int depth, const std::function<int(int)>& command,
              std::vector<MenuSpec>& out) {
    GtkWidget* selected = highlighted(menu);
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) {
            out.push_back(MenuSpec{0, "", depth});
            continue;
        }
        GtkWidget* widget = item->GetMenuItem();
        unsigned style = gtk_widget_get_sensitive(widget) ? 0u : unsigned(Disabled);
        if (GTK_IS_CHECK_MENU_ITEM(widget)) {
            style |= CheckItem;
            if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget))) style |= Checked;
        }
        if (widget == selected) style |= Highlighted;
        if (wxMenu* sub = item->GetSubMenu()) {
            // The head shows open while its submenu is shown.
            style &= ~unsigned(Highlighted);
            if (gtk_widget_get_mapped(sub->m_menu)) style |= Highlighted;
            out.push_back(MenuSpec{0, item->GetItemLabel().utf8_string(), depth, style});
            ReadMenu(sub, depth + 1, command, out);
            continue;
        }
        out.push_back(MenuSpec{command(item->GetId()), item->GetItemLabel().utf8_string(), depth,
                               style, item->GetHelp().utf8_string()});
    }
}

struct WxBackend::Popup {
    Dialog* owner = nullptr;
    wxMenu* menu = nullptr;
    std::vector<int> commands; // by toolkit id - kFirstPopupId
    int command(int toolkitId) const {
        const int index = toolkitId - kFirstPopupId;
        return index >= 0 && index < int(commands.size()) ? commands[size_t(index)] : -1;
    }
};

int WxBackend::runPopupPump(void* backend) {
    auto* b = static_cast<WxBackend*>(backend);
    if (b->loop_) b->loop_->RunDue();
    return G_SOURCE_CONTINUE;
}

int WxBackend::TrackPopup(Dialog& d, const std::vector<MenuSpec>& items) {
    auto it = windows_.find(&d);
    if (it == windows_.end() || popup_) return 0;
    wxWindow* at = it->second->panel;
    if (!at->IsShownOnScreen()) return 0;
    Popup popup;
    wxMenu menu;
    popup.owner = &d;
    popup.menu = &menu;
    std::vector<const MenuSpec*> rows;
    for (const MenuSpec& m : items) rows.push_back(&m);
    FillMenu(&menu, rows, [&popup](int command) {
        popup.commands.push_back(command);
        return kFirstPopupId + int(popup.commands.size()) - 1;
    });
    int chosen = 0;
    menu.Bind(wxEVT_MENU, [&popup, &chosen](wxCommandEvent& e) {
        chosen = std::max(0, popup.command(e.GetId()));
    });
    // Item help in the frame's status bar, put back when the menu closes: what the frame does
    // for the items of its menu bar.
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(at));
    if (frame && frame->GetStatusBar()) {
        menu.Bind(wxEVT_MENU_HIGHLIGHT, [frame, &menu](wxMenuEvent& e) {
            const wxMenuItem* item = menu.FindItem(e.GetMenuId());
            frame->DoGiveHelp(item ? item->GetHelp() : wxString(), true);
        });
        menu.Bind(wxEVT_MENU_CLOSE, [frame](wxMenuEvent&) { frame->DoGiveHelp("", false); });
    }
    wxMenuInvokingWindowSetter invoking(menu, at);
    GdkEvent* trigger = pressAtPointer(at->GetHandle());
    if (!trigger) return 0;
    menu.m_popupShown = true;
    gtk_menu_popup_at_pointer(GTK_MENU(menu.m_menu), trigger);
    gdk_event_free(trigger);
    if (!gtk_widget_get_visible(menu.m_menu)) return 0; // the pointer could not be taken
    // The window's timers, posted messages and script go on while the menu is open, as in a
    // modal loop.
    popup_ = &popup;
    const unsigned pump = g_timeout_add(
        10, [](gpointer b) { return gboolean(runPopupPump(b)); }, this);
    while (menu.m_popupShown) gtk_main_iteration();
    g_source_remove(pump);
    popup_ = nullptr;
    return chosen;
}

void WxBackend::cancelPopupOf(Dialog& d) {
    // The menu goes before the window it tells its help to.
    if (popup_ && popup_->owner == &d) AnswerPopup(0);
}

bool WxBackend::PopupEnding() {
    return popup_ && !popup_->menu->m_popupShown;
}

bool WxBackend::ShownPopup(std::vector<MenuSpec>& items) {
    if (!popup_ || PopupEnding()) return false;
    items.clear();
    ReadMenu(
        popup_->menu, 1, [this](int id) { return popup_->command(id); }, items);
    return true;
}

bool WxBackend::AnswerPopup(int id) {
    if (!popup_ || PopupEnding()) return false;
    GtkMenuShell* top = GTK_MENU_SHELL(popup_->menu->m_menu);
    if (id == 0) {
        gtk_menu_shell_cancel(top); // as Esc does
        return true;
    }
    std::vector<MenuSpec> shown;
    ShownPopup(shown);
    if (!MenuCommandChoosable(shown, id)) return false;
    for (size_t i = 0; i < popup_->commands.size(); ++i) {
        if (popup_->commands[i] != id) continue;
        wxMenu* owner = nullptr;
        wxMenuItem* item = popup_->menu->FindItem(kFirstPopupId + int(i), &owner);
        if (!item || !owner) continue;
        // What a click on the item does: its menu activates it and closes; a submenu that was
        // never opened has no parent shell to close, so the pop-up is closed after it.
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(owner->m_menu), item->GetMenuItem(), TRUE);
        if (!PopupEnding()) gtk_menu_shell_deactivate(top);
        return true;
    }
    return false;
}

} // namespace vkui

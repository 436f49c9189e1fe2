#include "WxListBox.h"

#include "WxCompact.h"

#include <wx/listbox.h>

#include <gtk/gtk.h>

namespace vkui {

namespace {

// Heights in pixels below which the theme's scroll bar, and then a thin one, no longer fit (GTK
// complains of negative sizes while it allocates them).
constexpr int kFullBarHeight = 90;
constexpr int kThinBarHeight = 34;

GtkScrolledWindow* scrolledOf(wxListBox* list) {
    GtkWidget* w = list->GetHandle();
    return w && GTK_IS_SCROLLED_WINDOW(w) ? GTK_SCROLLED_WINDOW(w) : nullptr;
}

} // namespace

wxListBox* MakeListBox(wxWindow* parent, wxPoint pos, wxSize size) {
    const bool bar = size.y >= kThinBarHeight;
    auto* list = new wxListBox(parent, wxID_ANY, pos, size, 0, nullptr,
                               wxLB_SINGLE | (bar ? 0 : wxLB_NO_SB));
    GtkScrolledWindow* sw = scrolledOf(list);
    if (!sw) return list;
    if (!bar) {
        // No bar, but the rows still scroll inside the list's own height.
        GtkPolicyType h = GTK_POLICY_NEVER;
        gtk_scrolled_window_get_policy(sw, &h, nullptr);
        gtk_scrolled_window_set_policy(sw, h, GTK_POLICY_EXTERNAL);
    } else if (size.y < kFullBarHeight) {
        gtk_scrolled_window_set_overlay_scrolling(sw, FALSE);
        ThinScrollBar(gtk_scrolled_window_get_vscrollbar(sw));
        ThinScrollBar(gtk_scrolled_window_get_hscrollbar(sw));
    }
    return list;
}

bool DescribeListBox(wxWindow* widget, std::string& text) {
    auto* list = dynamic_cast<wxListBox*>(widget);
    GtkScrolledWindow* sw = list ? scrolledOf(list) : nullptr;
    if (!sw) return false;
    int top = -1, bottom = -1;
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(sw));
    GtkTreePath *start = nullptr, *end = nullptr;
    if (view && GTK_IS_TREE_VIEW(view) &&
        gtk_tree_view_get_visible_range(GTK_TREE_VIEW(view), &start, &end)) {
        top = gtk_tree_path_get_indices(start)[0];
        bottom = gtk_tree_path_get_indices(end)[0];
        gtk_tree_path_free(start);
        gtk_tree_path_free(end);
    }
    GtkWidget* vbar = gtk_scrolled_window_get_vscrollbar(sw);
    const bool shown = vbar && gtk_widget_get_mapped(vbar);
    const wxRect r = list->GetScreenRect();
    text = "listbox sel=" + std::to_string(list->GetSelection()) + " top=" + std::to_string(top) +
           " bottom=" + std::to_string(bottom) + " bar=" + (shown ? "1" : "0") +
           " at=" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
           std::to_string(r.width) + "," + std::to_string(r.height);
    return true;
}

} // namespace vkui

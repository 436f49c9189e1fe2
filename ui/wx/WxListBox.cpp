#include "WxListBox.h"

#include "WxCompact.h"

#include <wx/listbox.h>

#include <gtk/gtk.h>

#include <algorithm>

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

GtkTreeView* viewOf(wxListBox* list) {
    GtkScrolledWindow* sw = scrolledOf(list);
    GtkWidget* view = sw ? gtk_bin_get_child(GTK_BIN(sw)) : nullptr;
    return view && GTK_IS_TREE_VIEW(view) ? GTK_TREE_VIEW(view) : nullptr;
}

// The height of the list's rows and of the rows' window, 0 while GTK has not laid them out.
struct Rows {
    int row = 0;
    int page = 0;
};

Rows rowsOf(GtkTreeView* view) {
    Rows r;
    GdkRectangle area{};
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_get_background_area(view, first, nullptr, &area);
    gtk_tree_path_free(first);
    GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    r.row = area.height;
    r.page = adj ? int(gtk_adjustment_get_page_size(adj)) : 0;
    return r;
}

// The scroll a list was asked for before GTK laid it out, and the program's top row it was last
// scrolled to (plus one), kept on its tree view.
constexpr const char* kPendingKey = "vk-list-scroll";
constexpr const char* kTopKey = "vk-list-top";

struct Pending {
    int top;
    int selection;
};

// Scrolls the view to whole rows from top (from the first whole row it shows when top < 0), or
// from where the selection shows in full; false while the view has no rows laid out to measure.
bool scrollRows(GtkTreeView* view, int top, int selection) {
    const int count = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr);
    if (count <= 0) return true;
    const Rows r = rowsOf(view);
    if (r.row <= 0 || r.page <= 0) return false;
    if (top < 0) {
        GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
        top = ((adj ? int(gtk_adjustment_get_value(adj)) : 0) + r.row - 1) / r.row;
    }
    const int shown = std::max(1, r.page / r.row);
    int first = std::clamp(top, 0, count - 1);
    if (selection >= 0 && selection < count) {
        if (selection < first)
            first = selection;
        else if (selection >= first + shown)
            first = selection - shown + 1;
    }
    // This replaces a scroll GTK keeps for its next layout (wx asks for one with each
    // selection); where GTK scrolls at once it glides there, but the program's scroll jumps.
    // GTK stops at the list's end, where the last row shows whole instead.
    GtkTreePath* path = gtk_tree_path_new_from_indices(first, -1);
    gtk_tree_view_scroll_to_cell(view, path, nullptr, TRUE, 0.0f, 0.0f);
    gtk_tree_path_free(path);
    GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    if (adj && gtk_widget_get_realized(GTK_WIDGET(view)))
        gtk_adjustment_set_value(adj, double(first) * r.row);
    return true;
}

void scrolledTo(GtkTreeView* view, int top) {
    g_object_set_data(G_OBJECT(view), kTopKey, GINT_TO_POINTER(top + 1));
    g_object_set_data(G_OBJECT(view), kPendingKey, nullptr);
}

void onAllocate(GtkWidget* widget, GdkRectangle*, gpointer) {
    auto* view = GTK_TREE_VIEW(widget);
    auto* p = static_cast<Pending*>(g_object_get_data(G_OBJECT(view), kPendingKey));
    if (p && scrollRows(view, p->top, p->selection)) scrolledTo(view, p->top);
}

} // namespace

wxListBox* MakeListBox(wxWindow* parent, wxPoint pos, wxSize size) {
    const bool bar = size.y >= kThinBarHeight;
    auto* list = new wxListBox(parent, wxID_ANY, pos, size, 0, nullptr,
                               wxLB_SINGLE | (bar ? 0 : wxLB_NO_SB));
    GtkScrolledWindow* sw = scrolledOf(list);
    if (!sw) return list;
    if (GtkTreeView* view = viewOf(list))
        g_signal_connect_after(view, "size-allocate", G_CALLBACK(onAllocate), nullptr);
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

void ScrollListBox(wxListBox* list, int top, int selection, bool rowsChanged) {
    GtkTreeView* view = viewOf(list);
    if (!view) return;
    // Before its first layout the list has nothing to measure, and GTK would keep only the last
    // scroll asked of it (wx asks for one with each selection): it scrolls once it has its size.
    const bool laidOut = gtk_widget_get_allocated_height(GTK_WIDGET(view)) > 1;
    // The user's scroll stands while the program's top row stays what it was.
    const bool same =
        !rowsChanged && GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kTopKey)) == top + 1;
    if (laidOut && scrollRows(view, same ? -1 : top, selection)) {
        scrolledTo(view, top);
        return;
    }
    g_object_set_data_full(G_OBJECT(view), kPendingKey, new Pending{top, selection},
                           [](gpointer p) { delete static_cast<Pending*>(p); });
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
    if (view && GTK_IS_TREE_VIEW(view)) {
        GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(sw);
        const Rows rows = rowsOf(GTK_TREE_VIEW(view));
        text += " scroll=" + std::to_string(adj ? int(gtk_adjustment_get_value(adj)) : 0) +
                " page=" + std::to_string(rows.page) + " row=" + std::to_string(rows.row);
    }
    return true;
}

} // namespace vkui

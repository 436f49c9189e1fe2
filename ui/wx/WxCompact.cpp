#include "WxCompact.h"

#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace vkui {

namespace {

constexpr char kCompactRow[] =
    "button, entry, combobox box { min-height: 0; padding-top: 0; padding-bottom: 0; } "
    "scale { padding-top: 0; padding-bottom: 0; } "
    "combobox button { padding-left: 4px; padding-right: 2px; }";

constexpr char kCompactTabs[] =
    "notebook tab { min-height: 0; padding-top: 1px; padding-bottom: 1px; }";

constexpr char kThinBar[] = "scrollbar, scrollbar contents, scrollbar trough { min-height: 0; "
                            "min-width: 0; padding: 0; margin: 0; border-width: 0; } "
                            "scrollbar slider { min-height: 4px; min-width: 6px; "
                            "border-width: 1px; margin: 0; }";

// The style goes to the widget and every widget inside it (a combo box's button and entry are
// widgets of their own); each style context keeps its own reference to the provider.
void applyStyle(GtkWidget* widget, GtkCssProvider* css) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                applyStyle(child, static_cast<GtkCssProvider*>(data));
            },
            css);
}

void style(GtkWidget* widget, const char* text) {
    if (!widget) return;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, text, -1, nullptr);
    applyStyle(widget, css);
    g_object_unref(css);
}

} // namespace

int FitToRow(wxWindow* widget, int row) {
    style(widget->GetHandle(), kCompactRow);
    // GTK measures the new style only when it next lays out; the text's height is what the
    // widget needs without the padding.
    return std::max(row, widget->GetCharHeight() + 4);
}

void CompactTabs(wxWindow* notebook) {
    style(notebook->GetHandle(), kCompactTabs);
}

void ThinScrollBar(GtkWidget* bar) {
    style(bar, kThinBar);
}

} // namespace vkui

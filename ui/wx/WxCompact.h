// GTK's theme pads combo boxes and sliders to about twice the height of a dialog template's row,
// so that they would cover the row below; here they give up that padding.
#pragma once

class wxWindow;
typedef struct _GtkWidget GtkWidget;

namespace vkui {

// Takes the theme's padding off the widget and the widgets inside it, and gives the height the
// widget needs now: at least row, or more when its text needs more.
int FitToRow(wxWindow* widget, int row);
// Takes the theme's padding off a notebook's tabs: a strip of tabs alone keeps to its row.
void CompactTabs(wxWindow* notebook);
// Gives a scroll bar a small slider and no margins, for lists too low for the theme's bar.
void ThinScrollBar(GtkWidget* bar);

} // namespace vkui

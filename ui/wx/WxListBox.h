// List boxes on the toolkit's list: a scroll bar wherever GTK can fit one, and what the list
// shows, read back from the toolkit.
#pragma once

#include <string>

#include <wx/gdicmn.h>

class wxListBox;
class wxWindow;

namespace vkui {

// A single-selection list of the template's size. From the height GTK's own scroll bar needs up
// it has that bar; lower, down to what a thin bar needs, it has a thin one; lower still it has
// none but scrolls with the wheel and the keys (and to its selection).
wxListBox* MakeListBox(wxWindow* parent, wxPoint pos, wxSize size);
// Scrolls to whole rows from top, unless the selection would not be among them: then to whole
// rows that show it, first when it lies above top, else last. While top is the one asked for
// last and the rows are the same, the rows the user scrolled to take its place. A list GTK has
// not laid out yet takes the request when it gets its size.
void ScrollListBox(wxListBox* list, int top, int selection, bool rowsChanged);
// "listbox sel=S top=T bottom=B bar=0|1 at=X,Y,W,H scroll=V page=P row=R": the selection, the
// first and last rows shown even in part (-1 when none), whether the list shows a scroll bar
// and where it is on the screen, how far it is scrolled, the height it shows rows in and the
// height of a row, in pixels; false when widget is no list box.
bool DescribeListBox(wxWindow* widget, std::string& text);

} // namespace vkui

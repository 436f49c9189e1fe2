// List views on the toolkit's list control: the four view styles, image lists, multiple
// selection and arranging, kept in step with the model's list view.
#pragma once

#include <functional>
#include <string>

class wxWindow;
class wxPoint;
class wxSize;

namespace vkui {

class Control;
class Dialog;

// Runs user code after the toolkit has finished with the event, while the window is still open.
using Defer = std::function<void(std::function<void()>)>;

// The list control for control id of d; syncing is true while the model is written into the
// widgets (what the widget then reports is not the user's). What the user does reaches d
// through defer, never while the toolkit is still inside the list's own handling.
wxWindow* MakeListView(wxWindow* parent, const wxPoint& pos, const wxSize& size, Dialog* d, int id,
                       const bool* syncing, Defer defer);
void SyncListView(wxWindow* widget, const Control& c);
// What the list control shows, in the words of DescribeControl, followed by " at=" and the
// screen centre of each row ("X,Y;X,Y"); false when widget is no list view of ours.
bool DescribeListView(wxWindow* widget, std::string& text);

} // namespace vkui

// A control the program draws itself: a panel that paints through the program's painter and
// hands it the mouse, the keys and the focus.
#pragma once

#include <wx/wx.h>

namespace vkui {

class Control;
class Dialog;

class CustomPanel : public wxPanel {
public:
    CustomPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, Dialog* d, int id);

    // A key going down, offered to the control before its window sees it; true when taken.
    bool TakeKey(wxKeyEvent& e) { return takeKey(e, true); }

private:
    bool takeKey(wxKeyEvent& e, bool down);
    // The toolkit's key code as a virtual-key code.
    static int virtualKey(int code);
    void repaint(Control* c);

    Dialog* dialog_;
    int id_;
};

} // namespace vkui

/*
 * Binds toolkit events on a panel to a control that paints itself and handles its own input. The
 * handlers look the control up by id at the time of the event and do nothing with it when the
 * dialog has none or it has no custom part. When the control answers an input event with true,
 * repaint() marks it invalid, refreshes the panel and lets the dialog's loop do its after-dispatch
 * work. Painting wraps the paint event's device context in a short-lived WxPainter.
 */
#include "WxCustomPanel.h"

#include "Dialog.h"
#include "Painter.h"
#include "UiLoop.h"

#include <wx/dcbuffer.h>

#include <utility>
#include <vector>

namespace vkui {

namespace {

// Holds the device context by reference, so it must not outlive the paint event. Each call sets
// the pen, brush or text colour it needs, so no colour carries over from the call before.
class WxPainter : public Painter {
public:
    explicit WxPainter(wxDC& dc) : dc_(dc) {}
    void FillRect(int x, int y, int w, int h, Rgb c) override {
        // Without this the rectangle would get an outline in the pen of an earlier call.
        dc_.SetPen(*wxTRANSPARENT_PEN);
        dc_.SetBrush(wxBrush(wxColour(c.r, c.g, c.b)));
        dc_.DrawRectangle(x, y, w, h);
    }
    void Line(int x0, int y0, int x1, int y1, Rgb c) override {
        dc_.SetPen(wxPen(wxColour(c.r, c.g, c.b)));
        dc_.DrawLine(x0, y0, x1, y1);
    }
    void Ellipse(int x, int y, int w, int h, Rgb c, bool fill) override {
        dc_.SetPen(wxPen(wxColour(c.r, c.g, c.b)));
        // The transparent brush leaves what was painted inside the outline before.
        dc_.SetBrush(fill ? wxBrush(wxColour(c.r, c.g, c.b)) : *wxTRANSPARENT_BRUSH);
        dc_.DrawEllipse(x, y, w, h);
    }
    void Text(int x, int y, const std::string& text, Rgb c) override {
        dc_.SetTextForeground(wxColour(c.r, c.g, c.b));
        dc_.DrawText(wxString::FromUTF8(text), x, y);
    }
    void Polygon(const std::vector<Point>& points, Rgb c, bool fill) override {
        if (points.empty()) return;
        std::vector<wxPoint> at;
        at.reserve(points.size());
        for (const Point& p : points) at.emplace_back(p.x, p.y);
        dc_.SetPen(wxPen(wxColour(c.r, c.g, c.b)));
        dc_.SetBrush(fill ? wxBrush(wxColour(c.r, c.g, c.b)) : *wxTRANSPARENT_BRUSH);
        // Odd-even filling leaves doubly enclosed areas open: a five-pointed star drawn in one
        // stroke keeps a hole in its middle.
        dc_.DrawPolygon(int(at.size()), at.data(), 0, 0, wxODDEVEN_RULE);
    }

private:
    wxDC& dc_;
};

} // namespace

CustomPanel::CustomPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, Dialog* d,
                         int id)
    : wxPanel(parent, wxID_ANY, pos, size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS), dialog_(d),
      id_(id) {
    // wxAutoBufferedPaintDC needs this style; the toolkit then erases nothing itself, so the paint
    // handler has to clear the whole panel first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        // What the control leaves unpainted blends in with the window behind it.
        dc.SetBackground(GetParent()->GetBackgroundColour());
        dc.Clear();
        Control* c = dialog_->Item(id_);
        if (c && c->Custom()) {
            WxPainter painter(dc);
            const wxSize s = GetClientSize();
            c->Custom()->Paint(painter, s.x, s.y);
        }
    });
    // Buttons go to the control as 1 for left and 2 for right; a disabled control gets no clicks.
    auto mouse = [this](wxMouseEvent& e, int button, bool down) {
        Control* c = dialog_->Item(id_);
        if (c && c->Enabled() && c->Custom() &&
            c->Custom()->Mouse(e.GetX(), e.GetY(), button, down))
            repaint(c);
    };
    Bind(wxEVT_LEFT_DOWN, [this, mouse](wxMouseEvent& e) {
        // The event is not skipped, so the toolkit's own focusing on a click does not run and is
        // done here.
        SetFocus();
        mouse(e, 1, true);
    });
    // The second press of a double click comes as this event, not as another left-down; passed on
    // as a press, it keeps presses and releases paired.
    Bind(wxEVT_LEFT_DCLICK, [mouse](wxMouseEvent& e) { mouse(e, 1, true); });
    Bind(wxEVT_LEFT_UP, [mouse](wxMouseEvent& e) { mouse(e, 1, false); });
    Bind(wxEVT_RIGHT_DOWN, [mouse](wxMouseEvent& e) { mouse(e, 2, true); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        Control* c = dialog_->Item(id_);
        if (e.LeftIsDown() && c && c->Custom() && c->Custom()->MouseMove(e.GetX(), e.GetY()))
            repaint(c);
    });
    auto focus = [this](wxFocusEvent& e, bool gained) {
        // The toolkit does its own focus work too, whatever the control answers.
        e.Skip();
        Control* c = dialog_->Item(id_);
        if (c && c->Custom() && c->Custom()->Focus(gained)) repaint(c);
    };
    Bind(wxEVT_SET_FOCUS, [focus](wxFocusEvent& e) { focus(e, true); });
    Bind(wxEVT_KILL_FOCUS, [focus](wxFocusEvent& e) { focus(e, false); });
    // Keys, characters and the wheel: what the control does not use goes on.
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        // A key taken here is not skipped, so no character event follows for it.
        if (takeKey(e, true)) return;
        // The panel wants every key; Tab it does not take still moves the focus on.
        if (e.GetKeyCode() == WXK_TAB)
            Navigate(e.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                   : wxNavigationKeyEvent::IsForward);
        else
            e.Skip();
    });
    Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
        if (!takeKey(e, false)) e.Skip();
    });
    Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
        Control* c = dialog_->Item(id_);
        // Keys without a character, such as the arrows, give 0 here and are passed on.
        const int ch = e.GetUnicodeKey() != WXK_NONE ? int(e.GetUnicodeKey()) : 0;
        if (ch && c && c->Enabled() && c->Custom() && c->Custom()->Char(ch, e.ControlDown()))
            repaint(c);
        else
            e.Skip();
    });
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        Control* c = dialog_->Item(id_);
        if (c && c->Enabled() && c->Custom() && c->Custom()->Wheel(e.GetWheelRotation()))
            repaint(c);
        else
            e.Skip();
    });
}

// False when the control is gone, disabled or has no use for the key, so the caller decides where
// the key goes next.
bool CustomPanel::takeKey(wxKeyEvent& e, bool down) {
    Control* c = dialog_->Item(id_);
    if (!c || !c->Enabled() || !c->Custom() ||
        !c->Custom()->Key(virtualKey(e.GetKeyCode()), down, e.ControlDown()))
        return false;
    repaint(c);
    return true;
}

// Keys in the table are mapped, both Enter keys to 13. Of the rest, small letters become capitals
// ('a', 97, gives 65) and other codes pass unchanged ('5' stays 53).
int CustomPanel::virtualKey(int code) {
    static const std::pair<int, int> kKeys[] = {
        {WXK_BACK, 8},    {WXK_TAB, 9},     {WXK_RETURN, 13},   {WXK_NUMPAD_ENTER, 13},
        {WXK_ESCAPE, 27}, {WXK_PAGEUP, 33}, {WXK_PAGEDOWN, 34}, {WXK_LEFT, 37},
        {WXK_UP, 38},     {WXK_RIGHT, 39},  {WXK_DOWN, 40},     {WXK_DELETE, 46},
    };
    for (const auto& [wx, vk] : kKeys)
        if (code == wx) return vk;
    return code >= 'a' && code <= 'z' ? code - 32 : code;
}

// The loop may be null; its after-dispatch step comes last, when the control is already marked
// invalid.
void CustomPanel::repaint(Control* c) {
    c->Invalidate();
    Refresh();
    if (dialog_->Loop()) dialog_->Loop()->AfterDispatch(dialog_);
}

} // namespace vkui

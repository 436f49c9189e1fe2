#include "WxBackend.h"

#include "WxBars.h"
#include "WxCompact.h"
#include "WxListBox.h"
#include "WxListView.h"
#include "WxShown.h"
#include "WxTree.h"
#include "X11Windows.h"

#include "Dialog.h"
#include "Painter.h"
#include "UiLoop.h"
#include "X11Windows.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>
#include <wx/tooltip.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>
#include <wx/wx.h>

#include <glib-object.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace vkui {

namespace {

bool isFlat(const wxImage& image) {
    const unsigned char* p = image.GetData();
    const size_t bytes = size_t(image.GetWidth()) * size_t(image.GetHeight()) * 3;
    for (size_t i = 3; i < bytes; ++i)
        if (p[i] != p[i % 3]) return false;
    return true;
}

class WxPainter : public Painter {
public:
    explicit WxPainter(wxDC& dc) : dc_(dc) {}
    void FillRect(int x, int y, int w, int h, Rgb c) override {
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
        dc_.SetBrush(fill ? wxBrush(wxColour(c.r, c.g, c.b)) : *wxTRANSPARENT_BRUSH);
        dc_.DrawEllipse(x, y, w, h);
    }
    void Text(int x, int y, const std::string& text, Rgb c) override {
        dc_.SetTextForeground(wxColour(c.r, c.g, c.b));
        dc_.DrawText(wxString::FromUTF8(text), x, y);
    }

private:
    wxDC& dc_;
};

// Tabs on the toolkit's notebook: what is placed on the tab control (a sheet's pages, the
// controls of a strip) lies above it, so its own pages stay empty: labels without text, which
// have no window of their own to cover those controls or take their input.
void syncTabs(wxNotebook* nb, const Control& c) {
    while (int(nb->GetPageCount()) > c.Count()) nb->DeletePage(nb->GetPageCount() - 1);
    while (int(nb->GetPageCount()) < c.Count())
        nb->AddPage(new wxStaticText(nb, wxID_ANY, wxString()), wxString());
    for (int i = 0; i < c.Count(); ++i) {
        const wxString text = wxString::FromUTF8(c.Items()[size_t(i)].text.c_str());
        if (nb->GetPageText(size_t(i)) != text) nb->SetPageText(size_t(i), text);
    }
    if (c.Selection() >= 0 && c.Selection() < c.Count() && nb->GetSelection() != c.Selection())
        nb->ChangeSelection(size_t(c.Selection()));
    // A strip of tabs alone may be lower than the toolkit's tabs.
    const int need = nb->GetBestSize().y;
    if (nb->GetPageCount() > 0 && nb->GetSize().y < need) nb->SetSize(nb->GetSize().x, need);
}

class CustomPanel : public wxPanel {
public:
    CustomPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, Dialog* d, int id)
        : wxPanel(parent, wxID_ANY, pos, size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
          dialog_(d), id_(id) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.SetBackground(GetParent()->GetBackgroundColour());
            dc.Clear();
            Control* c = dialog_->Item(id_);
            if (c && c->Custom()) {
                WxPainter painter(dc);
                const wxSize s = GetClientSize();
                c->Custom()->Paint(painter, s.x, s.y);
            }
        });
        auto mouse = [this](wxMouseEvent& e, int button, bool down) {
            Control* c = dialog_->Item(id_);
            if (c && c->Enabled() && c->Custom() &&
                c->Custom()->Mouse(e.GetX(), e.GetY(), button, down))
                repaint(c);
        };
        Bind(wxEVT_LEFT_DOWN, [this, mouse](wxMouseEvent& e) {
            SetFocus();
            mouse(e, 1, true);
        });
        Bind(wxEVT_LEFT_DCLICK, [mouse](wxMouseEvent& e) { mouse(e, 1, true); });
        Bind(wxEVT_LEFT_UP, [mouse](wxMouseEvent& e) { mouse(e, 1, false); });
        Bind(wxEVT_RIGHT_DOWN, [mouse](wxMouseEvent& e) { mouse(e, 2, true); });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            Control* c = dialog_->Item(id_);
            if (e.LeftIsDown() && c && c->Custom() && c->Custom()->MouseMove(e.GetX(), e.GetY()))
                repaint(c);
        });
        auto focus = [this](wxFocusEvent& e, bool gained) {
            e.Skip();
            Control* c = dialog_->Item(id_);
            if (c && c->Custom() && c->Custom()->Focus(gained)) repaint(c);
        };
        Bind(wxEVT_SET_FOCUS, [focus](wxFocusEvent& e) { focus(e, true); });
        Bind(wxEVT_KILL_FOCUS, [focus](wxFocusEvent& e) { focus(e, false); });
        // Keys, characters and the wheel: what the control does not use goes on.
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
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

    // A key going down, offered to the control before its window sees it; true when taken.
    bool TakeKey(wxKeyEvent& e) { return takeKey(e, true); }

private:
    bool takeKey(wxKeyEvent& e, bool down) {
        Control* c = dialog_->Item(id_);
        if (!c || !c->Enabled() || !c->Custom() ||
            !c->Custom()->Key(virtualKey(e.GetKeyCode()), down, e.ControlDown()))
            return false;
        repaint(c);
        return true;
    }
    // The toolkit's key code as a virtual-key code.
    static int virtualKey(int code) {
        static const std::pair<int, int> kKeys[] = {
            {WXK_BACK, 8},    {WXK_TAB, 9},     {WXK_RETURN, 13},   {WXK_NUMPAD_ENTER, 13},
            {WXK_ESCAPE, 27}, {WXK_PAGEUP, 33}, {WXK_PAGEDOWN, 34}, {WXK_LEFT, 37},
            {WXK_UP, 38},     {WXK_RIGHT, 39},  {WXK_DOWN, 40},     {WXK_DELETE, 46},
        };
        for (const auto& [wx, vk] : kKeys)
            if (code == wx) return vk;
        return code >= 'a' && code <= 'z' ? code - 32 : code;
    }
    void repaint(Control* c) {
        c->Invalidate();
        Refresh();
        if (dialog_->Loop()) dialog_->Loop()->AfterDispatch(dialog_);
    }

    Dialog* dialog_;
    int id_;
};

constexpr int kFirstMenuId = wxID_HIGHEST + 1;

// Failed toolkit checks are reported, never shown in a window that nobody may answer.
void reportAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    std::fprintf(stderr, "wx: %s:%d %s: %s %s\n", file.utf8_string().c_str(), line,
                 func.utf8_string().c_str(), cond.utf8_string().c_str(), msg.utf8_string().c_str());
}

// A radio button that starts a group of the model: marked so, or after a control that is not a
// radio button.
bool startsGroup(const Dialog& d, const Control* c) {
    if (c->StyleBits() & GroupStart) return true;
    const auto& controls = d.Controls();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].get() == c) return i == 0 || controls[i - 1]->GetKind() != Kind::Radio;
    return true;
}

wxString wxs(const std::string& s) {
    return wxString::FromUTF8(s.c_str());
}

// Gives a widget its tip, or takes it away (empty).
void showTip(wxWindow* widget, const std::string& tip) {
    if (tip.empty()) {
        if (widget->GetToolTip()) widget->UnsetToolTip();
    } else if (widget->GetToolTipText().utf8_string() != tip) {
        widget->SetToolTip(wxs(tip));
    }
}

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

// The row of bar entry index (counting every row of depth 0); null when there is none.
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
        if (a[i]->id != b[i]->id || a[i]->text != b[i]->text ||
            checkable(*a[i]) != checkable(*b[i]))
            return false;
    return true;
}

// A combo box's list opened or closed.
struct DropDownWatch {
    Dialog* dialog;
    int id;
    const bool* syncing;
};

void popupShown(GObject* widget, GParamSpec*, gpointer data) {
    auto* watch = static_cast<DropDownWatch*>(data);
    gboolean shown = FALSE;
    g_object_get(widget, "popup-shown", &shown, nullptr);
    // At once: the list's own handler (which may refill it) runs as the list opens.
    if (!*watch->syncing) watch->dialog->UserDropDown(watch->id, shown);
}

void freeWatch(gpointer data, GClosure*) {
    delete static_cast<DropDownWatch*>(data);
}

// A tree as the toolkit shows it: the toolkit's item of each model row, and the rows (parent,
// text) it was built from.
struct TreeShown {
    std::map<int, wxTreeItemId> ids;
    std::vector<std::pair<int, std::string>> rows;
};

} // namespace

struct WxBackend::Window {
    Dialog* dialog = nullptr;
    unsigned serial = 0;     // tells a window from a later one at the same address
    wxWindow* top = nullptr; // a frame, or the page's panel
    wxPanel* panel = nullptr;
    bool topLevel = true;
    double bx = 1.5, by = 1.625; // pixels per dialog unit
    // By control, not by id: many labels share the id -1.
    std::map<const Control*, wxWindow*> widgets;
    std::map<const Control*, unsigned> versions;
    std::map<const Control*, TreeShown> trees;
    wxMenuBar* bar = nullptr;
    std::vector<wxMenu*> barMenus; // one per row of depth 0
    std::vector<int> menuIds;      // command ids by toolkit id - kFirstMenuId
    std::vector<MenuSpec> menuShown;
    unsigned menuVersion = 0;
    // Toolkit signals connected to this window's widgets, cut before they go.
    std::vector<std::pair<void*, unsigned long>> signals;
    std::map<const Control*, wxRadioButton*> radioNone;
    std::string caption;
    bool visible = true;
    bool syncing = false;
    WxBars bars;

    wxPoint pt(int x, int y) const { return wxPoint(int(x * bx + 0.5), int(y * by + 0.5)); }
    wxSize sz(int w, int h) const { return wxSize(int(w * bx + 0.5), int(h * by + 0.5)); }
};

WxBackend::WxBackend() = default;

wxNotebook* WxBackend::notebookOf(Window& w) {
    return firstNotebookOf(w.widgets, wxWindow::FindFocus());
}

// From the toolkit's main loop, not the toolkit's queue of pending events: that one waits while
// a pop-up (a combo box's list, a menu) is open.
struct WxBackend::Later {
    WxBackend* backend;
    Dialog* dialog;
    unsigned serial;
    std::function<void()> fn;
    unsigned source = 0;
};

int WxBackend::runLater(void* data) {
    auto* l = static_cast<Later*>(data);
    l->backend->laters_.erase(l->source);
    const auto it = l->backend->windows_.find(l->dialog);
    if (it != l->backend->windows_.end() && it->second->serial == l->serial) l->fn();
    return G_SOURCE_REMOVE;
}

void WxBackend::later(const Window& w, std::function<void()> fn) {
    auto* l = new Later{this, w.dialog, w.serial, std::move(fn)};
    l->source = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer data) { return gboolean(runLater(data)); }, l,
        [](gpointer data) { delete static_cast<Later*>(data); });
    laters_.insert(l->source);
}

void WxBackend::cutSignals(Window& w) {
    for (auto& [instance, handler] : w.signals) g_signal_handler_disconnect(instance, handler);
    w.signals.clear();
}

WxBackend::~WxBackend() {
    for (unsigned source : laters_) g_source_remove(source);
    laters_.clear();
    for (auto& [d, w] : windows_) cutSignals(*w);
    for (auto& [d, w] : windows_)
        if (w->topLevel && w->top) w->top->Destroy();
    windows_.clear();
    if (started_) {
        wxTheApp->ProcessIdle();
        wxEntryCleanup();
    }
}

bool WxBackend::Start(const std::string& programName) {
    static std::string name;
    name = programName;
    static char* argv[] = {name.data(), nullptr};
    int argc = 1;
    wxSetAssertHandler(reportAssert);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    started_ = true;
    wxTheApp->SetAppName(wxs(programName));
    wxImage::AddHandler(new wxPNGHandler);
    return true;
}

void WxBackend::SetFirstPosition(int x, int y) {
    hasFirst_ = true;
    firstX_ = x;
    firstY_ = y;
}

void WxBackend::Open(Dialog& d) {
    auto win = std::make_unique<Window>();
    Window& w = *win;
    w.dialog = &d;
    w.serial = ++nextSerial_;
    const DialogTemplate& t = d.Template();
    wxFont font(wxFontInfo(t.pointSize).Family(wxFONTFAMILY_SWISS));
    Window* parentWin = nullptr;
    if (d.Parent()) {
        auto it = windows_.find(d.Parent());
        if (it != windows_.end()) parentWin = it->second.get();
    }
    if (d.IsChild() && !parentWin) {
        // A page made while its window initialises: placed when that window is.
        pending_.push_back(&d);
        return;
    }
    if (d.IsChild()) {
        w.topLevel = false;
        w.bx = parentWin->bx;
        w.by = parentWin->by;
        w.panel = new wxPanel(parentWin->panel, wxID_ANY, parentWin->pt(d.ChildX(), d.ChildY()),
                              wxDefaultSize);
        w.top = w.panel;
    } else {
        wxFrame* frame =
            new wxFrame(nullptr, wxID_ANY, wxs(d.Caption()), wxDefaultPosition, wxDefaultSize,
                        wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX));
        w.top = frame;
        w.panel = new wxPanel(frame);
        if (!d.Menu().empty()) {
            w.bar = new wxMenuBar;
            for (const MenuSpec& m : d.Menu()) {
                if (m.depth != 0) continue;
                w.barMenus.push_back(new wxMenu);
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
        frame->Bind(wxEVT_CHAR_HOOK, [&d, &w](wxKeyEvent& e) {
            const int k = e.GetKeyCode();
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
    w.panel->SetFont(font);
    if (!t.pixels) {
        // Dialog base units of the template's font: average character width and height.
        wxClientDC dc(w.panel);
        dc.SetFont(font);
        wxCoord cx = 0, cy = 0;
        dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &cx, &cy);
        if (w.topLevel) {
            w.bx = ((cx / 26 + 1) / 2) / 4.0;
            w.by = cy / 8.0;
        }
    } else {
        w.bx = w.by = 1.0;
    }
    const wxSize client = w.sz(t.w, t.h);
    if (w.topLevel)
        static_cast<wxFrame*>(w.top)->SetClientSize(client);
    else
        w.panel->SetSize(client);

    // System menu entries go into a pop-up on a right click on the window's background.
    w.panel->Bind(wxEVT_RIGHT_DOWN, [this, &d, &w](wxMouseEvent& e) {
        if (d.SysMenu().empty()) return;
        wxMenu menu;
        const auto& items = d.SysMenu();
        for (size_t i = 0; i < items.size(); ++i)
            menu.Append(kFirstMenuId + int(i), wxs(items[i].text));
        menu.Bind(wxEVT_MENU, [this, &d, &w](wxCommandEvent& me) {
            const size_t index = size_t(me.GetId() - kFirstMenuId);
            if (index < d.SysMenu().size())
                later(w, [&d, command = d.SysMenu()[index].id] { d.UserSysCommand(command); });
        });
        wxWindow* panel = w.panel;
        panel->PopupMenu(&menu, e.GetPosition());
    });

    // Group boxes first, so that what they frame lies above them.
    std::vector<const Control*> order;
    for (const auto& c : d.Controls())
        if (c->GetKind() == Kind::Group) order.push_back(c.get());
    for (const auto& c : d.Controls())
        if (c->GetKind() != Kind::Group) order.push_back(c.get());

    wxRadioButton* groupNone = nullptr;
    for (const Control* c : order) {
        const ControlSpec& s = c->Spec();
        const int id = s.id;
        const unsigned st = s.style;
        wxPoint pos = w.pt(s.x, s.y);
        wxSize size = w.sz(s.w, s.h);
        if (st & Fill) {
            pos = wxPoint(0, 0);
            size = client;
        }
        wxWindow* widget = nullptr;
        Dialog* dp = &d;
        Window* wp = &w;
        switch (s.kind) {
        case Kind::Static: {
            long style = wxST_NO_AUTORESIZE;
            if (st & AlignRight) style |= wxALIGN_RIGHT;
            if (st & AlignCenter) style |= wxALIGN_CENTRE_HORIZONTAL;
            if (st & Sunken) style |= wxBORDER_SUNKEN;
            widget = new wxStaticText(w.panel, wxID_ANY, wxs(s.text), pos, size, style);
            break;
        }
        case Kind::Button: {
            auto* b = new wxButton(w.panel, wxID_ANY, wxs(s.text), pos, size);
            if (st & DefaultButton) b->SetDefault();
            b->Bind(wxEVT_BUTTON, [dp, id](wxCommandEvent&) { dp->UserClick(id); });
            widget = b;
            break;
        }
        case Kind::CheckBox:
            if (st & PushLike) {
                auto* b = new wxToggleButton(w.panel, wxID_ANY, wxs(s.text), pos, size);
                b->Bind(wxEVT_TOGGLEBUTTON, [dp, wp, id](wxCommandEvent&) {
                    if (!wp->syncing) dp->UserClick(id);
                });
                widget = b;
            } else {
                long style = (st & ThreeState) ? wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER : 0;
                auto* b = new wxCheckBox(w.panel, wxID_ANY, wxs(s.text), pos, size, style);
                b->Bind(wxEVT_CHECKBOX, [dp, wp, id](wxCommandEvent&) {
                    if (!wp->syncing) dp->UserClick(id);
                });
                widget = b;
            }
            break;
        case Kind::Radio: {
            // A toolkit group per model group, led by a hidden button that is checked when
            // none of the group is (a radio button cannot be unchecked otherwise).
            if (startsGroup(d, c)) {
                groupNone =
                    new wxRadioButton(w.panel, wxID_ANY, "", pos, wxDefaultSize, wxRB_GROUP);
                groupNone->Hide();
            }
            w.radioNone[c] = groupNone;
            auto* b = new wxRadioButton(w.panel, wxID_ANY, wxs(s.text), pos, size, 0);
            b->Bind(wxEVT_RADIOBUTTON, [dp, wp, id](wxCommandEvent&) {
                if (!wp->syncing) dp->UserClick(id);
            });
            widget = b;
            break;
        }
        case Kind::Group:
            widget = new wxStaticBox(w.panel, wxID_ANY, wxs(s.text), pos, size);
            break;
        case Kind::Edit: {
            long style = 0;
            if (st & AlignCenter) style |= wxTE_CENTRE;
            if (st & AlignRight) style |= wxTE_RIGHT;
            if (st & ReadOnly) style |= wxTE_READONLY;
            auto* e = new wxTextCtrl(w.panel, wxID_ANY, wxs(c->Text()), pos, size, style);
            if (st & Digits) e->SetValidator(wxTextValidator(wxFILTER_DIGITS));
            e->Bind(wxEVT_TEXT, [dp, wp, id, e](wxCommandEvent&) {
                if (wp->syncing) return;
                const std::string v = e->GetValue().utf8_string();
                if (v != dp->ItemText(id)) dp->UserType(id, v);
            });
            // The edit's own notification when it loses the focus.
            constexpr int kEditKillFocus = 0x200;
            e->Bind(wxEVT_KILL_FOCUS, [dp, id](wxFocusEvent& ev) {
                ev.Skip();
                if (dp->IsOpen()) dp->Route(id, kEditKillFocus);
            });
            widget = e;
            break;
        }
        case Kind::Combo: {
            if (st & Editable) {
                auto* cb = new wxComboBox(w.panel, wxID_ANY, wxs(c->Text()), pos,
                                          wxSize(size.x, -1), 0, nullptr, wxCB_DROPDOWN);
                cb->Bind(wxEVT_COMBOBOX, [this, dp, wp, id](wxCommandEvent& e) {
                    if (!wp->syncing)
                        later(*wp, [dp, id, i = e.GetSelection()] { dp->UserSelect(id, i); });
                });
                cb->Bind(wxEVT_TEXT, [dp, wp, id, cb](wxCommandEvent&) {
                    if (wp->syncing) return;
                    const std::string v = cb->GetValue().utf8_string();
                    if (v != dp->ItemText(id)) dp->UserType(id, v);
                });
                widget = cb;
                break;
            }
            auto* ch = new wxChoice(w.panel, wxID_ANY, pos, wxSize(size.x, -1));
            ch->Bind(wxEVT_CHOICE, [this, dp, wp, id](wxCommandEvent& e) {
                if (!wp->syncing)
                    later(*wp, [dp, id, i = e.GetSelection()] { dp->UserSelect(id, i); });
            });
            if (G_IS_OBJECT(ch->GetHandle())) {
                auto* watch = new DropDownWatch{dp, id, &wp->syncing};
                const gulong handler = g_signal_connect_data(ch->GetHandle(), "notify::popup-shown",
                                                             G_CALLBACK(popupShown), watch,
                                                             freeWatch, GConnectFlags(0));
                w.signals.emplace_back(ch->GetHandle(), handler);
            }
            widget = ch;
            break;
        }
        case Kind::ListBox: {
            auto* lb = MakeListBox(w.panel, pos, size);
            lb->Bind(wxEVT_LISTBOX, [this, dp, wp, id](wxCommandEvent& e) {
                if (!wp->syncing)
                    later(*wp, [dp, id, i = e.GetSelection()] { dp->UserSelect(id, i); });
            });
            widget = lb;
            break;
        }
        case Kind::Trackbar: {
            auto* sl = new wxSlider(w.panel, wxID_ANY, c->Pos(), c->Min(),
                                    std::max(c->Max(), c->Min() + 1), pos, size, wxSL_HORIZONTAL);
            sl->Bind(wxEVT_SLIDER, [dp, wp, id, sl](wxCommandEvent&) {
                if (!wp->syncing) dp->UserSelect(id, sl->GetValue());
            });
            widget = sl;
            break;
        }
        case Kind::Tab: {
            auto* nb = new wxNotebook(w.panel, wxID_ANY, pos, size);
            // The toolkit also tells of pages it chose itself (the first one added): only a
            // page other than the model's is the user's choice.
            nb->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this, dp, wp, id, c](wxBookCtrlEvent& e) {
                if (!wp->syncing && e.GetSelection() != c->Selection())
                    later(*wp, [dp, id, i = e.GetSelection()] { dp->UserSelect(id, i); });
            });
            // A right click on a tab tells which (-1 off the tabs); it does not choose it.
            nb->Bind(wxEVT_RIGHT_DOWN, [this, dp, wp, id, nb](wxMouseEvent& e) {
                const int tab = nb->HitTest(e.GetPosition());
                later(*wp, [dp, id, tab] { dp->UserRightClick(id, tab); });
            });
            widget = nb;
            break;
        }
        case Kind::Tree: {
            auto* tr = new wxTreeCtrl(w.panel, wxID_ANY, pos, size,
                                      wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE);
            const TreeShown* shown = &w.trees[c];
            tr->Bind(wxEVT_TREE_SEL_CHANGED, [this, dp, wp, id, shown](wxTreeEvent& e) {
                if (wp->syncing || !e.GetItem().IsOk()) return;
                for (const auto& [index, item] : shown->ids)
                    if (item == e.GetItem()) {
                        later(*wp, [dp, id, i = index] { dp->UserSelect(id, i); });
                        return;
                    }
            });
            BindTreeExpand(tr, dp, id, &wp->syncing);
            widget = tr;
            break;
        }
        case Kind::ListView:
            widget =
                MakeListView(w.panel, pos, size, dp, id, &wp->syncing,
                             [this, wp](std::function<void()> fn) { later(*wp, std::move(fn)); });
            break;
        case Kind::Progress:
            widget = new wxGauge(w.panel, wxID_ANY, std::max(1, c->Max() - c->Min()), pos, size);
            break;
        case Kind::Custom:
            widget = new CustomPanel(w.panel, pos, size, dp, id);
            break;
        }
        if (!widget) continue;
        // A check box or radio button is never given less room than the toolkit needs for
        // its mark and label. Combo boxes (a template gives their list's height; the closed
        // box is a row of 12 units) and sliders keep to their rows without the theme's padding.
        if (s.kind == Kind::CheckBox || s.kind == Kind::Radio) {
            const wxSize best = widget->GetBestSize();
            widget->SetSize(std::max(size.x, best.x), std::max(size.y, best.y));
        } else if (s.kind == Kind::Trackbar || s.kind == Kind::Combo) {
            const int row = s.kind == Kind::Combo ? w.sz(0, 12).y : size.y;
            widget->SetSize(size.x, FitToRow(widget, row));
        }
        w.widgets[c] = widget;
        // Tips on tabs follow the pointer from tab to tab; the toolkit shows them. Other
        // controls get theirs at every sync, and again when the pointer comes to them.
        if (s.kind == Kind::Tab) {
            auto* nb = static_cast<wxNotebook*>(widget);
            nb->Bind(wxEVT_MOTION, [dp, c, nb](wxMouseEvent& e) {
                e.Skip();
                const int tab = nb->HitTest(e.GetPosition());
                showTip(nb, dp->ToolTipsShown() && tab >= 0 && tab < c->Count()
                                ? c->Items()[size_t(tab)].tip
                                : std::string());
            });
        } else if (id != -1) {
            widget->Bind(wxEVT_ENTER_WINDOW, [dp, id, widget](wxMouseEvent& e) {
                e.Skip();
                showTip(widget, dp->ToolTipsShown() ? dp->ToolTipFor(id) : std::string());
            });
        }
    }
    PlaceBarControls(d, w.bars, [&w, &d](int id) -> wxWindow* {
        const Control* c = d.Item(id);
        auto at = c ? w.widgets.find(c) : w.widgets.end();
        if (at == w.widgets.end()) return nullptr;
        at->second->SetInitialSize(w.sz(c->Spec().w, c->Spec().h)); // the template's size
        return at->second;
    });
    Window* raw = win.get();
    windows_[&d] = std::move(win);
    raw->versions.clear();
    Sync(d);
    if (raw->topLevel) {
        wxFrame* frame = static_cast<wxFrame*>(raw->top);
        int px = 0, py = 0;
        if (d.Placement(px, py)) {
            firstPlaced_ = true;
            frame->Move(px, py);
        } else if (!firstPlaced_) {
            firstPlaced_ = true;
            if (hasFirst_) frame->Move(firstX_, firstY_);
        } else if (parentWin) {
            frame->CentreOnParent();
        } else {
            frame->Centre();
        }
        frame->Show(d.Visible());
        if (d.Visible()) frame->Raise(); // raising a frame shows it
    } else {
        raw->panel->Show(d.Visible());
    }
    std::vector<Dialog*> children;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if ((*it)->Parent() == &d) {
            children.push_back(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (Dialog* child : children) Open(*child);
}

void WxBackend::Close(Dialog& d) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), &d), pending_.end());
    auto it = windows_.find(&d);
    if (it == windows_.end()) return;
    Window& w = *it->second;
    cutSignals(w);
    if (w.topLevel) {
        w.top->Hide();
        w.top->Destroy();
    } else {
        w.panel->Destroy();
    }
    windows_.erase(it);
    // Children of a closed window went with it.
    for (auto c = windows_.begin(); c != windows_.end();) {
        if (!c->second->topLevel && c->first->Parent() == &d) {
            cutSignals(*c->second);
            c = windows_.erase(c);
        } else
            ++c;
    }
}

namespace {

void syncItems(wxWindow* widget, const Control& c, TreeShown* tree) {
    switch (c.GetKind()) {
    case Kind::Combo:
    case Kind::ListBox: {
        auto* items = dynamic_cast<wxItemContainer*>(widget);
        if (!items) return;
        bool same = int(items->GetCount()) == c.Count();
        for (int i = 0; same && i < c.Count(); ++i)
            same = items->GetString(i).utf8_string() == c.Items()[i].text;
        if (!same) {
            items->Clear();
            wxArrayString a;
            for (const Item& it : c.Items()) a.Add(wxs(it.text));
            if (!a.empty()) items->Append(a);
        }
        if (auto* cb = dynamic_cast<wxComboBox*>(widget)) {
            if (c.Selection() >= 0 && cb->GetSelection() != c.Selection())
                cb->SetSelection(c.Selection());
            if (cb->GetValue().utf8_string() != c.Text()) cb->ChangeValue(wxs(c.Text()));
        } else if (auto* ch = dynamic_cast<wxChoice*>(widget)) {
            ch->SetSelection(c.Selection());
        }
        if (auto* lb = dynamic_cast<wxListBox*>(widget)) {
            if (c.Selection() >= 0)
                lb->SetSelection(c.Selection());
            else
                lb->DeselectAll();
            if (c.Count() > 0 && lb->IsShownOnScreen())
                lb->SetFirstItem(std::min(c.TopIndex(), c.Count() - 1));
            if (c.Selection() >= 0) lb->EnsureVisible(c.Selection()); // the choice stays in view
        }
        break;
    }
    case Kind::Tab:
        syncTabs(static_cast<wxNotebook*>(widget), c);
        break;
    case Kind::Tree: {
        // Rebuilt only when its rows changed, so that the toolkit's items outlive a refresh
        // that changed nothing (the user may still be on one).
        auto* tr = static_cast<wxTreeCtrl*>(widget);
        std::vector<std::pair<int, std::string>> rows;
        for (const Item& it : c.Items())
            rows.emplace_back(it.parent, it.text + '\x1f' + std::to_string(it.image) + ',' +
                                             std::to_string(it.selectedImage) + ',' +
                                             std::to_string(int(it.hasChildren)));
        if (rows != tree->rows || !tr->GetRootItem().IsOk()) {
            SyncTree(tr, c, tree->ids);
            tree->rows = std::move(rows);
        } else {
            SyncTreeState(tr, c, tree->ids);
        }
        break;
    }
    case Kind::ListView:
        SyncListView(widget, c);
        break;
    default:
        break;
    }
}

} // namespace

void WxBackend::Sync(Dialog& d) {
    auto it = windows_.find(&d);
    if (it == windows_.end()) return;
    Window& w = *it->second;
    w.syncing = true;
    if (w.topLevel && w.caption != d.Caption()) {
        w.caption = d.Caption();
        static_cast<wxFrame*>(w.top)->SetTitle(wxs(w.caption));
    }
    if (w.visible != d.Visible()) {
        w.visible = d.Visible();
        w.top->Show(w.visible);
    }
    syncMenu(w, d);
    SyncBars(d, w.bars);
    for (const auto& c : d.Controls()) {
        auto wi = w.widgets.find(c.get());
        if (wi == w.widgets.end()) continue;
        unsigned& seen = w.versions[c.get()];
        if (seen == c->Version()) continue;
        seen = c->Version();
        wxWindow* widget = wi->second;
        const std::string& text = c->Text();
        switch (c->GetKind()) {
        case Kind::Static:
        case Kind::Group:
            if (widget->GetLabel().utf8_string() != text) widget->SetLabel(wxs(text));
            break;
        case Kind::Button:
            if (widget->GetLabel().utf8_string() != text) widget->SetLabel(wxs(text));
            break;
        case Kind::CheckBox:
            if (auto* t = dynamic_cast<wxToggleButton*>(widget)) {
                t->SetValue(c->Check() == 1);
            } else if (auto* b = dynamic_cast<wxCheckBox*>(widget)) {
                b->Set3StateValue(c->Check() == 2   ? wxCHK_UNDETERMINED
                                  : c->Check() == 1 ? wxCHK_CHECKED
                                                    : wxCHK_UNCHECKED);
            }
            if (widget->GetLabel().utf8_string() != text) widget->SetLabel(wxs(text));
            break;
        case Kind::Radio:
            if (c->Check() == 1) {
                static_cast<wxRadioButton*>(widget)->SetValue(true);
            } else if (static_cast<wxRadioButton*>(widget)->GetValue()) {
                if (wxRadioButton* none = w.radioNone[c.get()]) none->SetValue(true);
            }
            if (widget->GetLabel().utf8_string() != text) widget->SetLabel(wxs(text));
            break;
        case Kind::Edit: {
            auto* e = static_cast<wxTextCtrl*>(widget);
            if (e->GetValue().utf8_string() != text) e->ChangeValue(wxs(text));
            break;
        }
        case Kind::Trackbar: {
            auto* sl = static_cast<wxSlider*>(widget);
            sl->SetRange(c->Min(), std::max(c->Max(), c->Min() + 1));
            sl->SetValue(c->Pos());
            break;
        }
        case Kind::Progress: {
            auto* g = static_cast<wxGauge*>(widget);
            g->SetRange(std::max(1, c->Max() - c->Min()));
            g->SetValue(std::clamp(c->Pos() - c->Min(), 0, g->GetRange()));
            break;
        }
        case Kind::Custom:
            widget->Refresh();
            break;
        default:
            syncItems(widget, *c, &w.trees[c.get()]);
            break;
        }
        if (widget->IsEnabled() != c->Enabled()) widget->Enable(c->Enabled());
        if (widget->IsShown() != c->Visible()) widget->Show(c->Visible());
    }
    const bool tips = d.ToolTipsShown();
    for (const auto& [c, widget] : w.widgets)
        if (c->Id() != -1 && c->GetKind() != Kind::Tab)
            showTip(widget, tips ? d.ToolTipFor(c->Id()) : std::string());
    w.syncing = false;
}

int WxBackend::toolkitId(Window& w, int id) {
    auto at = std::find(w.menuIds.begin(), w.menuIds.end(), id);
    if (at == w.menuIds.end()) at = w.menuIds.insert(w.menuIds.end(), id);
    return kFirstMenuId + int(at - w.menuIds.begin());
}

void WxBackend::syncMenu(Window& w, Dialog& d) {
    if (!w.bar || w.menuVersion == d.MenuVersion()) return;
    w.menuVersion = d.MenuVersion();
    const auto now = dropDowns(d.Menu());
    const auto before = dropDowns(w.menuShown);
    for (size_t i = 0; i < now.size() && i < w.barMenus.size(); ++i) {
        wxMenu* menu = w.barMenus[i];
        if (i >= before.size() || !sameItems(now[i], before[i])) {
            while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
            for (const MenuSpec* m : now[i]) {
                if (m->id == 0)
                    menu->AppendSeparator();
                else
                    menu->Append(toolkitId(w, m->id), wxs(m->text), wxs(m->help),
                                 checkable(*m) ? wxITEM_CHECK : wxITEM_NORMAL);
            }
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
        for (const wxMenuItem* item : w.bar->GetMenu(pos)->GetMenuItems()) {
            if (item->IsSeparator()) {
                out.push_back(MenuSpec{0, "", 1});
                continue;
            }
            const int index = item->GetId() - kFirstMenuId;
            unsigned style = item->IsEnabled() ? 0u : unsigned(Disabled);
            if (item->IsCheckable() && item->IsChecked()) style |= Checked;
            out.push_back(
                MenuSpec{index >= 0 && index < int(w.menuIds.size()) ? w.menuIds[index] : -1,
                         item->GetItemLabel().utf8_string(), 1, style});
        }
    }
    return true;
}

void WxBackend::pump(int maxWaitMs) {
    wxEventLoopBase* evl = wxEventLoopBase::GetActive();
    if (evl) {
        if (maxWaitMs > 0 && !evl->Pending()) evl->DispatchTimeout(unsigned(maxWaitMs));
        for (int i = 0; i < 1000 && evl->Pending(); ++i) evl->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

void WxBackend::RunModal(Dialog& d) {
    std::unique_ptr<wxWindowDisabler> disabler;
    auto it = windows_.find(&d);
    if (it != windows_.end() && d.Parent())
        disabler = std::make_unique<wxWindowDisabler>(it->second->top);
    wxGUIEventLoop evl;
    wxEventLoopActivator activate(&evl);
    while (!d.Ended() && d.IsOpen()) {
        const int wait = int(std::clamp<int64_t>(loop_ ? loop_->MsToNextTimer() : 10, 0, 10));
        pump(wait);
        if (loop_) loop_->RunDue();
    }
}

void WxBackend::Wake() {
    wxWakeUpIdle();
}

bool WxBackend::Shot(Dialog& d, const std::string& path) {
    auto it = windows_.find(&d);
    if (it == windows_.end()) return false;
    Window& w = *it->second;
    // The screen is read through X itself (the toolkit's screen context leaves the windows
    // undrawn after it). The window is drawn first: everything pending runs and it is painted
    // now; a picture of one flat colour is a window the server has not drawn yet (a busy
    // machine), so it is read again a few times.
    wxImage image;
    for (int attempt = 0; attempt < 5; ++attempt) {
        w.top->Raise();
        w.top->Refresh();
        w.top->Update();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) pump(20);
        const wxRect r = w.top->GetScreenRect();
        std::vector<uint8_t> rgb;
        if (r.width <= 0 || r.height <= 0 || !ReadScreen(r.x, r.y, r.width, r.height, rgb))
            return false;
        image.Create(r.width, r.height, false);
        std::copy(rgb.begin(), rgb.end(), image.GetData());
        if (!isFlat(image)) break;
    }
    return image.SaveFile(wxs(path), wxBITMAP_TYPE_PNG);
}

void WxBackend::Move(Dialog& d, int x, int y) {
    auto it = windows_.find(&d);
    if (it != windows_.end() && it->second->topLevel) it->second->top->Move(x, y);
}

void WxBackend::Resize(Dialog& d, int w, int h) {
    auto it = windows_.find(&d);
    if (it == windows_.end() || !it->second->topLevel) return;
    // The frame has no resize border, so the toolkit keeps it at what its panel asks for: the
    // panel gives up the width first, then the frame takes the new size.
    wxWindow* top = it->second->top;
    const wxSize border = top->GetSize() - top->GetClientSize();
    const wxSize client(std::max(1, w - border.x), std::max(1, h - border.y));
    it->second->panel->SetMinSize(client);
    it->second->panel->SetSize(client);
    top->SetMinSize(wxSize(w, h));
    top->SetMaxSize(wxSize(w, h));
    // A window the toolkit may not resize keeps the size its content asks for; with the size
    // hints above it still cannot be resized by the user.
    g_object_set(G_OBJECT(top->GetHandle()), "resizable", TRUE, nullptr);
    top->SetSize(w, h);
}

bool WxBackend::ScreenRect(Dialog& d, int& x, int& y, int& wi, int& h) {
    auto it = windows_.find(&d);
    if (it == windows_.end()) return false;
    const wxRect r = it->second->top->GetScreenRect();
    x = r.x;
    y = r.y;
    wi = r.width;
    h = r.height;
    return true;
}

bool WxBackend::WorkArea(int& x, int& y, int& w, int& h) {
    const wxRect r = wxDisplay(0u).GetClientArea();
    if (r.width <= 0 || r.height <= 0) return false;
    x = r.x;
    y = r.y;
    w = r.width;
    h = r.height;
    return true;
}

bool WxBackend::UnitSize(Dialog& d, double& bx, double& by) {
    auto it = windows_.find(&d);
    if (it == windows_.end()) return false;
    bx = it->second->bx;
    by = it->second->by;
    return true;
}

void WxBackend::WatchMoves(Dialog& d) {
    auto it = windows_.find(&d);
    if (it == windows_.end() || !it->second->topLevel) return;
    wxWindow* top = it->second->top;
    top->Bind(wxEVT_MOVE, [this, &d, top](wxMoveEvent& e) {
        e.Skip();
        // A frame being destroyed may still report; its dialog may be gone.
        auto at = windows_.find(&d);
        if (at == windows_.end() || at->second->top != top) return;
        const wxPoint p = top->GetPosition();
        d.UserMoved(p.x, p.y);
    });
}

unsigned long WxBackend::FindTopWindow(const std::string& title) {
    return vkui::FindTopWindow(title);
}

bool WxBackend::MoveTopWindow(unsigned long window, int x, int y) {
    return PlaceTopWindow(window, x, y, 0);
}

namespace {

// " needs W H": the room the toolkit wants for a label's or button's text (and mark).
std::string needs(const Control& c, wxWindow* widget) {
    const Kind k = c.GetKind();
    if (k != Kind::Static && k != Kind::Radio && k != Kind::CheckBox && k != Kind::Button)
        return "";
    const wxSize best = widget->GetBestSize();
    return " needs " + std::to_string(best.x) + " " + std::to_string(best.y);
}

} // namespace

bool WxBackend::Shown(Dialog& d, int id, std::string& text) {
    auto it = windows_.find(&d);
    const Control* c = d.Item(id);
    if (it == windows_.end() || !c) return false;
    auto wi = it->second->widgets.find(c);
    if (wi == it->second->widgets.end()) return false;
    wxWindow* widget = wi->second;
    std::string head = "shown " + std::to_string(id) + " " + KindName(c->GetKind());
    std::string rows;
    auto row = [&](int index, wxRect r, wxWindow* of) {
        const wxPoint at = of->ClientToScreen(r.GetPosition());
        rows += std::to_string(id) + "." + std::to_string(index) + " " + std::to_string(at.x) +
                " " + std::to_string(at.y) + " " + std::to_string(r.width) + " " +
                std::to_string(r.height) + "\n";
    };
    int sel = -1;
    if (auto* tr = dynamic_cast<wxTreeCtrl*>(widget)) {
        const wxTreeItemId chosen = tr->GetSelection();
        for (const auto& [index, item] : it->second->trees[c].ids) {
            if (chosen.IsOk() && item == chosen) sel = index;
            wxRect r;
            if (tr->GetBoundingRect(item, r, true)) row(index, r, tr);
        }
    } else if (auto* nb = dynamic_cast<wxNotebook*>(widget)) {
        sel = nb->GetSelection();
        // Where each tab lies: what the notebook says is under each point of its top band.
        std::map<int, wxRect> tabs;
        const wxSize size = nb->GetSize();
        for (int y = 0; y < std::min(size.y, 80); y += 2)
            for (int x = 0; x < size.x; x += 2) {
                const int tab = nb->HitTest(wxPoint(x, y));
                if (tab < 0) continue;
                auto [at, fresh] = tabs.emplace(tab, wxRect(x, y, 1, 1));
                if (!fresh) at->second.Union(wxRect(x, y, 1, 1));
            }
        const wxPoint origin = nb->GetScreenPosition();
        for (const auto& [index, r] : tabs)
            rows += std::to_string(id) + "." + std::to_string(index) + " " +
                    std::to_string(origin.x + r.x) + " " + std::to_string(origin.y + r.y) + " " +
                    std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
    } else if (auto* items = dynamic_cast<wxItemContainer*>(widget)) {
        sel = items->GetSelection();
    }
    const wxRect r = widget->GetScreenRect();
    text = head + " sel=" + std::to_string(sel) + " at " + std::to_string(r.x) + " " +
           std::to_string(r.y) + " " + std::to_string(r.width) + " " + std::to_string(r.height) +
           (widget->IsShownOnScreen() ? "" : " hidden") + needs(*c, widget) + " tip=\"" +
           widget->GetToolTipText().utf8_string() + "\"\n" + rows;
    return true;
}

bool WxBackend::ShownControl(Dialog& d, int id, std::string& text) {
    auto it = windows_.find(&d);
    const Control* c = d.Item(id);
    if (it == windows_.end()) return false;
    if (DescribeBars(d, it->second->bars, id, text)) return true;
    if (!c) return false;
    auto wi = it->second->widgets.find(c);
    return wi != it->second->widgets.end() && DescribeShown(wi->second, text);
}

} // namespace vkui

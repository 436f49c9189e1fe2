/*
 * Shows dialogs of the program's model as wxWidgets windows on GTK and reports back what the
 * toolkit really displays. Open builds a window and its widgets and enters it in windows_, the map
 * that nearly all other methods look a dialog up in, doing nothing or returning false when it is
 * absent. Sync then copies the model into the widgets, using version counters to skip what has not
 * changed. RunModal turns the event loop through pump and runs due timers. Start must succeed
 * before a window is opened, and Close removes the map entry, which makes late callbacks harmless.
 */
#include "WxBackend.h"

#include "WxControls.h"
#include "WxCustomPanel.h"
#include "WxLayout.h"
#include "WxWindow.h"

#include "WxCompact.h"
#include "WxListBox.h"
#include "WxListView.h"
#include "WxShown.h"
#include "WxTree.h"
#include "X11Windows.h"

#include "UiLoop.h"

#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>
#include <wx/tooltip.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>
#include <wx/wx.h>

#include <glib-object.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace vkui {

namespace {

// The keyboard focus lies on the widget or inside it (a composite widget's entry), as the
// toolkit's window holds it.
bool hasFocus(wxWindow* widget) {
    // Asks GTK for the focus widget of the enclosing window rather than asking wxWidgets for the
    // global focus, so the answer holds even while that window is not the active one.
    GtkWidget* own = widget->GetHandle();
    GtkWidget* top = own ? gtk_widget_get_toplevel(own) : nullptr;
    GtkWidget* focus = top && GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    return focus && (focus == own || gtk_widget_is_ancestor(focus, own));
}

// Position of a slider or up-down, the focus and a disabled widget, as the toolkit has them.
std::string shownState(wxWindow* widget) {
    std::string out;
    if (auto* sl = dynamic_cast<wxSlider*>(widget))
        out += " pos=" + std::to_string(sl->GetValue());
    else if (auto* sb = dynamic_cast<wxSpinButton*>(widget))
        out += " pos=" + std::to_string(sb->GetValue());
    if (hasFocus(widget)) out += " focus=1";
    if (!widget->IsEnabled()) out += " disabled";
    return out;
}

// Compares each byte with the same colour channel of the first pixel: byte 7 is the green of the
// third pixel, and 7 % 3 = 1 is the green of the first. An image of a single pixel counts as flat.
bool isFlat(const wxImage& image) {
    const unsigned char* p = image.GetData();
    const size_t bytes = size_t(image.GetWidth()) * size_t(image.GetHeight()) * 3;
    for (size_t i = 3; i < bytes; ++i)
        if (p[i] != p[i % 3]) return false;
    return true;
}

// Failed toolkit checks are reported, never shown in a window that nobody may answer.
void reportAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    std::fprintf(stderr, "wx: %s:%d %s: %s %s\n", file.utf8_string().c_str(), line,
                 func.utf8_string().c_str(), cond.utf8_string().c_str(), msg.utf8_string().c_str());
}

} // namespace

WxBackend::WxBackend() = default;

// From the toolkit's main loop, not the toolkit's queue of pending events: that one waits while
// a pop-up (a combo box's list, a menu) is open.
struct WxBackend::Later {
    WxBackend* backend;
    // Used as a key into windows_ and not dereferenced by runLater, since the dialog may be gone
    // by the time the callback runs.
    Dialog* dialog;
    // Tells one opening of a dialog from the next. Work queued under serial 4 is dropped if the
    // dialog was closed and opened again as 5, even though its address is the same.
    unsigned serial;
    std::function<void()> fn;
    // GLib's id for the idle source, known only once g_idle_add_full has returned; it is the entry
    // in laters_.
    unsigned source = 0;
};

// The id leaves laters_ before fn runs, because a source that is finishing must not be removed a
// second time by the destructor. Returning G_SOURCE_REMOVE makes GLib call the destroy notifier,
// which deletes the Later; it therefore stays valid throughout fn.
int WxBackend::runLater(void* data) {
    auto* l = static_cast<Later*>(data);
    l->backend->laters_.erase(l->source);
    const auto it = l->backend->windows_.find(l->dialog);
    if (it != l->backend->windows_.end() && it->second->serial == l->serial) l->fn();
    return G_SOURCE_REMOVE;
}

// GLib owns the Later from here on: its destroy notifier deletes it both after a normal run and
// when the source is removed early. The work runs at idle priority, after events that are already
// waiting, and not at all if the window has closed by then.
void WxBackend::later(const Window& w, std::function<void()> fn) {
    auto* l = new Later{this, w.dialog, w.serial, std::move(fn)};
    l->source = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer data) { return gboolean(runLater(data)); }, l,
        [](gpointer data) { delete static_cast<Later*>(data); });
    laters_.insert(l->source);
}

// Has to run while the widgets still exist, as disconnecting needs a live GObject instance. That
// is why callers do it before Destroy.
void WxBackend::cutSignals(Window& w) {
    for (auto& [instance, handler] : w.signals) g_signal_handler_disconnect(instance, handler);
    w.signals.clear();
}

// Order matters here. Idle sources go first because they hold a pointer to this backend, then the
// signal handlers, then the frames, which take their child windows with them. Destroying a frame
// only queues it, so one round of idle processing deletes it for real before wxEntryCleanup takes
// the toolkit down.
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
    // Static, so that the argument vector handed to the toolkit outlives this call.
    static std::string name;
    name = programName;
    static char* argv[] = {name.data(), nullptr};
    int argc = 1;
    wxSetAssertHandler(reportAssert);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    started_ = true;
    wxTheApp->SetAppName(wxs(programName));
    // Shot saves its picture as PNG, and SaveFile fails for a format without a registered handler.
    wxImage::AddHandler(new wxPNGHandler);
    return true;
}

void WxBackend::SetFirstPosition(int x, int y) {
    // Open uses this position once at most, for the first top-level window, and only if that
    // dialog brings no placement of its own.
    hasFirst_ = true;
    firstX_ = x;
    firstY_ = y;
}

void WxBackend::Open(Dialog& d) {
    auto win = std::make_unique<Window>();
    // The Window lives on the heap, so this reference, which the callbacks below also capture,
    // stays valid when the unique_ptr moves into windows_.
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
    if (d.IsMdiChild() && !parentWin) return; // its frame is not shown
    if (d.IsChild() && !d.IsMdiChild() && !parentWin) {
        // A page made while its window initialises: placed when that window is.
        pending_.push_back(&d);
        return;
    }
    if (d.IsMdiChild()) {
        makeDocument(d, w, *parentWin);
    } else if (d.IsChild()) {
        w.topLevel = false;
        // A page starts with its parent's dialog units, so both lay out on the same grid. A
        // template measured in pixels replaces them further down.
        w.bx = parentWin->bx;
        w.by = parentWin->by;
        w.panel = new wxPanel(parentWin->panel, wxID_ANY, parentWin->pt(d.ChildX(), d.ChildY()),
                              wxDefaultSize);
        w.top = w.panel;
    } else {
        makeFrame(d, w);
    }
    w.panel->SetFont(font);
    if (!t.pixels) {
        // Dialog base units of the template's font: average character width and height.
        wxClientDC dc(w.panel);
        dc.SetFont(font);
        wxCoord cx = 0, cy = 0;
        dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &cx, &cy);
        if (w.topLevel) {
            // Pixels per horizontal dialog unit, a quarter of the average character width. The
            // string has 52 letters, so the integer steps halve with rounding: cx = 370 gives 370
            // / 26 = 14, (14 + 1) / 2 = 7, and 7 / 4.0 = 1.75. Vertically a unit is an eighth of
            // the text height, so cy = 16 gives 2.0.
            w.bx = ((cx / 26 + 1) / 2) / 4.0;
            w.by = cy / 8.0;
        }
    } else {
        w.bx = w.by = 1.0;
    }
    const wxSize client = w.sz(t.w, t.h);
    // The template describes the client area, so a frame is sized by that and its decorations come
    // on top.
    if (w.topLevel)
        static_cast<wxFrame*>(w.top)->SetClientSize(client);
    else
        w.panel->SetSize(client);

    bindSysMenu(d, w);

    // Group boxes first, so that what they frame lies above them.
    std::vector<const Control*> order;
    for (const auto& c : d.Controls())
        if (c->GetKind() == Kind::Group) order.push_back(c.get());
    for (const auto& c : d.Controls())
        if (c->GetKind() != Kind::Group) order.push_back(c.get());

    MakeContext make{d, w, [this, &w](std::function<void()> fn) { later(w, std::move(fn)); }};
    for (const Control* c : order) {
        const ControlSpec& s = c->Spec();
        wxPoint pos = w.pt(s.x, s.y);
        wxSize size = w.sz(s.w, s.h);
        // A Fill control ignores its template rectangle and covers the whole client area.
        if (s.style & Fill) {
            pos = wxPoint(0, 0);
            size = client;
        }
        wxWindow* widget = MakeWidget(make, *c, pos, size);
        // A control without a widget stays out of w.widgets, and the later lookups in Sync and
        // Shown pass over it.
        if (!widget) continue;
        w.widgets[c] = widget;
        BindTip(d, *c, widget);
        // A frame on its way out may still pass the focus around; its dialog may be gone.
        if (c->Id() != -1)
            widget->Bind(wxEVT_SET_FOCUS,
                         [this, &d, serial = w.serial, id = c->Id()](wxFocusEvent& e) {
                             // Lets the toolkit's own focus handling continue whatever the lookup
                             // below finds.
                             e.Skip();
                             const auto at = windows_.find(&d);
                             if (at != windows_.end() && at->second->serial == serial)
                                 d.UserFocused(id);
                         });
    }
    PlaceBarControls(d, w.bars, [&w, &d](int id) -> wxWindow* {
        const Control* c = d.Item(id);
        auto at = c ? w.widgets.find(c) : w.widgets.end();
        if (at == w.widgets.end()) return nullptr;
        at->second->SetInitialSize(w.sz(c->Spec().w, c->Spec().h)); // the template's size
        return at->second;
    });
    Window* raw = win.get();
    // Until this entry exists the focus handlers bound above find no window, so focus changes
    // during construction do not reach the dialog as user actions. Sync needs the entry too and
    // would return at once without it.
    windows_[&d] = std::move(win);
    raw->versions.clear();
    raw->windowVersion = d.WindowVersion() - 1; // shown at once, also when never changed
    Sync(d);
    if (raw->topLevel) {
        wxFrame* frame = static_cast<wxFrame*>(raw->top);
        int px = 0, py = 0;
        // The dialog's own placement wins, then the position from SetFirstPosition for the first
        // window. Later windows are centred on their parent, or on the screen if they have none. A
        // first window with neither is left where the window manager puts it, and it still uses up
        // the first turn.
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
    // Collected before any is opened, because Open may itself change pending_ and would invalidate
    // an iterator into it.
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
    // A page still waiting for its parent has no window yet; dropping it here keeps a later Open
    // of that parent from using it.
    pending_.erase(std::remove(pending_.begin(), pending_.end(), &d), pending_.end());
    auto it = windows_.find(&d);
    if (it == windows_.end()) return;
    cancelPopupOf(d);
    Window& w = *it->second;
    cutSignals(w);
    if (w.topLevel) {
        // Destroying a top-level window is put off until idle time, so it is hidden first to
        // vanish at once.
        w.top->Hide();
        w.top->Destroy();
    } else if (w.mdiChild) {
        // The notebook shows another page when this one goes; the model chooses which.
        activating_ = true;
        w.top->Destroy();
        activating_ = false;
    } else {
        w.panel->Destroy();
    }
    windows_.erase(it);
    // Children of a closed window went with it.
    for (auto c = windows_.begin(); c != windows_.end();) {
        // Only the map entries need removing, the widgets were destroyed along with their parent.
        // Parent() is read from each remaining page or document, so those dialogs must still be
        // alive when their parent closes.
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
        // Refilling a list drops its selection and scroll position, so it happens only when the
        // count or one of the texts differs.
        bool same = int(items->GetCount()) == c.Count();
        for (int i = 0; same && i < c.Count(); ++i)
            same = items->GetString(i).utf8_string() == c.Items()[i].text;
        if (!same) {
            items->Clear();
            wxArrayString a;
            for (const Item& it : c.Items()) a.Add(wxs(it.text));
            if (!a.empty()) items->Append(a);
        }
        // Tested before wxChoice because on GTK a wxComboBox is a wxChoice too. The selection is
        // set before the text, since selecting a row overwrites the entry field; a typed text that
        // matches no row then survives. ChangeValue is used because it sends no text event.
        if (auto* cb = dynamic_cast<wxComboBox*>(widget)) {
            if (c.Selection() >= 0 && cb->GetSelection() != c.Selection())
                cb->SetSelection(c.Selection());
            if (cb->GetValue().utf8_string() != c.Text()) cb->ChangeValue(wxs(c.Text()));
        } else if (auto* ch = dynamic_cast<wxChoice*>(widget)) {
            // A selection of -1 leaves the choice showing nothing.
            ch->SetSelection(c.Selection());
        }
        if (auto* lb = dynamic_cast<wxListBox*>(widget)) {
            if (c.Selection() >= 0)
                lb->SetSelection(c.Selection());
            else
                lb->DeselectAll();
            // the program's top row, as far as the choice stays in view
            ScrollListBox(lb, c.TopIndex(), c.Selection(), !same);
        }
        break;
    }
    case Kind::Tab:
        SyncTabs(static_cast<wxNotebook*>(widget), c);
        break;
    case Kind::Tree: {
        // Rebuilt only when its rows changed, so that the toolkit's items outlive a refresh
        // that changed nothing (the user may still be on one).
        auto* tr = static_cast<wxTreeCtrl*>(widget);
        // A fingerprint of all that requires a rebuild. An item under parent 0 with text "Src",
        // images 2 and 3 and children becomes (0, "Src", separator, "2,3,1"). The separator
        // character keeps digits at the end of a text apart from the image number.
        std::vector<std::pair<int, std::string>> rows;
        for (const Item& it : c.Items())
            rows.emplace_back(it.parent, it.text + '\x1f' + std::to_string(it.image) + ',' +
                                             std::to_string(it.selectedImage) + ',' +
                                             std::to_string(int(it.hasChildren)));
        // A tree without a valid root is always built, even if the rows compare equal, as they do
        // for an empty list on the first pass.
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
    // Stays set while widgets are written and is cleared on the last line. Do not add a return in
    // between, or the window would remain marked as syncing.
    w.syncing = true;
    if ((w.topLevel || w.mdiChild) && w.caption != d.Caption()) {
        w.caption = d.Caption();
        static_cast<wxFrame*>(w.top)->SetTitle(wxs(w.caption));
    }
    // Documents are left out: their notebook decides which page is visible.
    if (w.visible != d.Visible() && !w.mdiChild) {
        w.visible = d.Visible();
        w.top->Show(w.visible);
    }
    syncMenu(w, d);
    SyncBars(d, w.bars);
    for (const auto& c : d.Controls()) {
        auto wi = w.widgets.find(c.get());
        if (wi == w.widgets.end()) continue;
        // A control not met before starts at 0 here. Several changes between two calls cost one
        // update: with 3 seen and the model at 5, the widget is written once with the latest
        // state.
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
            // A check box may have been built as a toggle button, which has two states, so the
            // undetermined value 2 shows there as not pressed.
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
            // A radio button cannot simply be switched off, as its group keeps one button on. To
            // show none chosen, the group's stand-by button from radioNone is switched on instead;
            // if there is none, the widget stays as it is.
            if (c->Check() == 1) {
                static_cast<wxRadioButton*>(widget)->SetValue(true);
            } else if (static_cast<wxRadioButton*>(widget)->GetValue()) {
                if (wxRadioButton* none = w.radioNone[c.get()]) none->SetValue(true);
            }
            if (widget->GetLabel().utf8_string() != text) widget->SetLabel(wxs(text));
            break;
        case Kind::Edit: {
            auto* e = static_cast<wxTextCtrl*>(widget);
            // Writing back an equal text would move the caret while the user is typing.
            // ChangeValue sends no text event, so the model's own change does not return as user
            // input.
            if (e->GetValue().utf8_string() != text) e->ChangeValue(wxs(text));
            break;
        }
        case Kind::Trackbar: {
            auto* sl = static_cast<wxSlider*>(widget);
            // The range is kept at least one step wide: a minimum and maximum of 5 become 5 to 6.
            // It is set before the position, which would otherwise be judged against the old
            // limits.
            sl->SetRange(c->Min(), std::max(c->Max(), c->Min() + 1));
            sl->SetValue(c->Pos());
            break;
        }
        case Kind::UpDown: {
            auto* sb = static_cast<wxSpinButton*>(widget);
            sb->SetRange(c->Min(), std::max(c->Max(), c->Min() + 1));
            if (sb->GetValue() != c->Pos()) sb->SetValue(c->Pos());
            break;
        }
        case Kind::Progress: {
            auto* g = static_cast<wxGauge*>(widget);
            // A gauge counts from 0, so the model's range is shifted: Min 100, Max 300 and Pos 150
            // give a range of 200 and a value of 50. Positions outside the limits are clamped to
            // the ends, and an empty range becomes 1.
            g->SetRange(std::max(1, c->Max() - c->Min()));
            g->SetValue(std::clamp(c->Pos() - c->Min(), 0, g->GetRange()));
            break;
        }
        case Kind::Custom:
            // Nothing is copied to a custom panel; a new version just makes it repaint.
            widget->Refresh();
            break;
        default:
            syncItems(widget, *c, &w.trees[c.get()]);
            break;
        }
        if (widget->IsEnabled() != c->Enabled()) widget->Enable(c->Enabled());
        if (widget->IsShown() != c->Visible()) widget->Show(c->Visible());
    }
    // Tips are set for widgets whether or not their version moved. With tips switched off, an
    // empty text is passed instead.
    const bool tips = d.ToolTipsShown();
    for (const auto& [c, widget] : w.widgets)
        if (c->Id() != -1 && c->GetKind() != Kind::Tab)
            ShowTip(widget, tips ? d.ToolTipFor(c->Id()) : std::string());
    if (w.windowVersion != d.WindowVersion()) {
        w.windowVersion = d.WindowVersion();
        syncWindowState(d, w);
    }
    // Comes after the loop above, so a control that was shown or enabled in this same call can
    // take the focus. The version is marked as seen even if the control cannot take it, and the
    // request is not repeated later.
    if (w.focusVersion != d.FocusVersion()) {
        w.focusVersion = d.FocusVersion();
        const Control* c = d.Item(d.Focus());
        auto wi = c ? w.widgets.find(c) : w.widgets.end();
        if (wi != w.widgets.end() && wi->second->IsShown() && wi->second->IsEnabled())
            wi->second->SetFocus();
    }
    w.syncing = false;
}

void WxBackend::syncWindowState(Dialog& d, Window& w) {
    if (!w.topLevel) return;
    auto* frame = static_cast<wxFrame*>(w.top);
    const Picture& icon = d.Icon();
    if (icon.width > 0) {
        wxImage image(icon.width, icon.height, false);
        // Copies all of rgb, so the picture must hold no more than width * height * 3 bytes.
        std::copy(icon.rgb.begin(), icon.rgb.end(), image.GetData());
        // Pure magenta marks the transparent pixels of the icon.
        image.SetMaskColour(255, 0, 255);
        wxIcon shown;
        shown.CopyFromBitmap(wxBitmap(image));
        frame->SetIcon(shown);
    } else {
        // An empty bundle removes an icon that was set earlier.
        frame->SetIcons(wxIconBundle());
    }
    const long style = frame->GetWindowStyleFlag();
    // Changes just the stay-on-top bit and keeps the other style flags. The style is written only
    // if that bit really changed.
    const long stacked = d.Topmost() ? style | wxSTAY_ON_TOP : style & ~long(wxSTAY_ON_TOP);
    if (stacked != style) frame->SetWindowStyleFlag(stacked);
    if (frame->IsThisEnabled() != d.IsWindowEnabled()) frame->Enable(d.IsWindowEnabled());
}

// Waits up to maxWaitMs for an event, but only if none is pending, then handles what has queued
// up. The limit of 1000 events returns control to the caller even if events keep arriving, so its
// timers and end conditions still get their turn. Idle processing at the end also carries out
// deferred deletions.
void WxBackend::pump(int maxWaitMs) {
    wxEventLoopBase* evl = wxEventLoopBase::GetActive();
    if (evl) {
        if (maxWaitMs > 0 && !evl->Pending()) evl->DispatchTimeout(unsigned(maxWaitMs));
        for (int i = 0; i < 1000 && evl->Pending(); ++i) evl->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// Serves both as main loop and as modal loop: other windows are disabled only if the dialog has a
// parent and an open window. The dialog object must outlive the loop, which reads its state on
// every turn.
void WxBackend::RunModal(Dialog& d) {
    std::unique_ptr<wxWindowDisabler> disabler;
    auto it = windows_.find(&d);
    if (it != windows_.end() && d.Parent())
        disabler = std::make_unique<wxWindowDisabler>(it->second->top);
    wxGUIEventLoop evl;
    wxEventLoopActivator activate(&evl);
    while (!d.Ended() && d.IsOpen()) {
        // Never longer than 10 ms, so an end of the dialog that comes without an event is noticed
        // soon. A timer due in 250 ms gives a wait of 10, an overdue one 0.
        const int wait = int(std::clamp<int64_t>(loop_ ? loop_->MsToNextTimer() : 10, 0, 10));
        pump(wait);
        if (loop_) loop_->RunDue();
    }
}

int WxBackend::ChooseFile(Dialog* owner, FileDialogSpec& spec) {
    // Without an owner, or with one that has no window, the chooser runs with no parent window.
    auto it = owner ? windows_.find(owner) : windows_.end();
    return chooser_.Run(it == windows_.end() ? nullptr : it->second->top, spec, loop_);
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
    // Each attempt turns the event loop for about 300 ms, so a window that stays flat takes some
    // 1.5 seconds. After the fifth attempt the picture is saved as it is, since a window may
    // really have one colour.
    for (int attempt = 0; attempt < 5; ++attempt) {
        w.top->Raise();
        w.top->Refresh();
        w.top->Update();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) pump(20);
        // Read after pumping, because the window may have moved or changed size meanwhile.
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
    // The requested size includes the decorations, so they are measured and taken off for the
    // panel. A window of 410 x 330 with a client area of 400 x 300 has a border of 10 x 30; asking
    // for 500 x 400 gives a panel of 490 x 370.
    const wxSize border = top->GetSize() - top->GetClientSize();
    const wxSize client(std::max(1, w - border.x), std::max(1, h - border.y));
    it->second->panel->SetMinSize(client);
    it->second->panel->SetSize(client);
    // Equal minimum and maximum sizes pin the window to the requested size.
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

// Gives pixels per dialog unit as worked out by Open; both are 1.0 for a template measured in
// pixels.
bool WxBackend::UnitSize(Dialog& d, double& bx, double& by) {
    auto it = windows_.find(&d);
    if (it == windows_.end()) return false;
    bx = it->second->bx;
    by = it->second->by;
    return true;
}

// Needs an open window and should be called once per opening: each call binds another handler, and
// UserMoved would then be called more than once for one move.
void WxBackend::WatchMoves(Dialog& d) {
    auto it = windows_.find(&d);
    if (it == windows_.end() || !it->second->topLevel) return;
    wxWindow* top = it->second->top;
    top->Bind(wxEVT_MOVE, [this, &d, top](wxMoveEvent& e) {
        e.Skip();
        // A frame being destroyed may still report; its dialog may be gone.
        auto at = windows_.find(&d);
        // Comparing the frame as well catches a dialog that was closed and opened again: the old
        // frame's last events must not be taken for moves of the new one.
        if (at == windows_.end() || at->second->top != top) return;
        const wxPoint p = top->GetPosition();
        d.UserMoved(p.x, p.y);
    });
}

unsigned long WxBackend::FindTopWindow(const std::string& title) {
    // The qualification is needed. The plain name would find this member first and call it without
    // end.
    return vkui::FindTopWindow(title);
}

bool WxBackend::MoveTopWindow(unsigned long window, int x, int y) {
    return PlaceTopWindow(window, x, y, 0);
}

namespace {

// " needs W H": the room the toolkit wants for a label's or button's text (and mark).
std::string needs(const Control& c, wxWindow* widget) {
    wxSize best;
    // A group box gets no such entry, nor does a control for which TextNeeds returns false.
    if (c.GetKind() == Kind::Group || !TextNeeds(c, widget, best)) return "";
    return " needs " + std::to_string(best.x) + " " + std::to_string(best.y);
}

} // namespace

// Describes the widget from the toolkit's side, not from the model, so that the two can be
// compared. Id 0 on a top-level window means the window itself. Any other id gives one line for
// the control, followed by one line per visible tree row or tab, as "id.index x y width height" in
// screen coordinates.
bool WxBackend::Shown(Dialog& d, int id, std::string& text) {
    auto it = windows_.find(&d);
    if (it != windows_.end() && id == 0 && it->second->topLevel) {
        // The window itself, as the toolkit's frame has it.
        auto* frame = static_cast<wxFrame*>(it->second->top);
        const wxRect r = frame->GetScreenRect();
        const wxIconBundle& icons = frame->GetIcons();
        const wxIcon icon = icons.IsEmpty() ? wxNullIcon : icons.GetIconByIndex(0);
        text =
            "shown window enabled=" + std::to_string(int(frame->IsEnabled())) +
            " topmost=" + std::to_string(int((frame->GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0)) +
            " icon=" +
            (icon.IsOk() ? std::to_string(icon.GetWidth()) + "x" + std::to_string(icon.GetHeight())
                         : std::string("none")) +
            " at " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
            std::to_string(r.width) + " " + std::to_string(r.height) +
            (frame->IsShown() ? "" : " hidden") + "\n";
        return true;
    }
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
            // Reports the model's row index rather than the toolkit's item handle; -1 stays if
            // nothing is chosen.
            if (chosen.IsOk() && item == chosen) sel = index;
            wxRect r;
            // Rows that are scrolled out or folded away have no rectangle and are left out. The
            // rectangle covers the item's text, not the full line.
            if (tr->GetBoundingRect(item, r, true)) row(index, r, tr);
        }
    } else if (auto* nb = dynamic_cast<wxNotebook*>(widget)) {
        sel = nb->GetSelection();
        // Where each tab lies: what the notebook says is under each point of its top band.
        std::map<int, wxRect> tabs;
        const wxSize size = nb->GetSize();
        // Probes every second pixel in the top 80 rows and joins the hits for each tab. Hits from
        // x 4 to 60 and y 2 to 26 give a rectangle of 57 x 25, which can fall a pixel short of the
        // real edge.
        for (int y = 0; y < std::min(size.y, 80); y += 2)
            for (int x = 0; x < size.x; x += 2) {
                const int tab = nb->HitTest(wxPoint(x, y));
                if (tab < 0) continue;
                auto [at, fresh] = tabs.emplace(tab, wxRect(x, y, 1, 1));
                if (!fresh) at->second.Union(wxRect(x, y, 1, 1));
            }
        // The probed points are relative to the notebook, so its screen origin is added to each
        // rectangle.
        const wxPoint origin = nb->GetScreenPosition();
        for (const auto& [index, r] : tabs)
            rows += std::to_string(id) + "." + std::to_string(index) + " " +
                    std::to_string(origin.x + r.x) + " " + std::to_string(origin.y + r.y) + " " +
                    std::to_string(r.width) + " " + std::to_string(r.height) +
                    (TabHighlighted(nb, index) ? " highlighted" : "") + "\n";
    } else if (auto* items = dynamic_cast<wxItemContainer*>(widget)) {
        sel = items->GetSelection();
    }
    const wxRect r = widget->GetScreenRect();
    text = head + " sel=" + std::to_string(sel) + " at " + std::to_string(r.x) + " " +
           std::to_string(r.y) + " " + std::to_string(r.width) + " " + std::to_string(r.height) +
           (widget->IsShownOnScreen() ? "" : " hidden") + needs(*c, widget) + " tip=\"" +
           widget->GetToolTipText().utf8_string() + "\"" + shownState(widget) + "\n" + rows;
    return true;
}

bool WxBackend::ShownLayout(Dialog& d, std::string& faults) {
    auto it = windows_.find(&d);
    if (it == windows_.end()) return false;
    // The window, then its pages and documents; hidden ones show no controls.
    std::vector<const Window*> pages;
    // Takes direct children only, pages but not documents. They are passed along with the window's
    // own check, and then each child, documents and owned windows included, is checked by itself.
    for (const auto& [dialog, w] : windows_)
        if (dialog->Parent() == &d && !w->topLevel && !w->mdiChild) pages.push_back(w.get());
    faults = LayoutFaults(*it->second, pages);
    for (const auto& [dialog, w] : windows_)
        if (dialog->Parent() == &d) faults += LayoutFaults(*w, {});
    return true;
}

bool WxBackend::ShownControl(Dialog& d, int id, std::string& text) {
    auto it = windows_.find(&d);
    const Control* c = d.Item(id);
    if (it == windows_.end()) return false;
    // Bars are asked before the missing control is rejected, since an id may belong to a bar entry
    // without being a control of the dialog.
    if (DescribeBars(d, it->second->bars, id, text)) return true;
    if (!c) return false;
    auto wi = it->second->widgets.find(c);
    return wi != it->second->widgets.end() && DescribeShown(wi->second, text);
}

} // namespace vkui

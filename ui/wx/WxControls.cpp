#include "WxControls.h"

#include "WxCompact.h"
#include "WxCustomPanel.h"
#include "WxListBox.h"
#include "WxListView.h"
#include "WxTree.h"

#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>
#include <wx/tooltip.h>
#include <wx/valtext.h>

#include <glib-object.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace vkui {

namespace {

// A radio button that starts a group of the model: marked so, or after a control that is not a
// radio button.
bool startsGroup(const Dialog& d, const Control* c) {
    if (c->StyleBits() & GroupStart) return true;
    const auto& controls = d.Controls();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].get() == c) return i == 0 || controls[i - 1]->GetKind() != Kind::Radio;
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

wxWindow* makeStatic(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    const unsigned st = c.Spec().style;
    long style = wxST_NO_AUTORESIZE;
    if (st & AlignRight) style |= wxALIGN_RIGHT;
    if (st & AlignCenter) style |= wxALIGN_CENTRE_HORIZONTAL;
    if (st & Sunken) style |= wxBORDER_SUNKEN;
    return new wxStaticText(m.w.panel, wxID_ANY, wxs(c.Spec().text), pos, size, style);
}

wxWindow* makeButton(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    auto* b = new wxButton(m.w.panel, wxID_ANY, wxs(c.Spec().text), pos, size);
    if (c.Spec().style & DefaultButton) b->SetDefault();
    b->Bind(wxEVT_BUTTON, [dp = &m.d, id = c.Id()](wxCommandEvent&) { dp->UserClick(id); });
    return b;
}

wxWindow* makeCheckBox(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    const unsigned st = c.Spec().style;
    auto click = [dp = &m.d, wp = &m.w, id = c.Id()](wxCommandEvent&) {
        if (!wp->syncing) dp->UserClick(id);
    };
    if (st & PushLike) {
        auto* b = new wxToggleButton(m.w.panel, wxID_ANY, wxs(c.Spec().text), pos, size);
        b->Bind(wxEVT_TOGGLEBUTTON, click);
        return b;
    }
    const long style = (st & ThreeState) ? wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER : 0;
    auto* b = new wxCheckBox(m.w.panel, wxID_ANY, wxs(c.Spec().text), pos, size, style);
    b->Bind(wxEVT_CHECKBOX, click);
    return b;
}

wxWindow* makeRadio(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    // A toolkit group per model group, led by a hidden button that is checked when none of the
    // group is (a radio button cannot be unchecked otherwise).
    if (startsGroup(m.d, &c)) {
        m.groupNone = new wxRadioButton(m.w.panel, wxID_ANY, "", pos, wxDefaultSize, wxRB_GROUP);
        m.groupNone->Hide();
    }
    m.w.radioNone[&c] = m.groupNone;
    auto* b = new wxRadioButton(m.w.panel, wxID_ANY, wxs(c.Spec().text), pos, size, 0);
    b->Bind(wxEVT_RADIOBUTTON, [dp = &m.d, wp = &m.w, id = c.Id()](wxCommandEvent&) {
        if (!wp->syncing) dp->UserClick(id);
    });
    return b;
}

wxWindow* makeGroup(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    return new wxStaticBox(m.w.panel, wxID_ANY, wxs(c.Spec().text), pos, size);
}

wxWindow* makeEdit(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    const unsigned st = c.Spec().style;
    long style = 0;
    if (st & AlignCenter) style |= wxTE_CENTRE;
    if (st & AlignRight) style |= wxTE_RIGHT;
    if (st & ReadOnly) style |= wxTE_READONLY;
    auto* e = new wxTextCtrl(m.w.panel, wxID_ANY, wxs(c.Text()), pos, size, style);
    if (st & Digits) e->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    Dialog* dp = &m.d;
    const int id = c.Id();
    e->Bind(wxEVT_TEXT, [dp, wp = &m.w, id, e](wxCommandEvent&) {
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
    return e;
}

// A selection the user made, told to the model once the toolkit's handler has returned.
auto selectLater(MakeContext& m, const Control& c) {
    return [later = m.later, dp = &m.d, wp = &m.w, id = c.Id()](wxCommandEvent& e) {
        if (!wp->syncing) later([dp, id, i = e.GetSelection()] { dp->UserSelect(id, i); });
    };
}

wxWindow* makeCombo(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    Dialog* dp = &m.d;
    WxBackend::Window* wp = &m.w;
    const int id = c.Id();
    if (c.Spec().style & Editable) {
        auto* cb = new wxComboBox(m.w.panel, wxID_ANY, wxs(c.Text()), pos, wxSize(size.x, -1), 0,
                                  nullptr, wxCB_DROPDOWN);
        cb->Bind(wxEVT_COMBOBOX, selectLater(m, c));
        cb->Bind(wxEVT_TEXT, [dp, wp, id, cb](wxCommandEvent&) {
            if (wp->syncing) return;
            const std::string v = cb->GetValue().utf8_string();
            if (v != dp->ItemText(id)) dp->UserType(id, v);
        });
        return cb;
    }
    auto* ch = new wxChoice(m.w.panel, wxID_ANY, pos, wxSize(size.x, -1));
    ch->Bind(wxEVT_CHOICE, selectLater(m, c));
    if (G_IS_OBJECT(ch->GetHandle())) {
        auto* watch = new DropDownWatch{dp, id, &wp->syncing};
        const gulong handler =
            g_signal_connect_data(ch->GetHandle(), "notify::popup-shown", G_CALLBACK(popupShown),
                                  watch, freeWatch, GConnectFlags(0));
        wp->signals.emplace_back(ch->GetHandle(), handler);
    }
    return ch;
}

wxWindow* makeListBox(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    auto* lb = MakeListBox(m.w.panel, pos, size);
    lb->Bind(wxEVT_LISTBOX, selectLater(m, c));
    return lb;
}

wxWindow* makeTrackbar(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    // Upright, the toolkit's slider has its minimum at the top, as the trackbar has.
    const long style = (c.Spec().style & Vertical) ? wxSL_VERTICAL : wxSL_HORIZONTAL;
    auto* sl = new wxSlider(m.w.panel, wxID_ANY, c.Pos(), c.Min(), std::max(c.Max(), c.Min() + 1),
                            pos, size, style);
    sl->Bind(wxEVT_SLIDER, [dp = &m.d, wp = &m.w, id = c.Id(), sl](wxCommandEvent&) {
        if (!wp->syncing) dp->UserSelect(id, sl->GetValue());
    });
    return sl;
}

wxWindow* makeTab(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    auto* nb = new wxNotebook(m.w.panel, wxID_ANY, pos, size);
    CompactTabs(nb);
    Dialog* dp = &m.d;
    const int id = c.Id();
    // The toolkit also tells of pages it chose itself (the first one added): only a page other
    // than the model's is the user's choice.
    nb->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED,
             [later = m.later, dp, wp = &m.w, id, cp = &c](wxBookCtrlEvent& e) {
                 if (!wp->syncing && e.GetSelection() != cp->Selection())
                     later([dp, id, i = e.GetSelection()] { dp->UserSelect(id, i); });
             });
    // A right click on a tab tells which (-1 off the tabs); it does not choose it.
    nb->Bind(wxEVT_RIGHT_DOWN, [later = m.later, dp, id, nb](wxMouseEvent& e) {
        const int tab = nb->HitTest(e.GetPosition());
        later([dp, id, tab] { dp->UserRightClick(id, tab); });
    });
    return nb;
}

wxWindow* makeTree(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    auto* tr = new wxTreeCtrl(m.w.panel, wxID_ANY, pos, size,
                              wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE);
    const TreeShown* shown = &m.w.trees[&c];
    Dialog* dp = &m.d;
    const int id = c.Id();
    tr->Bind(wxEVT_TREE_SEL_CHANGED, [later = m.later, dp, wp = &m.w, id, shown](wxTreeEvent& e) {
        if (wp->syncing || !e.GetItem().IsOk()) return;
        for (const auto& [index, item] : shown->ids)
            if (item == e.GetItem()) {
                later([dp, id, i = index] { dp->UserSelect(id, i); });
                return;
            }
    });
    BindTreeExpand(tr, dp, id, &m.w.syncing);
    BindTreeRightClick(tr, dp, id, m.later);
    return tr;
}

wxWindow* makeListView(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    return MakeListView(m.w.panel, pos, size, &m.d, c.Id(), &m.w.syncing, m.later);
}

wxWindow* makeProgress(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    return new wxGauge(m.w.panel, wxID_ANY, std::max(1, c.Max() - c.Min()), pos, size);
}

wxWindow* makeCustom(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    return new CustomPanel(m.w.panel, pos, size, &m.d, c.Id());
}

wxWindow* makeUpDown(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    auto* sb = new wxSpinButton(m.w.panel, wxID_ANY, pos, size, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    sb->SetRange(c.Min(), std::max(c.Max(), c.Min() + 1));
    sb->SetValue(c.Pos());
    // The toolkit has moved its value by the time it tells; the model moves its own position
    // (or its buddy's number) by the same step, and the widget follows the model.
    auto step = [later = m.later, dp = &m.d, wp = &m.w, id = c.Id(), sb](wxSpinEvent& e) {
        if (wp->syncing) return;
        const int delta = e.GetPosition() - sb->GetValue();
        if (delta != 0) later([dp, id, delta] { dp->UserSpin(id, delta); });
    };
    sb->Bind(wxEVT_SPIN_UP, step);
    sb->Bind(wxEVT_SPIN_DOWN, step);
    return sb;
}

using Maker = wxWindow* (*)(MakeContext&, const Control&, wxPoint, wxSize);

// By kind, in the order of Kind.
constexpr Maker kMakers[] = {
    makeStatic, makeButton,   makeCheckBox, makeRadio,    makeGroup,
    makeEdit,   makeCombo,    makeListBox,  makeTrackbar, makeTab,
    makeTree,   makeListView, makeProgress, makeCustom,   makeUpDown,
};
static_assert(std::size(kMakers) == size_t(Kind::UpDown) + 1);

} // namespace

wxWindow* MakeWidget(MakeContext& m, const Control& c, wxPoint pos, wxSize size) {
    const size_t kind = size_t(c.GetKind());
    wxWindow* widget = kind < std::size(kMakers) ? kMakers[kind](m, c, pos, size) : nullptr;
    if (!widget) return nullptr;
    // A check box or radio button is never given less room than the toolkit needs for its mark
    // and label (one drawn as a button keeps its template's size, as buttons do). Combo boxes (a
    // template gives their list's height; the closed box is a row of 12 units) and sliders keep
    // to their rows without the theme's padding.
    const bool pushLike = c.GetKind() == Kind::CheckBox && (c.Spec().style & PushLike);
    if ((c.GetKind() == Kind::CheckBox && !pushLike) || c.GetKind() == Kind::Radio) {
        const wxSize best = widget->GetBestSize();
        widget->SetSize(std::max(size.x, best.x), std::max(size.y, best.y));
    } else if (c.GetKind() == Kind::Trackbar && (c.Spec().style & Vertical)) {
        widget->SetSize(std::max(size.x, widget->GetBestSize().x), size.y);
    } else if (c.GetKind() == Kind::Trackbar || c.GetKind() == Kind::Combo) {
        const int row = c.GetKind() == Kind::Combo ? m.w.sz(0, 12).y : size.y;
        widget->SetSize(size.x, FitToRow(widget, row));
    } else if (c.GetKind() == Kind::UpDown) {
        const wxSize best = widget->GetBestSize();
        widget->SetSize(std::max(size.x, best.x), std::max(size.y, best.y));
    }
    return widget;
}

namespace {

// The label of tab i of the toolkit's notebook (inside the box the toolkit puts it in).
GtkLabel* tabLabel(wxNotebook* nb, int i) {
    if (i < 0 || size_t(i) >= nb->GetPageCount() || !GTK_IS_NOTEBOOK(nb->GetHandle()))
        return nullptr;
    GtkWidget* tab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(nb->GetHandle()),
                                                nb->GetPage(size_t(i))->GetHandle());
    std::vector<GtkWidget*> todo = {tab};
    while (!todo.empty()) {
        GtkWidget* w = todo.back();
        todo.pop_back();
        if (!w) continue;
        if (GTK_IS_LABEL(w)) return GTK_LABEL(w);
        if (GTK_IS_CONTAINER(w)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* l = children; l; l = l->next) todo.push_back(GTK_WIDGET(l->data));
            g_list_free(children);
        }
    }
    return nullptr;
}

} // namespace

void ShowTabHighlight(wxNotebook* nb, int i, bool on) {
    GtkLabel* label = tabLabel(nb, i);
    if (!label || TabHighlighted(nb, i) == on) return;
    if (!on) {
        gtk_label_set_attributes(label, nullptr);
        return;
    }
    // Bold on a pale yellow ground: marked, and unlike the chosen tab.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_attr_list_insert(attrs, pango_attr_background_new(0xffff, 0xf000, 0x8000));
    gtk_label_set_attributes(label, attrs);
    pango_attr_list_unref(attrs);
}

bool TabHighlighted(wxNotebook* nb, int i) {
    GtkLabel* label = tabLabel(nb, i);
    return label && gtk_label_get_attributes(label) != nullptr;
}

void ShowTip(wxWindow* widget, const std::string& tip) {
    if (tip.empty()) {
        if (widget->GetToolTip()) widget->UnsetToolTip();
    } else if (widget->GetToolTipText().utf8_string() != tip) {
        widget->SetToolTip(wxs(tip));
    }
}

void BindTip(Dialog& d, const Control& c, wxWindow* widget) {
    Dialog* dp = &d;
    if (c.GetKind() == Kind::Tab) {
        auto* nb = static_cast<wxNotebook*>(widget);
        nb->Bind(wxEVT_MOTION, [dp, cp = &c, nb](wxMouseEvent& e) {
            e.Skip();
            const int tab = nb->HitTest(e.GetPosition());
            ShowTip(nb, dp->ToolTipsShown() && tab >= 0 && tab < cp->Count()
                            ? cp->Items()[size_t(tab)].tip
                            : std::string());
        });
    } else if (c.Id() != -1) {
        widget->Bind(wxEVT_ENTER_WINDOW, [dp, id = c.Id(), widget](wxMouseEvent& e) {
            e.Skip();
            ShowTip(widget, dp->ToolTipsShown() ? dp->ToolTipFor(id) : std::string());
        });
    }
}

// Tabs on the toolkit's notebook: what is placed on the tab control (a sheet's pages, the
// controls of a strip) lies above it, so its own pages stay empty: labels without text, which
// have no window of their own to cover those controls or take their input.
void SyncTabs(wxNotebook* nb, const Control& c) {
    while (int(nb->GetPageCount()) > c.Count()) nb->DeletePage(nb->GetPageCount() - 1);
    while (int(nb->GetPageCount()) < c.Count())
        nb->AddPage(new wxStaticText(nb, wxID_ANY, wxString()), wxString());
    for (int i = 0; i < c.Count(); ++i) {
        const wxString text = wxString::FromUTF8(c.Items()[size_t(i)].text.c_str());
        if (nb->GetPageText(size_t(i)) != text) nb->SetPageText(size_t(i), text);
    }
    for (int i = 0; i < c.Count(); ++i) ShowTabHighlight(nb, i, c.Items()[size_t(i)].highlighted);
    if (c.Selection() >= 0 && c.Selection() < c.Count() && nb->GetSelection() != c.Selection())
        nb->ChangeSelection(size_t(c.Selection()));
    // A strip of tabs alone may be lower than the toolkit's tabs.
    const int need = nb->GetBestSize().y;
    if (nb->GetPageCount() > 0 && nb->GetSize().y < need) nb->SetSize(nb->GetSize().x, need);
}

} // namespace vkui

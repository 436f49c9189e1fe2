#include "WxLayout.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vkui {

namespace {

// Kinds that show their own text, and which of the text's room the control must give: a group
// box's height is what it frames, not its label's.
struct TextRule {
    Kind kind;
    bool height;
};
constexpr TextRule kTextRules[] = {
    {Kind::Static, true}, {Kind::Button, true}, {Kind::CheckBox, true},
    {Kind::Radio, true},  {Kind::Group, false},
};

// Pairs that are meant to cover each other: a control of kind outer and any control (or one of
// kind inner) it wholly contains, or an up-down and the control before it, its buddy.
enum class Holds { Contained, Buddy };
struct OverlapRule {
    Kind outer;
    std::optional<Kind> inner;
    Holds how;
};
const OverlapRule kMayOverlap[] = {
    {Kind::Group, std::nullopt, Holds::Contained},
    {Kind::Tab, std::nullopt, Holds::Contained},
    {Kind::UpDown, std::nullopt, Holds::Buddy},
};

// A check box or radio button without text shows only its mark, which its template's rectangle
// holds: the room the toolkit adds beside it is empty, and other controls may lie there.
constexpr Kind kMarkOnly[] = {Kind::CheckBox, Kind::Radio};

// Pixels two rectangles may share (a border drawn on a border), and a control may reach past
// its window's edge.
constexpr int kSlack = 2;

struct Placed {
    const Control* control; // null for a page shown in the window
    std::string page;       // its caption
    size_t index;           // in the template
    wxRect rect;            // in its parent
    wxWindow* parent;       // the window's panel, or a bar the control stands on
};

const TextRule* textRule(Kind k) {
    for (const TextRule& r : kTextRules)
        if (r.kind == k) return &r;
    return nullptr;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

std::string name(const Placed& p) {
    if (!p.control) return "page " + quoted(p.page);
    const Control& c = *p.control;
    return std::to_string(c.Id()) + " " + KindName(c.GetKind()) + " " + quoted(c.Text());
}

bool contains(const wxRect& outer, const wxRect& inner) {
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.GetRight() <= outer.GetRight() + kSlack &&
           inner.GetBottom() <= outer.GetBottom() + kSlack;
}

// One of the pair is meant to cover the other.
bool mayOverlap(const Placed& a, const Placed& b) {
    for (const Placed* outer : {&a, &b}) {
        const Placed* inner = outer == &a ? &b : &a;
        if (!outer->control) continue;
        for (const OverlapRule& r : kMayOverlap) {
            if (outer->control->GetKind() != r.outer) continue;
            if (r.inner && (!inner->control || inner->control->GetKind() != *r.inner)) continue;
            if (r.how == Holds::Contained && contains(outer->rect, inner->rect)) return true;
            if (r.how == Holds::Buddy && inner->index + 1 == outer->index) return true;
        }
    }
    return false;
}

// The cell view a drop-down list shows its chosen item in.
GtkWidget* cellViewIn(GtkWidget* widget) {
    if (GTK_IS_CELL_VIEW(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    // the view is one of the combo box's internal children, which only forall visits
    GtkWidget* found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* out = static_cast<GtkWidget**>(data);
            if (!*out) *out = cellViewIn(child);
        },
        &found);
    return found;
}

// The label a button shows its text in (the toolkit may put it in a box beside an image).
GtkLabel* labelIn(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return GTK_LABEL(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkLabel* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) found = labelIn(GTK_WIDGET(l->data));
    g_list_free(children);
    return found;
}

} // namespace

bool TextNeeds(const Control& c, wxWindow* widget, wxSize& need) {
    if (c.GetKind() == Kind::Combo && !(c.Spec().style & Editable)) {
        // A drop-down list needs the room its chosen item's text takes in the cell view beside
        // the arrow; GTK cuts the text short with an ellipsis where it has less.
        GtkWidget* cell = widget->GetHandle() ? cellViewIn(widget->GetHandle()) : nullptr;
        if (!cell || c.Selection() < 0) return false;
        PangoLayout* layout =
            gtk_widget_create_pango_layout(cell, c.ItemText(c.Selection()).c_str());
        int textWidth = 0, textHeight = 0;
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
        g_object_unref(layout);
        int xpad = 0, ypad = 0;
        if (GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(cell))) {
            gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(cells->data), &xpad, &ypad);
            g_list_free(cells);
        }
        const wxSize size = widget->GetSize();
        need = wxSize(size.x +
                          std::max(0, textWidth + 2 * xpad - gtk_widget_get_allocated_width(cell)),
                      size.y);
        return true;
    }
    if (!textRule(c.GetKind())) return false;
    widget->InvalidateBestSize(); // a label's text may have changed since it was measured
    need = widget->GetBestSize();
    GtkWidget* gw = widget->GetHandle();
    if (!gw) return true;
    const bool pushLike = c.GetKind() == Kind::Button ||
                          (c.GetKind() == Kind::CheckBox && (c.Spec().style & PushLike));
    if (c.GetKind() == Kind::Static && GTK_IS_LABEL(gw) && gtk_label_get_line_wrap(GTK_LABEL(gw))) {
        // A label that wraps needs its longest word's width and the height of its lines at the
        // width it has.
        int minWidth = 0, natural = 0, minHeight = 0;
        gtk_widget_get_preferred_width(gw, &minWidth, &natural);
        gtk_widget_get_preferred_height_for_width(gw, std::max(widget->GetSize().x, minWidth),
                                                  &minHeight, &natural);
        need = wxSize(minWidth, minHeight);
    } else if (pushLike && GTK_IS_BUTTON(gw)) {
        // The toolkit's size for a button is a standard one; its text needs the label's room
        // inside the frame and a pixel beside it (the toolkit gives up its padding first).
        GtkLabel* label = labelIn(gw);
        if (!label) return true;
        int w = 0, h = 0, unused = 0;
        gtk_widget_get_preferred_width(GTK_WIDGET(label), &unused, &w);
        gtk_widget_get_preferred_height(GTK_WIDGET(label), &unused, &h);
        GtkStyleContext* style = gtk_widget_get_style_context(gw);
        const GtkStateFlags state = gtk_style_context_get_state(style);
        GtkBorder border{};
        gtk_style_context_get_border(style, state, &border);
        need = wxSize(w + border.left + border.right + 2, h + border.top + border.bottom);
    }
    return true;
}

std::string LayoutFaults(const WxBackend::Window& w,
                         const std::vector<const WxBackend::Window*>& pages) {
    const Dialog& d = *w.dialog;
    const std::string win = std::to_string(d.Template().id) + " ";
    std::vector<Placed> shown;
    for (size_t i = 0; i < d.Controls().size(); ++i) {
        const Control* c = d.Controls()[i].get();
        auto it = w.widgets.find(c);
        if (it == w.widgets.end() || !it->second->IsShownOnScreen()) continue;
        wxRect r = it->second->GetRect();
        if (c->Text().empty() && std::find(std::begin(kMarkOnly), std::end(kMarkOnly),
                                           c->GetKind()) != std::end(kMarkOnly))
            r = wxRect(w.pt(c->Spec().x, c->Spec().y), w.sz(c->Spec().w, c->Spec().h));
        shown.push_back({c, "", i, r, it->second->GetParent()});
    }
    for (const WxBackend::Window* page : pages)
        if (page->top->IsShownOnScreen())
            shown.push_back({nullptr, page->dialog->Caption(), d.Controls().size(),
                             page->top->GetRect(), page->top->GetParent()});
    std::string out;
    for (const Placed& p : shown) {
        if (!p.control) continue; // a page's own controls are its own window's
        const wxSize room = p.parent->GetClientSize();
        wxSize need;
        const TextRule* rule = textRule(p.control->GetKind());
        if (p.control->GetKind() == Kind::Combo &&
            TextNeeds(*p.control, w.widgets.at(p.control), need) && p.rect.width < need.x)
            out += "clipped " + win + name(p) + " at " + std::to_string(p.rect.width) + " " +
                   std::to_string(p.rect.height) + " needs " + std::to_string(need.x) + " " +
                   std::to_string(need.y) + "\n";
        if (rule && !p.control->Text().empty() &&
            TextNeeds(*p.control, w.widgets.at(p.control), need) &&
            (p.rect.width < need.x || (rule->height && p.rect.height < need.y)))
            out += "clipped " + win + name(p) + " at " + std::to_string(p.rect.width) + " " +
                   std::to_string(p.rect.height) + " needs " + std::to_string(need.x) + " " +
                   std::to_string(need.y) + "\n";
        const int pastX = p.rect.GetRight() + 1 - room.x, pastY = p.rect.GetBottom() + 1 - room.y;
        if (pastX > kSlack || pastY > kSlack)
            out += "outside " + win + name(p) + " by " + std::to_string(std::max(0, pastX)) + " " +
                   std::to_string(std::max(0, pastY)) + "\n";
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const wxRect both = shown[i].rect.Intersect(shown[j].rect);
            if (shown[i].parent != shown[j].parent || both.width <= kSlack ||
                both.height <= kSlack || mayOverlap(shown[i], shown[j]))
                continue;
            out += "overlap " + win + name(shown[i]) + " " + name(shown[j]) + " by " +
                   std::to_string(both.width) + " " + std::to_string(both.height) + "\n";
        }
    return out;
}

} // namespace vkui

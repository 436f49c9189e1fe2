// Document windows of a multi-document frame as the toolkit's own child frames. On this
// toolkit they are the pages of a notebook that fills the parent frame: a page's tab carries
// the document's caption, and choosing a tab activates its document.
#include "WxWindow.h"

#include "MdiFrame.h"

#include <wx/mdi.h>

#include <gtk/gtk.h>

namespace vkui {

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

GtkNotebook* pagesOf(wxMDIParentFrame* frame) {
    wxMDIClientWindowBase* client = frame ? frame->GetClientWindow() : nullptr;
    return client && client->m_widget && GTK_IS_NOTEBOOK(client->m_widget)
               ? GTK_NOTEBOOK(client->m_widget)
               : nullptr;
}

} // namespace

void WxBackend::makeDocument(Dialog& d, Window& w, Window& frame) {
    auto* parent = dynamic_cast<wxMDIParentFrame*>(frame.top);
    w.topLevel = false;
    w.mdiChild = true;
    w.bx = frame.bx;
    w.by = frame.by;
    auto* child = new wxMDIChildFrame(parent, wxID_ANY, wxs(d.Caption()));
    w.caption = d.Caption();
    w.top = child;
    w.panel = new wxPanel(child);
    child->Show();
    // The notebook takes its new tab into its layout before anything draws it (else it draws
    // the tabs at the size they had before).
    gtk_container_check_resize(GTK_CONTAINER(parent->m_widget));
    // Its page is shown now, not when the parent next idles (after what the model did since).
    activating_ = true;
    parent->m_justInserted = false;
    child->Activate();
    activating_ = false;
    // The user chose its tab: the model activates it.
    child->Bind(wxEVT_ACTIVATE, [this, &d, &w](wxActivateEvent& e) {
        e.Skip();
        if (!e.GetActive() || activating_ || w.syncing) return;
        later(w, [&d] {
            if (MdiFrame* f = d.Frame()) f->UserActivateChild(d);
        });
    });
    // Controls that fill the window follow the page's size.
    w.panel->Bind(wxEVT_SIZE, [&w](wxSizeEvent& e) {
        e.Skip();
        for (const auto& [c, widget] : w.widgets)
            if (c->Spec().style & Fill) widget->SetSize(w.panel->GetClientSize());
    });
}

void WxBackend::ActivateChild(Dialog&, Dialog& child) {
    auto it = windows_.find(&child);
    if (it == windows_.end() || !it->second->mdiChild) return;
    activating_ = true;
    if (auto* parent = dynamic_cast<wxMDIParentFrame*>(it->second->top->GetParent()))
        parent->m_justInserted = false;
    static_cast<wxMDIChildFrame*>(it->second->top)->Activate();
    activating_ = false;
}

bool WxBackend::ShownDocuments(Dialog& d, std::string& text) {
    auto it = windows_.find(&d);
    if (it == windows_.end()) return false;
    auto* frame = dynamic_cast<wxMDIParentFrame*>(it->second->top);
    GtkNotebook* nb = pagesOf(frame);
    if (!nb) return false;
    text.clear();
    const int current = gtk_notebook_get_current_page(nb);
    for (int i = 0; i < gtk_notebook_get_n_pages(nb); ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(nb, i);
        const char* label = gtk_notebook_get_tab_label_text(nb, page);
        GtkWidget* tab = gtk_notebook_get_tab_label(nb, page);
        int x = 0, y = 0;
        GtkAllocation a{};
        if (tab && gtk_widget_get_mapped(tab)) {
            gtk_widget_get_allocation(tab, &a);
            gdk_window_get_origin(gtk_widget_get_window(tab), &x, &y);
        }
        text += "doc " + std::to_string(i) + " " + quoted(label ? label : "") + " at " +
                std::to_string(x + a.x) + " " + std::to_string(y + a.y) + " " +
                std::to_string(a.width) + " " + std::to_string(a.height) +
                (i == current ? " shown" : "") + "\n";
    }
    if (wxMDIChildFrame* active = frame->GetActiveChild())
        text += "active " + quoted(active->GetTitle().utf8_string()) + "\n";
    return true;
}

} // namespace vkui

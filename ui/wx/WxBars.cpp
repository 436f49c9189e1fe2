#include "WxBars.h"

#include "Dialog.h"

#include <wx/accel.h>
#include <wx/textentry.h>
#include <wx/toolbar.h>
#include <wx/wx.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace vkui {

namespace {

constexpr int kFirstAccelId = wxID_HIGHEST + 3001;

wxString wxs(const std::string& s) {
    return wxString::FromUTF8(s.c_str());
}

wxBitmap toolBitmap(const Dialog& d, int image) {
    const auto& images = d.ToolImages();
    if (image < 0 || image >= int(images.size()) || images[size_t(image)].width <= 0) {
        wxImage blank(16, 15);
        blank.SetRGB(wxRect(0, 0, 16, 15), 255, 0, 255);
        blank.SetMaskColour(255, 0, 255);
        return wxBitmap(blank);
    }
    const Picture& p = images[size_t(image)];
    wxImage picture(p.width, p.height);
    std::copy(p.rgb.begin(), p.rgb.end(), picture.GetData());
    picture.SetMaskColour(255, 0, 255);
    return wxBitmap(picture);
}

// A model key (virtual-key code, KeyCtrl) as the toolkit's key code; 0 when it has none.
int toolkitKey(int key) {
    const int k = key & 0xFFFF;
    static const std::pair<int, int> kKeys[] = {{KeyDelete, WXK_DELETE}, {KeyInsert, WXK_INSERT}};
    for (const auto& [vk, wx] : kKeys)
        if (k == vk) return wx;
    if (k >= KeyF1 && k < KeyF1 + 12) return WXK_F1 + k - KeyF1;
    if (k >= 1 && k <= 26) return 'A' + k - 1; // a control code: Ctrl and the letter
    // A letter or digit alone stays with what the user types.
    if (((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) && (key & KeyCtrl)) return k;
    return 0;
}

} // namespace

void MakeBars(wxFrame* frame, Dialog& d, WxBars& bars, const bool* syncing) {
    if (!d.Tools().empty()) {
        // Texts under the buttons only when a button has no picture; the tips name them all.
        const bool texts = std::any_of(d.Tools().begin(), d.Tools().end(),
                                       [](const ToolSpec& t) { return t.id != 0 && t.image < 0; });
        bars.tools =
            frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | (texts ? long(wxTB_TEXT) : 0L));
        for (const ToolSpec& t : d.Tools()) {
            if (t.id == 0 && !t.control) {
                bars.tools->AddSeparator();
                continue;
            }
            if (t.control) continue; // placed when its widget exists
            bars.tools->AddTool(t.id, wxs(t.tip), toolBitmap(d, t.image), wxs(t.tip),
                                (t.style & CheckItem) ? wxITEM_CHECK : wxITEM_NORMAL);
            bars.tools->SetToolLongHelp(t.id, wxs(t.help));
        }
        bars.tools->Realize();
        bars.tools->Bind(wxEVT_TOOL, [&d, syncing](wxCommandEvent& e) {
            if (!*syncing) d.UserTool(e.GetId());
        });
    }
    if (!d.StatusPanes().empty()) {
        const auto& panes = d.StatusPanes();
        bars.status = frame->CreateStatusBar(int(panes.size()));
        bars.status->SetStatusWidths(int(panes.size()), panes.data());
        frame->SetStatusBarPane(0);
    }
    // Accelerators: each key is the model's key press, with what the model does for it.
    std::vector<wxAcceleratorEntry> entries;
    std::vector<int> keys;
    for (const auto& [key, command] : d.Accelerators()) {
        const int code = toolkitKey(key);
        if (!code) continue;
        const bool ctrl = (key & KeyCtrl) || ((key & 0xFFFF) >= 1 && (key & 0xFFFF) <= 26);
        entries.emplace_back(ctrl ? wxACCEL_CTRL : wxACCEL_NORMAL, code,
                             kFirstAccelId + int(keys.size()));
        keys.push_back(key);
    }
    if (!entries.empty()) {
        frame->SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));
        frame->Bind(
            wxEVT_MENU,
            [&d, keys](wxCommandEvent& e) {
                const size_t index = size_t(e.GetId() - kFirstAccelId);
                if (index >= keys.size()) return;
                // A plain Delete belongs to the text field that has the focus.
                auto* field = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
                if (field && keys[index] == KeyDelete) {
                    long from = 0, to = 0;
                    field->GetSelection(&from, &to);
                    if (from == to) to = from + 1;
                    if (field->IsEditable())
                        field->Remove(from, std::min(to, field->GetLastPosition()));
                    return;
                }
                d.UserKey(keys[index]);
            },
            kFirstAccelId, kFirstAccelId + int(keys.size()) - 1);
    }
    bars.version = 0;
}

void PlaceBarControls(Dialog& d, WxBars& bars, const std::function<wxWindow*(int)>& widget) {
    if (!bars.tools) return;
    size_t pos = 0;
    bool placed = false;
    for (const ToolSpec& t : d.Tools()) {
        if (t.control) {
            if (wxWindow* w = widget(t.control)) {
                w->Reparent(bars.tools);
                // The tool bar lays its items out at what their GTK widgets ask for: a slider
                // asks for little more than its knob, so it asks for the template's width here.
                const wxSize want = w->GetMinSize();
                if (want.x > 0) gtk_widget_set_size_request(w->GetHandle(), want.x, -1);
                bars.tools->InsertControl(pos, static_cast<wxControl*>(w));
                placed = true;
            } else {
                continue;
            }
        }
        ++pos;
    }
    if (placed) bars.tools->Realize();
}

namespace {

// A lock key's indicator as the keyboard stands now.
wxString indicatorText(Dialog::LockKey key) {
    struct Row {
        Dialog::LockKey key;
        wxKeyCode code;
        const char* text;
    };
    static const Row kRows[] = {{Dialog::LockKey::Caps, WXK_CAPITAL, "CAP"},
                                {Dialog::LockKey::Num, WXK_NUMLOCK, "NUM"},
                                {Dialog::LockKey::Scroll, WXK_SCROLL, "SCRL"}};
    for (const Row& r : kRows)
        if (r.key == key) return wxGetKeyState(r.code) ? r.text : "";
    return "";
}

} // namespace

void SyncBars(Dialog& d, WxBars& bars) {
    // Lock keys are read at every sync: the keyboard tells no model of them.
    if (bars.status)
        for (const auto& [pane, key] : d.StatusIndicators())
            if (pane >= 0 && pane < bars.status->GetFieldsCount()) {
                const wxString text = indicatorText(key);
                if (bars.status->GetStatusText(pane) != text)
                    bars.status->SetStatusText(text, pane);
            }
    if (bars.version == d.BarsVersion()) return;
    bars.version = d.BarsVersion();
    if (bars.tools)
        for (const ToolSpec& t : d.Tools()) {
            if (t.id == 0 || !bars.tools->FindById(t.id)) continue;
            const bool on = !(t.style & Disabled);
            if (bars.tools->GetToolEnabled(t.id) != on) bars.tools->EnableTool(t.id, on);
            if ((t.style & CheckItem) && bars.tools->GetToolState(t.id) != bool(t.style & Checked))
                bars.tools->ToggleTool(t.id, t.style & Checked);
        }
    if (bars.status)
        for (int i = 0; i < bars.status->GetFieldsCount(); ++i) {
            if (d.StatusIndicators().count(i)) continue;
            const wxString text = wxs(d.StatusText(i));
            if (bars.status->GetStatusText(i) != text) bars.status->SetStatusText(text, i);
        }
}

bool DescribeBars(Dialog& d, WxBars& bars, int id, std::string& text) {
    if (id == IdStatusBar && bars.status) {
        text = "statusbar ";
        for (int i = 0; i < bars.status->GetFieldsCount(); ++i)
            text += (i ? "|" : "") + bars.status->GetStatusText(i).utf8_string();
        return true;
    }
    if (!bars.tools || !d.FindTool(id) || !bars.tools->FindById(id)) return false;
    // The bar's place on the screen (the toolkit tells no tool's own place).
    const wxRect bar = bars.tools->GetScreenRect();
    text = std::string("tool checked=") + (bars.tools->GetToolState(id) ? "1" : "0") +
           " enabled=" + (bars.tools->GetToolEnabled(id) ? "1" : "0") +
           " bar=" + std::to_string(bar.x) + "," + std::to_string(bar.y) + "," +
           std::to_string(bar.width) + "," + std::to_string(bar.height);
    return true;
}

} // namespace vkui

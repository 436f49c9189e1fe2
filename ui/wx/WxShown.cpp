/*
 * Tries one describer after another until one recognises the widget and fills text; || keeps the
 * later ones from running, and false means that none did. A slider at 5,6, sized 100 by 20, reads
 * "slider value=40 at=5,6,100,20".
 */
#include "WxShown.h"

#include "WxListBox.h"
#include "WxListView.h"
#include "WxTree.h"

#include <wx/slider.h>

namespace vkui {

namespace {

// "slider value=V at=X,Y,W,H"
bool describeSlider(wxWindow* widget, std::string& text) {
    auto* slider = dynamic_cast<wxSlider*>(widget);
    if (!slider) return false;
    const wxRect r = slider->GetScreenRect();
    text = "slider value=" + std::to_string(slider->GetValue()) + " at=" + std::to_string(r.x) +
           "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
    return true;
}

} // namespace

bool DescribeShown(wxWindow* widget, std::string& text) {
    return DescribeListView(widget, text) || DescribeTree(widget, text) ||
           DescribeListBox(widget, text) || describeSlider(widget, text);
}

} // namespace vkui

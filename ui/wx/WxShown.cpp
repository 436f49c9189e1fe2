#include "WxShown.h"

#include "WxListView.h"

namespace vkui {

bool DescribeShown(wxWindow* widget, std::string& text) {
    return DescribeListView(widget, text);
}

} // namespace vkui

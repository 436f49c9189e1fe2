#include "WxShown.h"

#include "WxListView.h"
#include "WxTree.h"

namespace vkui {

bool DescribeShown(wxWindow* widget, std::string& text) {
    return DescribeListView(widget, text) || DescribeTree(widget, text);
}

} // namespace vkui

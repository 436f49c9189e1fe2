// What a widget of ours shows, read back from the toolkit, in the words of DescribeControl.
#pragma once

#include <string>

class wxWindow;

namespace vkui {

bool DescribeShown(wxWindow* widget, std::string& text);

} // namespace vkui

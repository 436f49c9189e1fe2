// The program's start: the document and the main window, run until the window closes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zorla {

// Where copied names go; the program passes the toolkit's clipboard.
using ClipboardWriter = std::function<bool(const std::string&)>;

int RunZorlaTools(const std::vector<std::string>& args, ClipboardWriter clipboard);

} // namespace zorla

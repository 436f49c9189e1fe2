// The debugger output channel: text a program reports for whoever watches it. Goes to standard
// error when VK_DEBUG_OUTPUT is set to anything but "" or "0", else nowhere.
#pragma once

namespace vkplatform {

void DebugOutput(const char* text);

} // namespace vkplatform

// Where a user's configuration files go: $VK_CONFIG_ROOT when set, else $XDG_CONFIG_HOME, else
// ~/.config; empty when none of them is set.
#pragma once

#include <string>

namespace vkplatform {

std::string UserConfigRoot();

} // namespace vkplatform

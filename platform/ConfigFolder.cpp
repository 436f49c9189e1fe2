/*
 * Picks the user's configuration root from the environment: the first variable that is set and not
 * empty wins, and without one the result is empty.
 */
#include "platform/ConfigFolder.h"

#include <cstdlib>

namespace vkplatform {

std::string UserConfigRoot() {
    if (const char* r = std::getenv("VK_CONFIG_ROOT"); r && *r) return r;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return x;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config";
    return {};
}

} // namespace vkplatform

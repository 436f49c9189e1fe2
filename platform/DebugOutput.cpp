/*
 * Writes text to stderr, but only while VK_DEBUG_OUTPUT is neither unset, empty nor exactly "0".
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vkplatform {

void DebugOutput(const char* text) {
    const char* on = std::getenv("VK_DEBUG_OUTPUT");
    if (!text || !on || !*on || !std::strcmp(on, "0")) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace vkplatform

/*
 * Prints caption and text to stderr and returns OK without waiting for anyone.
 */
#include "platform/MessageBox.h"

#include <cstdio>

int VkMessageBox(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return VkIdOk;
}

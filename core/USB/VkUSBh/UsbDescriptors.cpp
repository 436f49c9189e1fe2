/*
 * Parses raw descriptor bytes without trusting their length fields. FirstInterface walks a
 * configuration block for the first interface and its endpoints, and StringDescriptorText turns
 * UTF-16LE into UTF-8 through AppendUtf8. Both stop at the bytes supplied, so a short read gives a
 * shorter result.
 */
#include "UsbDescriptors.h"

#include <algorithm>

namespace vkusbh {

InterfaceInfo FirstInterface(const uint8_t* config, size_t length) {
    InterfaceInfo info;
    size_t at = 0;
    while (at + 2 <= length) {
        uint8_t len = config[at], type = config[at + 1];
        // A length below 2 could stall the walk at 0, and one past the end would read outside the
        // buffer; what was found before it is kept.
        if (len < 2 || at + len > length) break;
        if (type == kDescriptorInterface && len >= 9) {
            if (info.found) break; // the next interface ends the first one
            info.found = true;
            info.number = config[at + 2];
            info.alternate = config[at + 3];
            info.declaredEndpoints = config[at + 4];
            info.nameIndex = config[at + 8];
        } else if (type == kDescriptorEndpoint && len >= 7 && info.found) {
            info.endpoints.push_back({config[at + 2], config[at + 3]});
        }
        at += len;
    }
    return info;
}

// Encodes one code point in one to four bytes: U+00E9 becomes C3 A9.
static void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string StringDescriptorText(const uint8_t* bytes, size_t length) {
    if (length < 2) return {};
    size_t chars = bytes[0] < 2 ? 127 : (bytes[0] - 2) / 2;
    // With bLength 18 but only 10 bytes read, 8 characters shrink to 4.
    chars = std::min(chars, (length - 2) / 2);
    std::string out;
    for (size_t i = 0; i < chars; ++i) {
        uint32_t c = uint32_t(bytes[2 + 2 * i]) | uint32_t(bytes[3 + 2 * i]) << 8;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars) {
            uint32_t low = uint32_t(bytes[4 + 2 * i]) | uint32_t(bytes[5 + 2 * i]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i
                // skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c == 0) break;
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace vkusbh

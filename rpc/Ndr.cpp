/*
 * Writes and reads NDR strings, and writes the referent ids that mark a pointer as present or
 * null.
 */
#include "rpc/Ndr.h"

#include <algorithm>

namespace rpc {

void NdrWriter::string(std::string_view s, uint32_t maxCount) {
    // The count includes the terminator: "abc" with maxCount 0 goes out as 4, 0, 4 and four bytes.
    uint32_t actual = uint32_t(s.size() + 1);
    u32(std::max(actual, maxCount));
    u32(0);
    u32(actual);
    raw(s.data(), s.size());
    u8(0);
}

void NdrWriter::pointer(bool present) {
    if (present) {
        u32(nextReferent_);
        nextReferent_ += 4;
    } else {
        u32(0);
    }
}

bool NdrReader::string(std::string& out, size_t limit) {
    std::vector<char> chars;
    if (!varyingArray(chars, limit)) return false;
    // The closing zero keeps assign() inside the buffer.
    if (chars.empty() || chars.back() != 0) return fail(), false;
    out.assign(chars.data()); // up to the first terminator
    return true;
}

} // namespace rpc

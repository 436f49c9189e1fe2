/*
 * Converts interface identifiers between text, fields in memory and their wire layout. On the wire
 * the first three fields are little-endian and the last eight bytes are copied in order, whereas
 * text shows each field with its high digits first. A SyntaxId takes 20 bytes: 16 for the uuid,
 * then major and minor.
 */
#include "rpc/Uuid.h"

#include <cstdio>
#include <cstdlib>

namespace rpc {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// Accepts exactly 36 characters in either case, without braces.
std::optional<Uuid> Uuid::Parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    uint8_t bytes[16];
    size_t b = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // The groups have 8, 4, 4, 4 and 12 digits, all even, so a pair never straddles a dash and
        // i + 1 stays inside the text.
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    Uuid u;
    // Text beginning 8a885d04 gives timeLow 0x8a885d04, which Encode then writes as 04 5d 88 8a.
    u.timeLow = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                (uint32_t(bytes[2]) << 8) | bytes[3];
    u.timeMid = uint16_t((bytes[4] << 8) | bytes[5]);
    u.timeHiAndVersion = uint16_t((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) u.rest[i] = bytes[8 + i];
    return u;
}

std::string Uuid::ToString() const {
    // 36 characters and the terminator.
    char s[37];
    std::snprintf(s, sizeof s, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", timeLow, timeMid,
                  timeHiAndVersion, rest[0], rest[1], rest[2], rest[3], rest[4], rest[5], rest[6],
                  rest[7]);
    return s;
}

// The caller provides 16 bytes; nothing here checks the room.
void Uuid::Encode(uint8_t* out) const {
    put32(out, timeLow);
    put16(out + 4, timeMid);
    put16(out + 6, timeHiAndVersion);
    for (int i = 0; i < 8; ++i) out[8 + i] = rest[i];
}

Uuid Uuid::Decode(const uint8_t* in) {
    Uuid u;
    u.timeLow = get32(in);
    u.timeMid = get16(in + 4);
    u.timeHiAndVersion = get16(in + 6);
    for (int i = 0; i < 8; ++i) u.rest[i] = in[8 + i];
    return u;
}

void SyntaxId::Encode(uint8_t* out) const {
    uuid.Encode(out);
    put16(out + 16, major);
    put16(out + 18, minor);
}

// Reads 20 bytes, so the caller has to check the length first.
SyntaxId SyntaxId::Decode(const uint8_t* in) {
    SyntaxId s;
    s.uuid = Uuid::Decode(in);
    s.major = get16(in + 16);
    s.minor = get16(in + 18);
    return s;
}

SyntaxId MakeSyntax(std::string_view uuid, uint16_t major, uint16_t minor) {
    auto u = Uuid::Parse(uuid);
    if (!u) std::abort(); // a constant of the program, never input
    return SyntaxId{*u, major, minor};
}

const SyntaxId& Ndr20() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static const SyntaxId ndr = MakeSyntax("8a885d04-1ceb-11c9-9fe8-08002b104860", 2, 0);
    return ndr;
}

} // namespace rpc

// DCE UUIDs and presentation syntax identifiers as they travel in little-endian PDUs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rpc {

struct Uuid {
    uint32_t timeLow = 0;
    uint16_t timeMid = 0;
    uint16_t timeHiAndVersion = 0;
    std::array<uint8_t, 8> rest{};

    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", either case
    static std::optional<Uuid> Parse(std::string_view text);
    std::string ToString() const;

    // 16 bytes, the first three fields little-endian
    void Encode(uint8_t* out) const;
    static Uuid Decode(const uint8_t* in);

    bool operator==(const Uuid&) const = default;
};

struct SyntaxId {
    Uuid uuid;
    uint16_t major = 0;
    uint16_t minor = 0;

    static constexpr size_t kWireSize = 20;
    void Encode(uint8_t* out) const;
    static SyntaxId Decode(const uint8_t* in);

    bool operator==(const SyntaxId&) const = default;
};

// Builds a syntax identifier from a UUID text known to be well formed.
SyntaxId MakeSyntax(std::string_view uuid, uint16_t major, uint16_t minor);

// The NDR 2.0 transfer syntax, the only one this runtime speaks.
const SyntaxId& Ndr20();

} // namespace rpc

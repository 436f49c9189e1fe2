// The property checks that the legacy define operations share: per operation and transport, the
// bounds on the property number and the count, and the single-integer move (a pointer to one
// integer, given with count 1 for a property of the move set, becomes the count).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace legacydefine {

enum class Transport : uint8_t { Message, Procedure, Serial };
enum class Operation : uint8_t { Head, Source, Medium };

constexpr int kMaxCount = 16383;

struct Rule {
    Operation operation;
    Transport transport;
    int maxType;      // a property above it: -1
    int maxCount;     // a count above it: -2
    uint32_t moveSet; // bit n: property n takes part in the single-integer move
    bool boundMoved;  // a moved count outside 0 to kMaxCount becomes kMaxCount
};

constexpr uint32_t Properties(std::initializer_list<int> types) {
    uint32_t mask = 0;
    for (int t : types) mask |= 1u << t;
    return mask;
}

// The procedure form also moves the integer of the source's properties 9 and 10 (whose pointer
// the other forms ignore); the serial line moves fewer head properties (the others it refuses)
// and none of the medium's, takes medium properties up to 10 only, and bounds a moved count.
inline constexpr Rule kRules[] = {
    {Operation::Head, Transport::Message, 30, kMaxCount,
     Properties({9, 10, 12, 23, 25, 26, 27, 28, 29}), false},
    {Operation::Head, Transport::Procedure, 30, kMaxCount,
     Properties({9, 10, 12, 23, 25, 26, 27, 28, 29}), false},
    {Operation::Head, Transport::Serial, 30, kMaxCount, Properties({9, 10, 12, 23, 25}), true},
    {Operation::Source, Transport::Message, 23, kMaxCount, Properties({5, 12, 17, 19, 21}), false},
    {Operation::Source, Transport::Procedure, 23, kMaxCount, Properties({5, 9, 10, 12, 17, 19, 21}),
     false},
    {Operation::Source, Transport::Serial, 23, kMaxCount, Properties({5, 12, 17, 19, 21}), true},
    {Operation::Medium, Transport::Message, 12, INT_MAX, Properties({12}), false},
    {Operation::Medium, Transport::Procedure, 12, INT_MAX, Properties({12}), false},
    {Operation::Medium, Transport::Serial, 10, INT_MAX, 0, false},
};

// Rows in operation order, then transport order.
constexpr const Rule& RuleFor(Operation operation, Transport transport) {
    return kRules[size_t(operation) * 3 + size_t(transport)];
}

constexpr bool RowsInOrder() {
    for (size_t i = 0; i < std::size(kRules); ++i)
        if (size_t(kRules[i].operation) * 3 + size_t(kRules[i].transport) != i) return false;
    return std::size(kRules) == 9;
}
static_assert(RowsInOrder());

constexpr bool Moves(const Rule& rule, int type) {
    return type >= 0 && type < 32 && (rule.moveSet >> type & 1u);
}

// The single-integer move; true when it took place.
inline bool MoveSingle(const Rule& rule, int type, int& count, void*& values) {
    if (!values || count != 1 || !Moves(rule, type)) return false;
    int32_t moved;
    std::memcpy(&moved, values, sizeof moved);
    if (rule.boundMoved && (moved < 0 || moved > kMaxCount)) moved = kMaxCount;
    count = moved;
    values = nullptr;
    return true;
}

} // namespace legacydefine

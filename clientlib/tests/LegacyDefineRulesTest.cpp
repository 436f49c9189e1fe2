// The define operations' shared property checks, per operation and transport.
#include "LegacyDefineRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using legacydefine::Operation;
using legacydefine::Transport;

// One row of the table; a type missing from moves must be refused by Moves, so the set is exact in
// both directions.
struct Expected {
    Operation operation;
    Transport transport;
    int maxType;
    int maxCount;
    std::set<int> moves;
};

std::string Name(Operation o, Transport t) {
    // Indexed by the enum's integer value: the order must follow the enumerators, and a new one
    // without an entry would read past the array.
    static const char* ops[] = {"define_head", "define_source", "define_medium"};
    static const char* transports[] = {"message", "procedure", "serial"};
    return std::string(ops[int(o)]) + " over " + transports[int(t)];
}

TEST(LegacyDefineRules, BoundsAndMoveSetsPerOperationAndTransport) {
    const std::set<int> headMoves{9, 10, 12, 23, 25, 26, 27, 28, 29};
    const Expected rows[] = {
        {Operation::Head, Transport::Message, 30, 16383, headMoves},
        {Operation::Head, Transport::Procedure, 30, 16383, headMoves},
        {Operation::Head, Transport::Serial, 30, 16383, {9, 10, 12, 23, 25}},
        {Operation::Source, Transport::Message, 23, 16383, {5, 12, 17, 19, 21}},
        {Operation::Source, Transport::Procedure, 23, 16383, {5, 9, 10, 12, 17, 19, 21}},
        {Operation::Source, Transport::Serial, 23, 16383, {5, 12, 17, 19, 21}},
        {Operation::Medium, Transport::Message, 12, INT_MAX, {12}},
        {Operation::Medium, Transport::Procedure, 12, INT_MAX, {12}},
        {Operation::Medium, Transport::Serial, 10, INT_MAX, {}},
    };
    for (const Expected& e : rows) {
        SCOPED_TRACE(Name(e.operation, e.transport));
        const auto& rule = legacydefine::RuleFor(e.operation, e.transport);
        EXPECT_EQ(rule.operation, e.operation);
        EXPECT_EQ(rule.transport, e.transport);
        EXPECT_EQ(rule.maxType, e.maxType);
        EXPECT_EQ(rule.maxCount, e.maxCount);
        // The range goes below 0 and past the highest maxType, 30, so types outside the bounds are
        // shown not to move either.
        for (int type = -1; type <= 33; ++type)
            EXPECT_EQ(legacydefine::Moves(rule, type), e.moves.count(type) == 1) << type;
    }
}

// MoveSingle takes count and values by reference: when it moves, the integer behind values becomes
// the count and the pointer becomes null. That needs a type in the rule's set, a count of 1 and a
// pointer; with one of them lacking, both arguments stay as they were. Over serial, -1 and 20000
// both become 16383, which is a limit and not a 14-bit mask, as that would turn 20000 into 3616.
TEST(LegacyDefineRules, TheSingleIntegerMove) {
    const auto& message = legacydefine::RuleFor(Operation::Source, Transport::Message);
    const auto& serial = legacydefine::RuleFor(Operation::Source, Transport::Serial);
    struct Row {
        const legacydefine::Rule& rule;
        int type, count, value;
        bool withValue;
        bool moved;
        int countAfter;
    } rows[] = {
        {message, 5, 1, 7, true, true, 7},
        {message, 5, 1, -7, true, true, -7}, // the adapter leaves the checks to the property
        {message, 5, 2, 7, true, false, 2},  // count not 1
        {message, 5, 1, 7, false, false, 1}, // no pointer
        {message, 9, 1, 7, true, false, 1},  // not in the set
        {serial, 12, 1, 7, true, true, 7},
        {serial, 12, 1, -1, true, true, 16383},
        {serial, 12, 1, 20000, true, true, 16383},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " " + std::to_string(r.count) + " " +
                     std::to_string(r.value));
        int value = r.value;
        int count = r.count;
        void* values = r.withValue ? &value : nullptr;
        EXPECT_EQ(legacydefine::MoveSingle(r.rule, r.type, count, values), r.moved);
        EXPECT_EQ(count, r.countAfter);
        // A null pointer afterwards means moved or not given at all; a refused move must leave the
        // pointer in place.
        EXPECT_EQ(values == nullptr, r.moved || !r.withValue);
    }
}

} // namespace

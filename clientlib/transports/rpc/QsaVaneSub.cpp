/*
 * Turns the loosely typed define, query and wave calls, which carry a count and an untyped
 * pointer, into _typed calls that also carry a byte length. The type number decides what the
 * pointer stands for: 4-byte values, raw bytes, a text, or nothing when the count itself is the
 * value. Combinations refused here get a small code and do not reach the _typed method; otherwise
 * its result is returned. The same mistake can give different codes for different types, so the
 * order of the tests is part of the behaviour. Nothing is stored in the object between calls.
 */
#include "QsaVaneSub.h"

#include "LegacyDefineRules.h"
#include "WaveHandles.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

bool in(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Bytes of `count` elements of `size` bytes; counts beyond what an int can say stay at INT_MAX,
// which no transport sends.
int bytesOf(int count, int size) {
    // Widened before multiplying: 600,000,000 elements of 4 bytes make 2,400,000,000, which would
    // overflow an int and is held at INT_MAX. A negative count would stay negative, so callers
    // rule it out first.
    return int(std::min<int64_t>(int64_t(count) * size, INT_MAX));
}

using legacydefine::MoveSingle;
using legacydefine::Operation;
using legacydefine::RuleFor;
using legacydefine::Transport;

// The length includes the terminator: "abc" gives 4, an empty text 1 and null 0. Capping strlen at
// INT_MAX - 1 leaves room to add that one.
int textBytes(const void* text) {
    return text ? bytesOf(int(std::min<size_t>(std::strlen(static_cast<const char*>(text)),
                                               INT_MAX - 1)) +
                              1,
                          1)
                : 0;
}

bool emptyText(const void* text) {
    return !text || !*static_cast<const char*>(text);
}

} // namespace

// The upper limits are tested before MoveSingle, but a negative type and type 30 only after it, so
// those two still pass through MoveSingle.
int QsaVaneSub::define_head(int head, int type, int count, void* values) {
    const auto& rule = RuleFor(Operation::Head, Transport::Procedure);
    if (type > rule.maxType) return -1;
    if (count > rule.maxCount) return -2;
    MoveSingle(rule, type, count, values);
    if (type == 30 || type < 0) return -1;
    auto send = [&](int c, int length, const void* bytes) {
        return define_head_typed(head, type, c, length, bytes);
    };
    // Exactly one 4-byte value. Null is tested first, so null with count 5 gives -2, not -3.
    if (in(type, {0, 1, 2, 4, 8, 11, 15, 16, 24})) {
        if (!values) return -2;
        if (count != 1) return -3;
        return send(count, 4, values);
    }
    // Up to four 4-byte values: count 3 sends 12 bytes. Count 0 sends none but still needs a
    // pointer.
    if (in(type, {3, 17})) {
        if (!values) return -2;
        if (count > 4 || count < 0) return -3;
        return send(count, 4 * count, values);
    }
    // The count travels beside the text and is not its length: "abc" with count 2 goes as count 2,
    // length 4. A negative count gives the positive code 1.
    if (in(type, {5, 6, 22})) {
        if (count < 0) return 1;
        return send(count, textBytes(values), values); // a null text goes as no bytes
    }
    if (type == 19) {
        if (count < 0) return 1;
        if (emptyText(values)) return -2;
        return send(count, textBytes(values), values);
    }
    if (in(type, {7, 13, 14})) return -1;
    // Here count is in bytes, so the length is 8, not 32. Any other count returns 0 with nothing
    // sent.
    if (type == 18) {
        if (count != 8) return 0;
        if (!values) return -2;
        return send(count, 8, values);
    }
    // The caller's count is ignored and 1 is sent.
    if (type == 20) {
        if (!values) return -3;
        return send(1, 4, values);
    }
    // The count is the setting itself, 0 to 5, so a pointer is refused.
    if (type == 21) {
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
        return send(count, 0, nullptr);
    }
    // 9, 10, 12, 23, 25 to 29: the value is the count
    if (values) return -2;
    return send(count, 0, nullptr);
}

// Some types are sent under another number, so send takes the type as an argument, unlike its
// counterpart in define_head.
int QsaVaneSub::define_source(int source, int type, int count, void* values) {
    const auto& rule = RuleFor(Operation::Source, Transport::Procedure);
    if (type > rule.maxType) return -1;
    if (count > rule.maxCount) return -2;
    MoveSingle(rule, type, count, values);
    // Answers 0 without sending anything.
    if (type == 23) return 0;
    if (type < 0) return -1;
    auto send = [&](int t, int c, int length, const void* bytes) {
        return define_source_typed(source, t, c, length, bytes);
    };
    switch (type) {
    // Two 4-byte values are required, yet the count sent is 0; only the length of 8 shows them.
    case 0:
        if (count != 2) return -2;
        if (!values) return -3;
        return send(0, 2, 8, values);
    // Without values this becomes type 2: count 5 goes as type 1 with 20 bytes, or as type 2 with
    // none.
    case 1:
        if (count > 30 || count < 0) return -2;
        if (!values) return send(2, count, 0, nullptr);
        return send(1, count, 4 * count, values);
    case 2:
        if (values) return -1;
        if (count < 0 || count > 30) return -2;
        return send(2, count, 0, nullptr);
    // The sign of count picks the form: negative becomes type 4, zero sends an empty type 3, and
    // positive sends a list of that many values.
    case 3: {
        if (count <= 0) {
            if (values) return -3;
            return send(count < 0 ? 4 : 3, 0, 0, nullptr);
        }
        // Costs an extra query before the define. Its result code is not looked at, so the limit
        // stays 2 if the query writes nothing, and a count of 3 is then refused.
        int limit = 2;
        query_head_typed(0, 22, 1, 4, &limit);
        if (count > limit) return -2;
        if (!values) return -1;
        return send(3, count, bytesOf(count, 4), values);
    }
    case 4:
    case 6:
        return send(type, 0, 0, nullptr);
    // A negative count becomes type 6 with count 0.
    case 5:
        if (values) return -3;
        if (count < 0) return send(6, 0, 0, nullptr);
        return send(5, count, 0, nullptr);
    // A pointer is ignored for these two types, while the next group refuses it with -2.
    case 9:
    case 10:
        return send(type, count, 0, nullptr);
    case 12:
    case 17:
    case 19:
    case 21:
        if (values) return -2;
        return send(type, count, 0, nullptr);
    case 13:
        if (count < 0) return 1;
        if (emptyText(values)) return -2;
        return send(13, count, textBytes(values), values);
    // Four bytes go whatever the count is.
    case 14:
        if (!values) return -3;
        return send(14, count, 4, values);
    case 15:
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
        return send(15, count, 0, nullptr);
    case 16:
    case 20:
        if (count != 1 || !values) return 0;
        return send(type, 1, 4, values);
    case 18:
        if (count != 8 || !values) return 0;
        return send(18, 8, 8, values);
    // Any further type that maxType lets through lands here unless it gets its own case.
    default: // 7, 8, 11, 22
        if (count == 0) {
            if (values) return -1;
            return send(type, 0, 0, nullptr);
        }
        if (count != 1) return -1;
        if (!values) return -3;
        return send(type, 1, 4, values);
    }
}

// Unlike head and source, maxCount is not tested, and the type limits are checked only after
// MoveSingle.
int QsaVaneSub::define_medium(int medium, int type, int count, void* values) {
    const auto& rule = RuleFor(Operation::Medium, Transport::Procedure);
    if (medium > 0) return -3;
    MoveSingle(rule, type, count, values);
    if (type > rule.maxType || type < 0) return -1;
    auto send = [&](int c, int length, const void* bytes) {
        return define_medium_typed(medium, type, c, length, bytes);
    };
    // Either count 0 with null, which sends no bytes, or count 1 with one 4-byte value; mixed
    // forms give -2.
    if (type <= 6) {
        if (count == 0) {
            if (values) return -2;
            return send(0, 0, nullptr);
        }
        if (count != 1 || !values) return -2;
        return send(1, 4, values);
    }
    switch (type) {
    case 8:
        if (emptyText(values)) return -2;
        return send(count, textBytes(values), values);
    case 9:
        if (!values) return -2;
        return send(count, 4, values);
    case 10:
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
        return send(count, 0, nullptr);
    case 11:
        if (count != 8 || !values) return 0;
        return send(8, 8, values);
    default: // 7, 12
        if (values) return -2;
        return send(count, 0, nullptr);
    }
}

// No type is refused here; what does not match a special form goes on as a bare count, and any
// pointer is dropped.
int QsaVaneSub::define_router(int router, int type, int count, void* values) {
    if (type == 0 || type == 1) {
        if (count >= 0 && count <= 255) return define_router_typed(router, type, count, 0, nullptr);
        // A count outside 0 to 255 travels as a 4-byte value two types higher: type 1 with 300
        // becomes type 3, count 1, value 300. The pointer is to a local, so it is valid only
        // during the call.
        int given = count;
        return define_router_typed(router, type + 2, 1, 4, &given);
    }
    if (type == 4 && count > 0 && values)
        return define_router_typed(router, 4, count, bytesOf(count, 4), values);
    return define_router_typed(router, type, count, 0, nullptr);
}

// The count gives the room in out, in bytes for types 5 and 14 and in 4-byte elements for most
// others.
int QsaVaneSub::query_head(int head, int type, int count, void* out) {
    if (in(type, {5, 14})) {
        if (count < 0 || !out) return -4;
        return query_head_typed(head, type, count, count, out);
    }
    // Null is allowed here and sends length 0 with the count unchecked; with a buffer, count must
    // be 1.
    if (in(type, {6, 7, 9, 15, 16, 17, 18, 19, 20, 21, 22})) {
        if (!out) return query_head_typed(head, type, count, 0, nullptr);
        if (count != 1) return -4;
        return query_head_typed(head, type, 1, 4, out);
    }
    if (type == 24) {
        if (count != 3 || !out) return -4;
        return query_head_typed(head, 24, 3, 12, out);
    }
    if (in(type, {0, 1, 2, 3, 4, 8, 10, 11, 12, 13, 23})) {
        if (count < 0 || !out) return -4;
        return query_head_typed(head, type, count, bytesOf(count, 4), out);
    }
    return type == 25 ? -9 : -2;
}

int QsaVaneSub::query_source(int source, int type, int count, void* out) {
    if (!in(type, {1, 4, 5, 7, 8, 9, 10})) return -3;
    if (count < 0 || !out) return -4;
    return query_source_typed(source, type, count, bytesOf(count, 4), out);
}

// Types 11 and 12 count bytes, the others 4-byte values: count 64 gives length 64 or 256.
int QsaVaneSub::query_router(int router, int type, int count, void* out) {
    bool ints = in(type, {1, 2, 5, 6, 7, 8, 9, 10});
    if (!ints && !in(type, {11, 12})) return -3;
    if (count < 0 || !out) return -4;
    return query_router_typed(router, type, count, ints ? bytesOf(count, 4) : count, out);
}

int QsaVaneSub::query_medium(int medium, int type, int count, void* out) {
    if (type < 0 || type > 5) return -3;
    if (count < 0 || !out) return -4;
    return query_medium_typed(medium, type, count, bytesOf(count, 4), out);
}

int QsaVaneSub::query_system(int system, int type, int count, void* out) {
    if (in(type, {0, 1, 4})) {
        if (count < 0 || !out) return -4;
        return query_system_typed(system, type, count, bytesOf(count, 4), out);
    }
    // Null goes only with count 0, and a buffer only with a positive count.
    if (in(type, {2, 3, 6})) {
        if (!out) {
            if (count != 0) return -4;
            return query_system_typed(system, type, 0, 0, nullptr);
        }
        if (count <= 0) return -4;
        return query_system_typed(system, type, count, bytesOf(count, 4), out);
    }
    if (type == 5) {
        if (!out || count <= 0) return -4;
        return query_system_typed(system, 5, count, count, out);
    }
    return type == 9 ? -9 : -3;
}

// The lambda captures this call's parameters by reference, so it must not be kept after Open
// returns.
QsaWaveHandle* QsaVaneSub::open_wave(const char* name, int mode) {
    return wavehandle::Open(name, [&](QsaWaveHandle* h) { return open_wave_typed(name, mode, h); });
}

// A size of 60 is cut to 52, while 40 stays 40.
QsaWaveHandle* QsaVaneSub::open_wave_ex(const char* name, const QsaWaveOpenDesc* desc, int size) {
    if (!desc) return nullptr;
    return wavehandle::Open(name, [&](QsaWaveHandle* h) {
        return open_wave_ex_typed(name, desc, std::min(size, 52), h);
    });
}

int QsaVaneSub::close_wave(QsaWaveHandle* wave) {
    return wavehandle::Close(wave, [&](int number) { return close_wave_typed(number); });
}

int QsaVaneSub::ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) {
    return wavehandle::Control(source, wave, command, value,
                               [&](int s, int number, QsaWaveHandle* h, const int* v) {
                                   // The length follows v, the pointer Control passes in, rather
                                   // than the caller's value, so length and pointer always agree.
                                   return ctrl_wave_typed(s, number, h, command, v ? 4 : 0, v);
                               });
}

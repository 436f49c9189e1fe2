/*
 * Turns property calls with an untyped value pointer into calls of the typed cores. A define call
 * for a head, source or medium passes the limits from RuleFor and MoveSingle, then a letter from a
 * shape table selects the checks and the array that receives the value. Router defines follow
 * their own short rules, and queries group property numbers by the kind of buffer they fill.
 * Refused calls return before a core is reached; otherwise the core's result comes back unchanged.
 * Wave calls go through the wavehandle helpers, with the core wrapped in a lambda.
 */
#include "QsaVaneTypeSub.h"

#include "LegacyDefineRules.h"
#include "WaveHandles.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace {
// Value shape of each property, indexed by property number:
//   f one float, F floats(count), t text, x refused, c count alone, p pair, i one integer,
//   5 count 0 to 5 alone, 2 two floats, z count sent as 0, k count with the pointer ignored,
//   g float (codes -1/-3), o float (0 when unusable), P pair (0 when unusable), m float (-2),
//   I one integer (-2), and '*' for properties with rules of their own.
constexpr const char kHeadShapes[] = "fffFfttxfccfcxxffFpti5tcfcccccx";
// The '*' entries at 1, 2, 3 and 5 match the cases that define_source handles before it looks at
// this table. The position in the string is the property number, so an insertion would shift the
// later ones.
constexpr const char kSourceShapes[] = "2***z*zggkkgcti5ocPcocg";
constexpr const char kMediumShapes[] = "mmmmmmmctI5Pc";

using legacydefine::MoveSingle;
using legacydefine::Operation;
using legacydefine::RuleFor;
using legacydefine::Transport;

char shapeOf(const char* table, size_t size, int type) {
    // The size comes from sizeof and includes the terminating zero, hence the minus one. The
    // medium table has 13 letters and a size of 14, so type 12 is the last valid index and 13
    // gives 'x', as a negative type does.
    return type >= 0 && size_t(type) < size - 1 ? table[type] : 'x';
}

bool inSet(int type, std::initializer_list<int> set) {
    for (int t : set)
        if (t == type) return true;
    return false;
}

bool emptyText(const void* values) {
    // The null test must come first, since the second half reads the first character.
    return !values || static_cast<const char*>(values)[0] == 0;
}

// A pair record: a 32-bit integer, then a 32-bit float.
struct Pair {
    // The integer lies at offset 0 and the float at offset 4, which makes the 8 bytes that the
    // pair properties demand as their count.
    int32_t i;
    float f;
};
Pair readPair(const void* values) {
    Pair p;
    // Copying the bytes puts no alignment demand on the caller's buffer. It reads 8 bytes
    // unconditionally, so callers check for null and for a count of 8 first.
    std::memcpy(&p, values, sizeof p);
    return p;
}
} // namespace

int QsaVaneTypeSub::define_head(int head, int type, int count, void* values) {
    const auto& rule = RuleFor(Operation::Head, Transport::Message);
    // The type limit is tested before the count limit, so a call that breaks both gets -1.
    if (type > rule.maxType) return -1;
    if (count > rule.maxCount) return -2;
    MoveSingle(rule, type, count, values);
    // Taken after MoveSingle, so that both typed pointers follow if that call changes values.
    const auto* floats = static_cast<const float*>(values);
    const auto* ints = static_cast<const int*>(values);
    switch (shapeOf(kHeadShapes, sizeof kHeadShapes, type)) {
    case 'f':
        // Null is tested before the count: a null value with count 3 gives -2, not -3.
        if (!values) return -2;
        if (count != 1) return -3;
        return define_head_typed(head, type, count, nullptr, 0, nullptr, 1, floats);
    case 'F':
        if (!values) return -2;
        // A count of 0 is accepted and reaches the core with no floats, but the pointer must still
        // be non-null.
        if (count > 4 || count < 0) return -3;
        return define_head_typed(head, type, count, nullptr, 0, nullptr, count, floats);
    case 't':
        // A negative count returns 1 without calling the core, before the text is looked at.
        if (count < 0) return 1;
        if (emptyText(values)) return -2;
        return define_head_typed(head, type, count, static_cast<const char*>(values), 0, nullptr, 0,
                                 nullptr);
    case 'c':
        // The count itself is the setting here, so a value pointer is refused.
        if (values) return -2;
        return define_head_typed(head, type, count, nullptr, 0, nullptr, 0, nullptr);
    case 'p': {
        // The count is a size in bytes for this shape. A wrong size returns 0 rather than a
        // negative code, and nothing is sent.
        if (count != 8) return 0;
        if (!values) return -2;
        Pair p = readPair(values);
        return define_head_typed(head, type, count, nullptr, 1, &p.i, 1, &p.f);
    }
    case 'i':
        if (!values) return -3;
        // Sends 1 as the count whatever the caller passed, because exactly one integer is read.
        return define_head_typed(head, type, 1, nullptr, 1, ints, 0, nullptr);
    case '5':
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
        return define_head_typed(head, type, count, nullptr, 0, nullptr, 0, nullptr);
    default:
        return -1;
    }
}

int QsaVaneTypeSub::define_source(int source, int type, int count, void* values) {
    const auto& rule = RuleFor(Operation::Source, Transport::Message);
    if (type > rule.maxType) return -1;
    if (count > rule.maxCount) return -2;
    MoveSingle(rule, type, count, values);
    // Lies one past the last table entry, 22, and would otherwise end as -1. The limit checks
    // above still come first.
    if (type == 23) return 0;
    const auto* floats = static_cast<const float*>(values);
    const auto* ints = static_cast<const int*>(values);
    // Shared sender for properties with floats or none. The type is a parameter because some cases
    // send another number than the one they got, and a float count of 0 also forces a null
    // pointer.
    auto send = [&](int t, int n, int floatCount) {
        return define_source_typed(source, t, n, nullptr, 0, nullptr, floatCount,
                                   floatCount ? floats : nullptr);
    };
    switch (type) {
    case 1:
        if (count > 30 || count < 0) return -2;
        // Without values the call becomes property 2: count 4 with null sends type 2 and count 4,
        // while count 4 with values sends type 1 and four floats.
        if (!values) return send(2, count, 0);
        return send(1, count, count);
    case 2:
        if (values) return -1;
        if (count < 0 || count > 30) return -2;
        return send(2, count, 0);
    case 3:
        if (count <= 0) {
            if (values) return -3;
            // A negative count becomes property 4 and a zero count stays property 3, both sent
            // with count 0. So type 3 with count -1 sends the same as a direct call with type 4.
            return send(count < 0 ? 4 : 3, 0, 0);
        }
        if (count > 2) return -2;
        if (!values) return -1;
        return send(3, count, count);
    case 5:
        if (values) return -3;
        // A negative count turns into property 6 with count 0; a count of 7 is sent as property 5
        // with 7.
        if (count < 0) return send(6, 0, 0);
        return send(5, count, 0);
    default:
        break;
    }
    switch (shapeOf(kSourceShapes, sizeof kSourceShapes, type)) {
    case '2':
        if (count != 2) return -2;
        if (!values) return -3;
        return send(type, count, 2);
    case 'z':
        // Whatever count and pointer passed the earlier checks are dropped.
        return send(type, 0, 0);
    case 'k':
        return send(type, count, 0);
    case 'c':
        if (values) return -2;
        return send(type, count, 0);
    case 't':
        if (count < 0) return 1;
        if (emptyText(values)) return -2;
        return define_source_typed(source, type, count, static_cast<const char*>(values), 0,
                                   nullptr, 0, nullptr);
    case 'i':
        if (!values) return -3;
        return define_source_typed(source, type, count, nullptr, 1, ints, 0, nullptr);
    case '5':
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
        return send(type, count, 0);
    case 'o':
        // An unusable value returns 0 and sends nothing, unlike the 'g' shape, which reports a
        // negative code for the same input.
        if (count != 1 || !values) return 0;
        return send(type, count, 1);
    case 'P': {
        if (count != 8 || !values) return 0;
        Pair p = readPair(values);
        return define_source_typed(source, type, count, nullptr, 1, &p.i, 1, &p.f);
    }
    case 'g':
        // The count is tested before the pointer, so count 2 with null gives -1.
        if (count != 1) return -1;
        if (!values) return -3;
        return send(type, count, 1);
    default:
        return -1;
    }
}

int QsaVaneTypeSub::define_medium(int medium, int type, int count, void* values) {
    const auto& rule = RuleFor(Operation::Medium, Transport::Message);
    // Accepts only zero or negative medium numbers, and is tested before the property number:
    // medium 1 with an unknown type gives -3.
    if (medium > 0) return -3;
    MoveSingle(rule, type, count, values);
    if (type > rule.maxType) return -1;
    const auto* floats = static_cast<const float*>(values);
    const auto* ints = static_cast<const int*>(values);
    switch (shapeOf(kMediumShapes, sizeof kMediumShapes, type)) {
    case 'm':
        if (count != 1 || !values) return -2;
        return define_medium_typed(medium, type, count, nullptr, 0, nullptr, 1, floats);
    case 'c':
        if (values) return -2;
        return define_medium_typed(medium, type, count, nullptr, 0, nullptr, 0, nullptr);
    case 't':
        // Has no early return for a negative count, unlike the head and source versions; the count
        // is passed on as given.
        if (emptyText(values)) return -2;
        return define_medium_typed(medium, type, count, static_cast<const char*>(values), 0,
                                   nullptr, 0, nullptr);
    case 'I':
        if (!values) return -2;
        // Passes the caller's count on, where the head and source versions send 1.
        return define_medium_typed(medium, type, count, nullptr, 1, ints, 0, nullptr);
    case '5':
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
        return define_medium_typed(medium, type, count, nullptr, 0, nullptr, 0, nullptr);
    case 'P': {
        if (count != 8 || !values) return 0;
        Pair p = readPair(values);
        return define_medium_typed(medium, type, count, nullptr, 1, &p.i, 1, &p.f);
    }
    default:
        return -1;
    }
}

int QsaVaneTypeSub::define_router(int router, int type, int count, void* values) {
    if (type == 0 || type == 1) {
        if (count >= 0 && count <= 255) return define_router_typed(router, type, count, 0, nullptr);
        // A count outside 0 to 255 travels as an integer under a type two higher: type 0 with
        // count 300 is sent as type 2, count 1 and the integer 300. The address of the parameter
        // is valid only during the call.
        return define_router_typed(router, type + 2, 1, 1, &count);
    }
    if (type == 4 && count > 0 && values)
        return define_router_typed(router, type, count, count, static_cast<const int*>(values));
    // Reached by other types as well, and by type 4 without a usable list. The pointer is dropped
    // and the core decides about the type.
    return define_router_typed(router, type, count, 0, nullptr);
}

int QsaVaneTypeSub::query(QueryCore core, int object, int type, int count, void* out, Read read) {
    // Give the core somewhere to write its lengths; they are dropped on return, so callers learn
    // only the result code.
    unsigned textLength = 0, intCount = 0, floatCount = 0;
    char* text = read == Read::Text ? static_cast<char*>(out) : nullptr;
    int* ints = read == Read::Ints ? static_cast<int*>(out) : nullptr;
    float* floats = read == Read::Floats ? static_cast<float*>(out) : nullptr;
    // Calling through the member pointer still dispatches virtually, so the subclass's override
    // runs. Buffers not chosen by read are null with capacity 0.
    return (this->*core)(object, type, count, text, text ? count : 0, &textLength, ints,
                         ints ? count : 0, &intCount, floats, floats ? count : 0, &floatCount);
}

namespace {
// Checks of a query that reads one integer, or nothing when no buffer is given.
int singleIntCheck(int count, const void* out) {
    // With a buffer the count must be exactly 1, without one exactly 0: a buffer with count 2
    // gives -4, null with count 1 gives -5.
    if (out) return count != 1 ? -4 : 0;
    return count != 0 ? -5 : 0;
}
} // namespace

int QsaVaneTypeSub::query_head(int head, int type, int count, void* out) {
    const QueryCore core = &QsaVaneTypeSub::query_head_typed;
    // Query numbers have their own meaning, apart from the define tables: property 6 is a text
    // when defined but one integer when queried. The four groups cover 0 to 24; other types give
    // -3 whatever the buffer.
    if (inSet(type, {5, 14})) {
        if (count < 0 || !out) return -4;
        return query(core, head, type, count, out, Read::Text);
    }
    if (inSet(type, {6, 7, 9, 15, 16, 17, 18, 19, 20, 21, 22})) {
        if (int code = singleIntCheck(count, out)) return code;
        return query(core, head, type, count, out, out ? Read::Ints : Read::Nothing);
    }
    if (type == 24) {
        if (count < 0 || !out) return -4;
        // The one head property read as an integer array, with count as its capacity, so it
        // bypasses the single integer check.
        return query(core, head, type, count, out, Read::Ints);
    }
    if (inSet(type, {0, 1, 2, 3, 4, 8, 10, 11, 12, 13, 23})) {
        if (count < 0 || !out) return -4;
        return query(core, head, type, count, out, Read::Floats);
    }
    return -3;
}

int QsaVaneTypeSub::query_source(int source, int type, int count, void* out) {
    const QueryCore core = &QsaVaneTypeSub::query_source_typed;
    if (inSet(type, {1, 4, 5, 7, 8, 9, 10})) {
        if (count < 0 || !out) return -4;
        return query(core, source, type, count, out, Read::Floats);
    }
    if (inSet(type, {0, 2, 3, 6})) {
        if (int code = singleIntCheck(count, out)) return code;
        return query(core, source, type, count, out, out ? Read::Ints : Read::Nothing);
    }
    return -3;
}

int QsaVaneTypeSub::query_router(int router, int type, int count, void* out) {
    const QueryCore core = &QsaVaneTypeSub::query_router_typed;
    if (inSet(type, {1, 2, 5, 6, 7, 8, 9, 10})) {
        if (count < 0 || !out) return -4;
        return query(core, router, type, count, out, Read::Ints);
    }
    if (inSet(type, {11, 12})) {
        if (count < 0 || !out) return -4;
        return query(core, router, type, count, out, Read::Text);
    }
    // These numbers get -9 instead of the -3 for unknown types, without a look at count or buffer.
    if (inSet(type, {0, 3, 4})) return -9;
    return -3;
}

int QsaVaneTypeSub::query_medium(int medium, int type, int count, void* out) {
    if (type < 0 || type > 5) return -3;
    if (count < 0 || !out) return -4;
    // Comes after the sign test, so a count of 0 or 2 gives -5 while -1 gives -4.
    if (count != 1) return -5;
    return query(&QsaVaneTypeSub::query_medium_typed, medium, type, count, out, Read::Floats);
}

int QsaVaneTypeSub::query_system(int system, int type, int count, void* out) {
    const QueryCore core = &QsaVaneTypeSub::query_system_typed;
    if (inSet(type, {0, 1, 4})) {
        if (count <= 0 || !out) return -4;
        return query(core, system, type, count, out, Read::Floats);
    }
    if (inSet(type, {2, 3, 6})) {
        // Several integers are allowed here: a buffer with count 3 passes with capacity 3. Without
        // a buffer the count must be 0.
        if (out && count <= 0) return -4;
        if (!out && count != 0) return -5;
        return query(core, system, type, count, out, out ? Read::Ints : Read::Nothing);
    }
    if (type == 5) {
        if (count <= 0 || !out) return -4;
        return query(core, system, type, count, out, Read::Text);
    }
    if (type == 9) return -9;
    return -3;
}

QsaWaveHandle* QsaVaneTypeSub::open_wave(const char* name, int mode) {
    // The lambda captures the arguments by reference, so it must not be kept beyond this call.
    return wavehandle::Open(name, [&](QsaWaveHandle* h) { return open_wave_typed(name, mode, h); });
}

QsaWaveHandle* QsaVaneTypeSub::open_wave_ex(const char* name, const QsaWaveOpenDesc* desc,
                                            int size) {
    // Refused before a handle is requested, so the core never gets a null descriptor from here.
    if (!desc) return nullptr;
    return wavehandle::Open(
        name, [&](QsaWaveHandle* h) { return open_wave_ex_typed(name, desc, size, h); });
}

int QsaVaneTypeSub::close_wave(QsaWaveHandle* wave) {
    return wavehandle::Close(wave, [&](int number) { return close_wave_typed(number); });
}

int QsaVaneTypeSub::ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) {
    return wavehandle::Control(source, wave, command, value,
                               [&](int s, int number, QsaWaveHandle* h, const int* v) {
                                   // Turns the optional value into a count of 1 or 0, so the core
                                   // needn't infer it from the pointer.
                                   return ctrl_wave_typed(s, number, h, command, v ? 1 : 0, v);
                               });
}

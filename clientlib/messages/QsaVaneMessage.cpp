/*
 * Turns messages into bytes and back, guided by two tables that give the field kinds of each
 * identifier. The builders append typed fields, Write checks them against the request row while it
 * sends, and Read follows the answer row of the expected identifier. A message starts with three
 * 32-bit words (id, status, reserved); a counted field is a 32-bit element count followed by its
 * data. Both directions work as they go, so a failure can leave a message half sent or half read
 * and the stream out of step.
 */
#include "QsaVaneMessage.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Scalars and counts go through putLe and getLe and do not depend on this; only the vector data
// does.
static_assert(std::endian::native == std::endian::little,
              "vectors are sent as they lie in memory: little-endian targets only");

namespace {
// Field kinds per identifier as digits ('0' int32 ... '8' float64 vector), each ended by '9'.
constexpr const char* kRequestRows[] = {
    "9",              // 0
    "00009",          // 1 init: driver, head, sources, flags
    "9",              // 2 update_audio
    "09",             // 3 hold_audio
    "009",            // 4 close
    "9",              // 5 close_all
    "01111119",       // 6 locate_head: head, pose
    "009",            // 7 select_source
    "0119",           // 8 direct_source
    "01111119",       // 9 locate_source
    "019",            // 10 amplfy_source
    "09",             // 11 pmeter_source
    "001119",         // 12 set_rel_pos
    "9",              // 13
    "009",            // 14 fetch_message: index, buffer length
    "009",            // 15 fetch_error
    "009",            // 16 fetch_version
    "09",             // 17 fetch_value
    "9",              // 18
    "9",              // 19
    "9",              // 20
    "09",             // 21 test_avane
    "09",             // 22 reset_avane
    "09",             // 23
    "029",            // 24 set_clock
    "09",             // 25 get_clock
    "0029",           // 26 sync_clock
    "0029",           // 27 queue_events: first, third, second argument
    "9",              // 28 set_events
    "0229",           // 29 clear_events
    "9",              // 30
    "9",              // 31
    "9",              // 32
    "00349",          // 33 WriteFileChunk: type, offset, name, data
    "00039",          // 34 QueryFile: mode, offset, capacity, name
    "00339",          // 35 RenameFile: old type, new type, old name, new name
    "039",            // 36 RemoveFile
    "039",            // 37 UpdateDatabaseEntry: kind, name
    "039",            // 38 open_wave: mode, name
    "0003679",        // 39 ctrl_wave: source, wave, command, text, value, floats
    "09",             // 40 close_wave
    "0003679",        // 41 define_head: object, type, count, text, ints, floats
    "0003679",        // 42 define_source
    "0003679",        // 43 define_medium
    "0003679",        // 44 define_router
    "0009",           // 45
    "09",             // 46 ServerDescription
    "039",            // 47 load_events
    "039",            // 48 save_events
    "00000000135559", // 49 open_wave_ex: 0, size, words 0-5, word 6, name, three 8-byte pairs
    "000000066389",   // 50 Execute
    "0000009",        // 51 query_head: object, type, count, text, int and float capacity
    "0000009",        // 52 query_source
    "0000009",        // 53 query_router
    "0607070707079",  // 54 locate_head_ex: head, words 0-1, five groups
    "0607070707079",  // 55 locate_source_ex
    "0000009",        // 56 query_medium
    "0000009",        // 57 query_system
};

constexpr const char* kWave = "0110000000000009"; // result, a, b, twelve values
// Indexed by the request's identifier, twelve to a line. Identifier 25 (get_clock) is thus the
// second entry of the third line, "029". A bare "9" is an answer of the header alone.
constexpr const char* kAnswerRows[] = {
    "9",  "09",  "9",     "09",    "09",    "9",     "9",  "09", "09",    "9",     "9",    "019",
    "09", "9",   "039",   "039",   "039",   "09",    "9",  "9",  "9",     "09",    "09",   "09",
    "09", "029", "09",    "09",    "09",    "09",    "9",  "9",  "9",     "09",    "049",  "09",
    "09", "9",   kWave,   kWave,   "09",    "09",    "09", "09", "09",    "09",    "3339", "09",
    "09", kWave, "06389", "06379", "06379", "06379", "9",  "9",  "06379", "06379",
};
// Catches a row added or lost in either table, but not two rows swapped.
static_assert(std::size(kRequestRows) == 58 && std::size(kAnswerRows) == 58);

// Each of these also has the bare row "9" in kAnswerRows. The reverse does not hold: 0 and 13 have
// that row and are not listed.
constexpr int kOneWay[] = {2, 5, 6, 9, 10, 37, 54, 55};

// Bytes per element of a counted field. Scalars give 0, and since readRow divides by the result,
// it asks only for counted kinds.
size_t elementSize(int kind) {
    switch (kind) {
    case QsaKind::Text:
    case QsaKind::Bytes:
        return 1;
    case QsaKind::Int32s:
    case QsaKind::Float32s:
        return 4;
    case QsaKind::Float64s:
        return 8;
    default:
        return 0;
    }
}

// Lowest byte first: 0x0102 with width 4 becomes 02 01 00 00. Bits above the width are dropped.
void putLe(uint8_t* p, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint64_t getLe(const uint8_t* p, int width) {
    uint64_t v = 0;
    // Each byte is widened before the shift, because shifting a plain int by 32 or more is
    // undefined.
    for (int i = 0; i < width; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Scalars gathered until a counted field or the end of the row.
class Gather {
public:
    explicit Gather(QsaByteStream& s) : s_(s) {}
    bool put(uint64_t v, int width) {
        // Makes room first when the value would not fit. 64 four-byte values fill the 256 bytes
        // exactly, so the 65th is the one that sends them on.
        if (n_ + size_t(width) > sizeof buf_ && !flush(false)) return false;
        putLe(buf_ + n_, v, width);
        n_ += size_t(width);
        return true;
    }
    bool flush(bool final) {
        // A final flush goes through even with nothing gathered: the stream may still hold a count
        // or data written past this buffer, and the empty SendBytes call pushes it out.
        if (n_ == 0 && !final) return true;
        bool ok = s_.SendBytes(buf_, int(n_), final);
        n_ = 0;
        return ok;
    }

private:
    QsaByteStream& s_;
    uint8_t buf_[256];
    size_t n_ = 0;
};

// SendBytes takes its length as an int, so large data goes in steps of 1 MiB. Nothing is flushed
// here; the end of Write does that. A length of 0 never touches the pointer.
bool sendChunks(QsaByteStream& s, const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    constexpr size_t kStep = 1u << 20;
    while (length > 0) {
        size_t step = std::min(length, kStep);
        if (!s.SendBytes(p, int(step), false)) return false;
        p += step;
        length -= step;
    }
    return true;
}

// The count is in elements, not bytes, as it is sent on the wire. The pointer belongs to the field
// and is valid while the field is unchanged.
const void* counted(const QsaMessageField& f, size_t* count) {
    switch (f.kind) {
    case QsaKind::Text:
    case QsaKind::Bytes:
        *count = f.bytes.size();
        return f.bytes.data();
    case QsaKind::Int32s:
        *count = f.ints.size();
        return f.ints.data();
    case QsaKind::Float32s:
        *count = f.floats.size();
        return f.floats.data();
    case QsaKind::Float64s:
        *count = f.doubles.size();
        return f.doubles.data();
    default:
        *count = 0;
        return nullptr;
    }
}

// Reads `bytes` bytes into `out` in steps, so that a count the stream cannot back is never
// allocated at once.
template <class V> bool receiveInto(QsaByteStream& s, V& out, uint32_t count, size_t width) {
    out.clear();
    constexpr size_t kStep = 64 * 1024;
    size_t total = size_t(count) * width, got = 0;
    while (got < total) {
        size_t step = std::min(kStep, total - got);
        // Both the step size and the total are multiples of width, so no element is split between
        // steps. For 20000 float64 values (160000 bytes) the vector grows to 8192, 16384 and then
        // 20000 elements.
        out.resize((got + step) / width);
        if (!s.ReceiveBytes(reinterpret_cast<uint8_t*>(out.data()) + got, int(step))) return false;
        got += step;
    }
    return true;
}

// Field() returns a reference to this for a missing index, so it has to outlive every message.
const QsaMessageField kNoField{};
bool readRow(QsaByteStream& stream, QsaMessage& m, int expectedId, const char* row);
} // namespace

std::string_view QsaMessageField::text() const {
    if (bytes.empty()) return {};
    // The last byte counts as the terminator and is left out whatever it holds: "abc" with its
    // zero gives 3 characters, and four bytes "abcd" without one give "abc". An earlier zero ends
    // the text sooner. The view points into the field.
    return std::string_view(bytes.data(), strnlen(bytes.data(), bytes.size() - 1));
}

// Builders never throw: a failed allocation marks the message broken.
template <class F> QsaMessage& QsaMessage::add(uint8_t kind, F fill) {
    try {
        auto& f = fields.emplace_back();
        f.kind = kind;
        fill(f);
    } catch (...) {
        // The field may be missing or half filled by now; Write refuses a broken message before it
        // sends a byte.
        broken = true;
    }
    return *this;
}

QsaMessage& QsaMessage::Int(int32_t v) {
    return add(QsaKind::Int32, [&](QsaMessageField& f) { f.i32 = v; });
}
QsaMessage& QsaMessage::Float(float v) {
    return add(QsaKind::Float32, [&](QsaMessageField& f) { f.f32 = v; });
}
QsaMessage& QsaMessage::Double(double v) {
    return add(QsaKind::Float64, [&](QsaMessageField& f) { f.f64 = v; });
}
QsaMessage& QsaMessage::Int64(int64_t v) {
    return add(QsaKind::Int64, [&](QsaMessageField& f) { f.i64 = v; });
}
QsaMessage& QsaMessage::Text(const char* text) {
    return add(QsaKind::Text, [&](QsaMessageField& f) {
        // The terminator is stored and sent, so "" has a count of 1 and a null pointer a count of
        // 0. text() reads both as empty.
        if (text) f.bytes.assign(text, std::strlen(text) + 1);
    });
}
QsaMessage& QsaMessage::Bytes(const void* data, size_t length) {
    return add(QsaKind::Bytes, [&](QsaMessageField& f) {
        // A null pointer with a length gives an empty field and does not mark the message broken.
        // The vector builders below do the same.
        if (data && length) f.bytes.assign(static_cast<const char*>(data), length);
    });
}
QsaMessage& QsaMessage::Ints(const int32_t* values, size_t count) {
    return add(QsaKind::Int32s, [&](QsaMessageField& f) {
        if (values && count) f.ints.assign(values, values + count);
    });
}
QsaMessage& QsaMessage::Floats(const float* values, size_t count) {
    return add(QsaKind::Float32s, [&](QsaMessageField& f) {
        if (values && count) f.floats.assign(values, values + count);
    });
}
QsaMessage& QsaMessage::Doubles(const double* values, size_t count) {
    return add(QsaKind::Float64s, [&](QsaMessageField& f) {
        if (values && count) f.doubles.assign(values, values + count);
    });
}

// An index past the end gives the shared blank field, so callers can read an answer without
// checking how many fields it has.
const QsaMessageField& QsaMessage::Field(size_t i) const {
    return i < fields.size() ? fields[i] : kNoField;
}

// Null for an identifier outside 0 to 57, which Write and readRow turn into a failure.
const char* QsaRequestRow(int id) {
    return id >= 0 && id < int(std::size(kRequestRows)) ? kRequestRows[id] : nullptr;
}
const char* QsaAnswerRow(int id) {
    return id >= 0 && id < int(std::size(kAnswerRows)) ? kAnswerRows[id] : nullptr;
}
bool QsaIsOneWay(int id) {
    return std::find(std::begin(kOneWay), std::end(kOneWay), id) != std::end(kOneWay);
}

// Walks the row and the fields side by side. A wrong kind, a missing field or one too many fails,
// and by then earlier parts may already be with the stream.
bool QsaCodec::Write(QsaByteStream& stream, const QsaMessage& m) {
    if (m.broken || m.id < 0 || m.id > QsaMessage::kMaxId) return false;
    const char* row = QsaRequestRow(m.id);
    if (!row) return false;
    Gather g(stream);
    // These three results need no check: 12 bytes fit the empty buffer, so put() does not reach
    // the stream.
    g.put(uint32_t(m.id), 4);
    g.put(uint32_t(m.status), 4);
    g.put(uint32_t(m.reserved), 4);
    size_t next = 0;
    for (const char* k = row;; ++k) {
        int kind = *k - '0';
        // Succeeds only when the row and the fields end together; the final flush then sends the
        // whole message out.
        if (kind == QsaKind::End) return next == m.fields.size() && g.flush(true);
        if (next >= m.fields.size()) return false;
        const QsaMessageField& f = m.fields[next++];
        if (f.kind != kind) return false;
        uint64_t bits = 0;
        switch (kind) {
        case QsaKind::Int32:
            if (!g.put(uint32_t(f.i32), 4)) return false;
            break;
        case QsaKind::Float32:
            if (!g.put(std::bit_cast<uint32_t>(f.f32), 4)) return false;
            break;
        case QsaKind::Float64:
            bits = std::bit_cast<uint64_t>(f.f64);
            if (!g.put(bits, 8)) return false;
            break;
        case QsaKind::Int64:
            if (!g.put(uint64_t(f.i64), 8)) return false;
            break;
        case QsaKind::Text:
        case QsaKind::Bytes:
        case QsaKind::Int32s:
        case QsaKind::Float32s:
        case QsaKind::Float64s: {
            size_t n = 0;
            const void* data = counted(f, &n);
            // The count has only 32 bits on the wire.
            if (n > UINT32_MAX) return false;
            uint8_t c[4];
            putLe(c, n, 4);
            // The gathered scalars must leave before the count and the data, which bypass the
            // gather buffer; otherwise they would arrive after fields that follow them.
            if (!g.flush(false) || !stream.SendBytes(c, 4, false) ||
                !sendChunks(stream, data, n * elementSize(kind)))
                return false;
            break;
        }
        default:
            return false;
        }
    }
}

bool QsaCodec::Read(QsaByteStream& stream, QsaMessage& m, int expectedId) {
    return ReadRow(stream, m, expectedId, QsaAnswerRow(expectedId));
}

// The row must end with '9', as that digit alone ends a successful walk.
bool QsaCodec::ReadRow(QsaByteStream& stream, QsaMessage& m, int expectedId, const char* row) {
    try {
        return readRow(stream, m, expectedId, row);
    } catch (...) { // an answer field that cannot be allocated fails the read
        return false;
    }
}

namespace {
bool readRow(QsaByteStream& stream, QsaMessage& m, int expectedId, const char* row) {
    if (!row) return false;
    uint8_t head[QsaMessage::kHeaderSize];
    if (!stream.ReceiveBytes(head, sizeof head)) return false;
    m.id = int32_t(getLe(head, 4));
    m.status = int32_t(getLe(head + 4, 4));
    m.reserved = int32_t(getLe(head + 8, 4));
    m.fields.clear();
    // The header is stored before this check, so after a mismatch the caller can still see the id
    // and status that came. The fields of that message stay unread in the stream.
    if (m.id != expectedId) return false;
    for (const char* k = row;; ++k) {
        int kind = *k - '0';
        if (kind == QsaKind::End) return true;
        // Added before its bytes arrive, so a failed read leaves the fields up to and including
        // the one that failed.
        QsaMessageField& f = m.fields.emplace_back();
        f.kind = uint8_t(kind);
        uint8_t b[8];
        switch (kind) {
        case QsaKind::Int32:
        case QsaKind::Float32:
            if (!stream.ReceiveBytes(b, 4)) return false;
            // The same four bytes are kept as an integer and as a float, and kind tells which one
            // is meant. The eight-byte case below does likewise.
            f.i32 = int32_t(getLe(b, 4));
            f.f32 = std::bit_cast<float>(uint32_t(f.i32));
            break;
        case QsaKind::Float64:
        case QsaKind::Int64:
            if (!stream.ReceiveBytes(b, 8)) return false;
            f.i64 = int64_t(getLe(b, 8));
            f.f64 = std::bit_cast<double>(uint64_t(f.i64));
            break;
        case QsaKind::Text:
        case QsaKind::Bytes:
        case QsaKind::Int32s:
        case QsaKind::Float32s:
        case QsaKind::Float64s: {
            if (!stream.ReceiveBytes(b, 4)) return false;
            uint32_t n = uint32_t(getLe(b, 4));
            size_t width = elementSize(kind);
            // Compares by division, so a huge count cannot overflow a product. The limit is in
            // bytes: eight-byte elements may number an eighth of it. A count of 0 passes and gives
            // an empty field.
            if (n > QsaMessage::kMaxFieldBytes / width) return false;
            bool ok = kind == QsaKind::Int32s     ? receiveInto(stream, f.ints, n, width)
                      : kind == QsaKind::Float32s ? receiveInto(stream, f.floats, n, width)
                      : kind == QsaKind::Float64s ? receiveInto(stream, f.doubles, n, width)
                                                  : receiveInto(stream, f.bytes, n, width);
            if (!ok) return false;
            break;
        }
        // A digit in the row that names no kind fails the read.
        default:
            return false;
        }
    }
}
} // namespace

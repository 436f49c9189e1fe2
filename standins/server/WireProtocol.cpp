/*
 * Turns bytes from a connected socket into named request fields and builds the bytes of answers,
 * little-endian in both directions. The row table drives decoding: a 12-byte header gives the id,
 * the id picks a row, and each token of the row says how to read the next field, so values are
 * later found by name and not by position. A reader keeps its receive buffer and its share of the
 * byte budget from one request to the next, so one reader has to serve a connection for as long as
 * it is read. Answers start with the same three header words and use the same counted forms.
 */
#include "WireProtocol.h"

#include "rpc/ByteBudget.h"

#include <QsaFnNames.h>
#include <QsaVaneUni.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace vkserver {
namespace {

// Requests by id: "name:kind" tokens; a digit after a scalar kind makes a fixed run.
constexpr const char* kRows[] = {
    "",                                  // 0
    "driver:i head:i sources:i flags:i", // 1 init
    "",                                  // 2 update_audio
    "flag:i",                            // 3 hold_audio
    "driver:i head:i",                   // 4 close
    "",                                  // 5 close_all
    "head:i pose:f6",                    // 6 locate_head
    "source:i channel:i",                // 7 select_source
    "source:i a:f b:f",                  // 8 direct_source
    "source:i pose:f6",                  // 9 locate_source
    "source:i gain:f",                   // 10 amplfy_source
    "source:i",                          // 11 pmeter_source
    "a:i b:i x:f y:f z:f",               // 12 set_rel_pos
    "",                                  // 13
    "index:i length:i",                  // 14 fetch_message
    "index:i length:i",                  // 15 fetch_error
    "index:i length:i",                  // 16 fetch_version
    "what:i",                            // 17 fetch_value
    "",
    "",
    "",                // 18 to 20
    "head:i",          // 21 test_avane
    "head:i",          // 22 reset_avane
    "value:i",         // 23
    "a:i time:d",      // 24 set_clock
    "a:i",             // 25 get_clock
    "a:i b:i time:d",  // 26 sync_clock
    "a:i b:i time:d",  // 27 queue_events
    "",                // 28 set_events
    "a:i from:d to:d", // 29 clear_events
    "",
    "",
    "",                                                  // 30 to 32
    "type:i offset:i name:t data:b",                     // 33 WriteFileChunk
    "mode:i offset:i capacity:i name:t",                 // 34 QueryFile
    "old_type:i new_type:i old_name:t new_name:t",       // 35 RenameFile
    "type:i name:t",                                     // 36 RemoveFile
    "kind:i name:t",                                     // 37 UpdateDatabaseEntry
    "mode:i name:t",                                     // 38 open_wave
    "source:i wave:i command:i text:t value:I floats:F", // 39 ctrl_wave
    "wave:i",                                            // 40 close_wave
    "object:i type:i count:i text:t ints:I floats:F",    // 41 define_head
    "object:i type:i count:i text:t ints:I floats:F",    // 42 define_source
    "object:i type:i count:i text:t ints:I floats:F",    // 43 define_medium
    "object:i type:i count:i text:t ints:I floats:F",    // 44 define_router
    "a:i b:i c:i",                                       // 45
    "kind:i",                                            // 46 ServerDescription
    "a:i file:t",                                        // 47 load_events
    "a:i file:t",                                        // 48 save_events
    "zero:i size:i desc:i6 rate:f name:t loop_count:q loop_start:q loop_end:q", // 49
    "kind:i class:i command:i flag:i text_capacity:i real_capacity:i int_capacity:i "
    "address:I ints:I text:t reals:D",                                         // 50 Execute
    "object:i type:i count:i text_capacity:i int_capacity:i float_capacity:i", // 51
    "object:i type:i count:i text_capacity:i int_capacity:i float_capacity:i", // 52
    "object:i type:i count:i text_capacity:i int_capacity:i float_capacity:i", // 53
    "object:i words:I id0:i values0:F id1:i values1:F id2:i values2:F id3:i values3:F "
    "id4:i values4:F", // 54 locate_head_ex
    "object:i words:I id0:i values0:F id1:i values1:F id2:i values2:F id3:i values3:F "
    "id4:i values4:F", // 55 locate_source_ex
    "object:i type:i count:i text_capacity:i int_capacity:i float_capacity:i", // 56
    "object:i type:i count:i text_capacity:i int_capacity:i float_capacity:i", // 57
};
// Rows are found by position, so a dropped or added line would shift every id after it. This
// catches a wrong count but not two rows swapped; RequestRow repeats the 58 and has to change with
// it.
static_assert(sizeof kRows / sizeof kRows[0] == 58);

constexpr int kOneWay[] = {2, 5, 6, 9, 10, 37, 54, 55};

// The cast to 64 bits comes before the shift, as an int could not be shifted by 32 or more. The
// bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300 on a host of either byte order.
uint64_t le(const uint8_t* p, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Copies the bit pattern; a cast would convert the integer's value instead, and reading through a
// float pointer would break the aliasing rules.
float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
double asDouble(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void jsonString(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// JSON has no notation for infinity or NaN, hence null. Nine significant digits are enough to tell
// any two float32 values apart; a float64 is rounded to them.
void jsonReal(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    out += b;
}
} // namespace

// An empty row and a null one differ: with "" a request is complete after its header, with null
// Read answers UnknownId. Negative ids give null too.
const char* RequestRow(int id) {
    return id >= 0 && id < 58 ? kRows[id] : nullptr;
}

bool IsOneWay(int id) {
    for (int k : kOneWay)
        if (k == id) return true;
    return false;
}

// Gives the first field of that name. The pointer points into `fields`, so it ends with the next
// Read into this request.
const WireField* WireRequest::Find(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

int32_t WireRequest::Int(std::string_view name) const {
    return int32_t(Int64(name));
}

// A missing field and an empty vector both give 0, the same as a 0 that was sent; for a run or a
// vector this is its first value.
int64_t WireRequest::Int64(std::string_view name) const {
    const WireField* f = Find(name);
    return f && !f->ints.empty() ? f->ints[0] : 0;
}

double WireRequest::Real(std::string_view name) const {
    const WireField* f = Find(name);
    return f && !f->reals.empty() ? f->reals[0] : 0.0;
}

// The count on the wire includes the terminator. Three bytes "ab\0" give "ab"; a single "\0" gives
// an empty text with `present` true; a count of 0 gives an empty text with `present` false.
// strnlen stops at the end of the field when the sender left out the terminator.
std::string WireRequest::Text(std::string_view name, bool* present) const {
    const WireField* f = Find(name);
    if (present) *present = f && !f->bytes.empty();
    if (!f || f->bytes.empty()) return {};
    return std::string(f->bytes.c_str(), strnlen(f->bytes.c_str(), f->bytes.size()));
}

std::vector<int32_t> WireRequest::Ints(std::string_view name) const {
    std::vector<int32_t> v;
    if (const WireField* f = Find(name))
        for (int64_t x : f->ints) v.push_back(int32_t(x));
    return v;
}

std::vector<double> WireRequest::Reals(std::string_view name) const {
    const WireField* f = Find(name);
    return f ? f->reals : std::vector<double>{};
}

// Walks the fields in row order and cuts long values, so a large request still makes a short line.
// The header's status and reserved words are not part of it.
std::string WireRequest::Json() const {
    std::string out = "{\"op\":";
    const char* op = QsaFn::NameOf(id);
    jsonString(out, op ? op : "none");
    out += ",\"id\":" + std::to_string(id);
    for (const auto& f : fields) {
        out += ',';
        jsonString(out, f.name);
        out += ':';
        // A run is an array whatever its scalar kind, so "pose:f6" is written as [..] while
        // "gain:f" is a bare number.
        bool array = f.run || f.kind == 'I' || f.kind == 'F' || f.kind == 'D';
        size_t length = 0; // of a value cut short
        if (f.kind == 't' || f.kind == 'b') {
            // Text ends at its first zero byte, so the terminator is not written; a 'b' value
            // keeps its zeros, which jsonString escapes.
            std::string_view v = f.kind == 't' ? std::string_view(f.bytes.c_str()) : f.bytes;
            if (f.kind == 't' && f.bytes.empty()) {
                out += "null";
            } else if (v.size() > kJournalTextBytes) {
                // v[cut] is the first byte left out. If it continues a UTF-8 character, the cut
                // moves back to that character's first byte: with a two-byte character at 255 and
                // 256, the cut goes from 256 to 255 and the character is dropped whole.
                size_t cut = kJournalTextBytes;
                while (cut > 0 && (uint8_t(v[cut]) & 0xC0) == 0x80) --cut; // whole characters
                jsonString(out, v.substr(0, cut));
                length = v.size();
            } else {
                jsonString(out, v);
            }
        } else {
            const bool ints = f.kind == 'i' || f.kind == 'q' || f.kind == 'I';
            const size_t n = ints ? f.ints.size() : f.reals.size();
            if (array) out += '[';
            for (size_t i = 0; i < n && i < kJournalArrayItems; ++i) {
                if (i) out += ',';
                if (ints)
                    out += std::to_string(f.ints[i]);
                else
                    jsonReal(out, f.reals[i]);
            }
            if (array) out += ']';
            if (n > kJournalArrayItems) length = n;
        }
        // Zero can stand for "not cut", because a value that was cut is longer than 256 bytes or
        // 32 items.
        if (length) {
            out += ',';
            jsonString(out, f.name + "_length");
            out += ':' + std::to_string(length);
        }
    }
    out += '}';
    return out;
}

// Gives back what the last request still holds; without this a closed connection would keep its
// part of the shared budget.
WireReader::~WireReader() {
    release();
}

// Books memory before it is allocated. The request's own limit is tested first, and held_ grows
// only when both limits agree, so release gives back exactly what was taken. held_ never exceeds
// requestBytes, so the subtraction cannot wrap.
bool WireReader::hold(size_t bytes) {
    if (bytes > limits_.requestBytes - held_) return false;
    if (limits_.shared && !limits_.shared->Take(bytes)) return false;
    held_ += bytes;
    return true;
}

void WireReader::release() {
    if (limits_.shared && held_) limits_.shared->Give(held_);
    held_ = 0;
}

// Copies from buf_ and receives more only when it is used up: with 5 bytes left, a 12-byte header
// takes those 5, receives, then takes 7. Bytes received beyond the current request stay in buf_
// for the next Read. Idle and Closed can come after part of `data` has been filled.
WireReader::Fill WireReader::fill(void* data, size_t length) {
    auto* p = static_cast<uint8_t*>(data);
    while (length > 0) {
        if (pos_ == have_) {
            // The wait starts anew before each receive, so idleMs limits a silence and not the
            // time a whole request takes. With a negative value poll is skipped and recv itself
            // blocks.
            if (limits_.idleMs >= 0) {
                pollfd pfd{fd_, POLLIN, 0};
                int ready = ::poll(&pfd, 1, limits_.idleMs);
                if (ready < 0 && errno == EINTR) continue;
                if (ready == 0) return Fill::Idle;
            }
            ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
            if (n < 0 && errno == EINTR) continue;
            // Zero is the peer's orderly end, below zero an error; both come back as Closed.
            if (n <= 0) return Fill::Closed;
            have_ = size_t(n);
            pos_ = 0;
        }
        size_t step = std::min(length, have_ - pos_);
        std::memcpy(p, buf_ + pos_, step);
        pos_ += step;
        p += step;
        length -= step;
    }
    return Fill::Ok;
}

WireReader::Fill WireReader::u32(uint32_t& v) {
    uint8_t b[4];
    Fill f = fill(b, 4);
    if (f == Fill::Ok) v = uint32_t(le(b, 4));
    return f;
}

// Any result but Ok leaves the stream somewhere inside a request, with no way to find the next
// header. `out` then holds the header, if it was read, and the fields completed before the stop.
WireReader::Result WireReader::Read(WireRequest& out) {
    // The budget gets its bytes back before the new request books any, so a request is not charged
    // for the one before it. Only `out` is emptied: fields kept elsewhere are no longer counted.
    release();
    out.fields.clear();
    out.fields.shrink_to_fit(); // what the request before held goes back now
    auto ended = [](Fill f) { return f == Fill::Idle ? Result::Idle : Result::Closed; };
    uint8_t head[12];
    if (Fill f = fill(head, sizeof head); f != Fill::Ok) return ended(f);
    out.id = int32_t(le(head, 4));
    out.status = int32_t(le(head + 4, 4));
    out.reserved = int32_t(le(head + 8, 4));
    const char* row = RequestRow(out.id);
    // The header carries no length, so the fields of an unknown id cannot be skipped.
    if (!row) return Result::UnknownId;
    // counted fields are taken in steps of this many bytes, each step held before it is read
    constexpr size_t kStep = 64u << 10;
    std::string_view rest(row);
    while (!rest.empty()) {
        size_t sp = rest.find(' ');
        std::string_view token = rest.substr(0, sp);
        rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
        size_t colon = token.find(':');
        WireField f;
        f.name = std::string(token.substr(0, colon));
        f.kind = token[colon + 1];
        int repeat = 1;
        // One digit after the kind is the repeat count: in "pose:f6" the colon is at 4 and the
        // size 7 exceeds 6, so repeat becomes 6. "head:i" has size 6 and stays a single value.
        // Only one digit is read, so a run has at most nine values.
        if (token.size() > colon + 2) {
            repeat = token[colon + 2] - '0';
            f.run = true;
        }
        uint8_t b[8];
        uint32_t n = 0;
        switch (f.kind) {
        case 'i':
        case 'f':
            for (int k = 0; k < repeat; ++k) {
                if (Fill r = fill(b, 4); r != Fill::Ok) return ended(r);
                uint32_t bits = uint32_t(le(b, 4));
                if (f.kind == 'i')
                    f.ints.push_back(int32_t(bits));
                else
                    f.reals.push_back(asFloat(bits));
            }
            break;
        case 'd':
        case 'q':
            if (Fill r = fill(b, 8); r != Fill::Ok) return ended(r);
            if (f.kind == 'q')
                f.ints.push_back(int64_t(le(b, 8)));
            else
                f.reals.push_back(asDouble(le(b, 8)));
            break;
        case 't':
        case 'b':
            if (Fill r = u32(n); r != Fill::Ok) return ended(r);
            // The count is the sender's claim, so it is checked before anything is booked or
            // allocated for it.
            if (n > kMaxFieldBytes) return Result::Malformed;
            // A count of 200000 is read as three steps of 65536 and one of 3392, so a large count
            // with few bytes behind it costs one step at most. data() is fetched again each time
            // because resize can move the bytes.
            for (size_t done = 0; done < n;) {
                size_t step = std::min<size_t>(kStep, n - done);
                if (!hold(step)) return Result::OverLimit;
                f.bytes.resize(done + step);
                if (Fill r = fill(f.bytes.data() + done, step); r != Fill::Ok) return ended(r);
                done += step;
            }
            break;
        case 'I':
        case 'F':
        case 'D': {
            if (Fill r = u32(n); r != Fill::Ok) return ended(r);
            size_t width = f.kind == 'D' ? 8 : 4;
            // The limit is on wire bytes: 4194304 values of 4 bytes, or 2097152 of 8. Dividing
            // keeps the product from having to be formed.
            if (n > kMaxFieldBytes / width) return Result::Malformed;
            // each value is held as 8 bytes
            const size_t perStep = kStep / 8;
            for (uint32_t k = 0; k < n; ++k) {
                // Books 8192 values at a time: a count of 10000 books 65536 bytes at k = 0 and 8 *
                // 1808 = 14464 at k = 8192.
                if (k % perStep == 0 && !hold(8 * std::min<size_t>(perStep, n - k)))
                    return Result::OverLimit;
                if (Fill r = fill(b, int(width)); r != Fill::Ok) return ended(r);
                if (f.kind == 'I')
                    f.ints.push_back(int32_t(le(b, 4)));
                else if (f.kind == 'F')
                    f.reals.push_back(asFloat(uint32_t(le(b, 4))));
                else
                    f.reals.push_back(asDouble(le(b, 8)));
            }
            break;
        }
        default:
            return Result::Malformed;
        }
        out.fields.push_back(std::move(f));
    }
    return Result::Ok;
}

// Writes the 12 header bytes at once, which is what lets SetId and SetStatus overwrite them in
// place at any later time.
WireAnswer::WireAnswer(int32_t id, int32_t status) {
    put(uint32_t(id), 4);
    put(uint32_t(status), 4);
    put(0, 4);
}

void WireAnswer::put(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) data_ += char(uint8_t(v >> (8 * i)));
}

void WireAnswer::SetId(int32_t id) {
    for (int i = 0; i < 4; ++i) data_[size_t(i)] = char(uint8_t(uint32_t(id) >> (8 * i)));
}
// Status is the second header word, bytes 4 to 7; fields already appended are not touched.
void WireAnswer::SetStatus(int32_t status) {
    for (int i = 0; i < 4; ++i) data_[size_t(4 + i)] = char(uint8_t(uint32_t(status) >> (8 * i)));
}

WireAnswer& WireAnswer::Int(int32_t v) {
    put(uint32_t(v), 4);
    return *this;
}
WireAnswer& WireAnswer::Float(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put(bits, 4);
    return *this;
}
WireAnswer& WireAnswer::Double(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put(bits, 8);
    return *this;
}
// The count includes the terminator, so "ab" is sent as 3 and three bytes, and an empty text as 1
// and a zero byte. WireRequest::Text relies on the same form to tell empty from absent.
WireAnswer& WireAnswer::Text(std::string_view text) {
    put(uint32_t(text.size() + 1), 4);
    data_.append(text.data(), text.size());
    data_ += '\0';
    return *this;
}
WireAnswer& WireAnswer::Bytes(std::string_view bytes) {
    put(uint32_t(bytes.size()), 4);
    data_.append(bytes.data(), bytes.size());
    return *this;
}
// The count is in items and not in bytes, for all three vector kinds, as Read expects.
WireAnswer& WireAnswer::Ints(const std::vector<int32_t>& v) {
    put(uint32_t(v.size()), 4);
    for (int32_t x : v) put(uint32_t(x), 4);
    return *this;
}
WireAnswer& WireAnswer::Floats(const std::vector<float>& v) {
    put(uint32_t(v.size()), 4);
    for (float x : v) Float(x);
    return *this;
}
WireAnswer& WireAnswer::Doubles(const std::vector<double>& v) {
    put(uint32_t(v.size()), 4);
    for (double x : v) Double(x);
    return *this;
}

// send may take only part of the data, so the loop goes on from where it stopped. On false, some
// bytes may already have gone out, so the same answer cannot simply be sent again.
bool SendAll(int fd, const void* data, size_t length) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace vkserver

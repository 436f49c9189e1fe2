/*
 * Carries the QsaVaneUni calls to a server as remote procedures: arguments are marshalled as NDR,
 * sent through a ClientBinding, and the answer is unpacked for the caller. A typical method picks
 * a procedure number and hands run an encoder and a decoder; run deals with the back-off, a
 * missing binding, bad status and exceptions. An encoder that returns false stops the call before
 * anything is sent. Decoders write to the caller's memory only once r.done() confirms the whole
 * answer. After a server proves unavailable, backoff_ and backoffTime_ make later calls on the
 * same object answer locally for a while.
 */
#include "QsaVaneRPC.h"

#include "VaneRpc.h"
#include "rpc/ClientBinding.h"
#include "rpc/Ndr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// What a numeric call answers for a failure other than the back-off: no binding, refused
// arguments, a bad status or an answer that does not decode.
constexpr int kFailed = -1499;
constexpr int64_t kBackoffSeconds = 2;
// Requests are refused before marshalling when a block is larger than a server takes.
constexpr int kMaxBlock = 4 << 20;

int backoffCode(int f) {
    return QsaTransportCode(QsaFamily::RPC, f);
}

int64_t wallSeconds() {
    return int64_t(std::time(nullptr));
}

std::span<const uint8_t> bytesAt(const void* p, size_t n) {
    return {static_cast<const uint8_t*>(p), n};
}

// An empty vector may have a null data pointer, which memcpy must not be given even for zero
// bytes.
void copyBytes(void* to, const void* from, size_t n) {
    if (n) std::memcpy(to, from, n);
}

// Copies a received text into a caller's buffer of `length` bytes, terminated.
void copyText(char* buffer, int length, const std::vector<char>& text) {
    // length must be at least 1, or the subtraction wraps round. A buffer of 5 bytes takes up to 4
    // characters and the terminator.
    size_t n = std::min(text.size(), size_t(length) - 1);
    copyBytes(buffer, text.data(), n);
    buffer[n] = 0;
}

// Reads a conformant-varying text answer whose maximum must be `max`.
bool readText(rpc::NdrReader& r, uint32_t max, std::vector<char>& text) {
    uint32_t got = 0;
    // Marking the reader as failed matters more than the returned false: callers ignore the result
    // and rely on done() to refuse the whole answer.
    if (!r.varyingArray(text, max, &got) || got != max) return r.fail(), false;
    // An empty array is accepted as empty text; anything longer has to end in a zero.
    if (!text.empty() && text.back() != 0) return r.fail(), false;
    return true;
}

} // namespace

QsaVaneRPC::QsaVaneRPC(const char* host, int number) : QsaVaneRPC(host, number, wallSeconds) {}

QsaVaneRPC::QsaVaneRPC(const char* host, int number, WallClock clock)
    : host_(host ? host : "127.0.0.1"), number_(number),
      clock_(clock ? std::move(clock) : wallSeconds) {
    // The sum is made in long, so that a large number reaches the range check below instead of
    // overflowing an int.
    long port = long(vanerpc::kBasePort) + number;
    endpoint_ = std::to_string(port);
    char name[64];
    // The name reads RPC@host$port, with the computed port and not the number; a long host is cut
    // to fit the buffer.
    std::snprintf(name, sizeof name, "RPC@%s$%s", host_.c_str(), endpoint_.c_str());
    SetTransportName(name);
    // an endpoint outside the TCP port range, or a host that cannot be written, makes no binding
    if (port >= 1 && port <= 65535 && host_.find_first_of("[]") == std::string::npos) {
        try {
            binding_ =
                std::make_unique<rpc::ClientBinding>(host_, uint16_t(port), vanerpc::Interface());
        } catch (...) {
            binding_.reset();
        }
    }
}

QsaVaneRPC::~QsaVaneRPC() = default;

// Turns an exception from construction into null. The caller owns the returned object.
QsaVaneUni* NewQsaVaneRPC(const char* host, int number) {
    try {
        return new QsaVaneRPC(host, number);
    } catch (...) {
        return nullptr;
    }
}

// The limit itself still counts as backing off: a failure at second 100 holds calls back through
// 102, and the first check at 103 clears the flag and lets its call through.
bool QsaVaneRPC::backingOff() {
    if (!backoff_.load()) return false;
    if (clock_() <= backoffTime_.load() + kBackoffSeconds) return true;
    backoff_.store(false);
    return false;
}

template <class Encode, class Decode>
int QsaVaneRPC::run(int backoffAnswer, int failAnswer, uint16_t op, const Encode& encode,
                    const Decode& decode) {
    try {
        // The back-off is tested before the binding and the arguments, so its answer wins over the
        // others. A caller can pass a different value for each kind of failure.
        if (backingOff()) return backoffAnswer;
        if (!binding_) return failAnswer; // every call fails without a binding
        std::vector<uint8_t> in, out;
        rpc::NdrWriter w(in);
        // The encoder also validates the arguments. When it refuses them, the server is not
        // contacted.
        if (!encode(w)) return failAnswer;
        rpc::Status s = binding_->Call(op, in, out);
        if (s == rpc::status::kServerUnavailable) {
            // The time is stored before the flag, so a thread that sees the flag set does not pair
            // it with the time of an earlier failure. The call that met the failure still gives
            // failAnswer; backoffAnswer starts with the next one.
            backoffTime_.store(clock_());
            backoff_.store(true);
        }
        if (s != rpc::status::kOk) return failAnswer;
        rpc::NdrReader r(out);
        // The decoder has to run first, since done() can judge only after everything expected was
        // read. Its result is dropped if the answer does not fit.
        int result = decode(r);
        if (!r.done()) return failAnswer; // the answer does not match the procedure
        return result;
    } catch (...) {
        return failAnswer;
    }
}

template <class Encode, class Decode>
int QsaVaneRPC::call(int f, uint16_t op, const Encode& encode, const Decode& decode) {
    // Fixes the two failure answers for numeric calls: a back-off code that carries the function
    // number f, and kFailed for the rest.
    return run(backoffCode(f), kFailed, op, encode, decode);
}

namespace {
// The arguments of a procedure that takes plain numbers, in order.
void put(rpc::NdrWriter& w, int v) {
    w.i32(v);
}
void put(rpc::NdrWriter& w, float v) {
    w.f32(v);
}
void put(rpc::NdrWriter& w, double v) {
    w.f64(v);
}
// The type of each argument selects its put overload and so its form on the wire. An int passed
// where the procedure expects a double would go out as 32 bits, so the parameter types of the
// callers matter. The comma fold keeps the order.
template <class... A> auto numbers(A... args) {
    return [=](rpc::NdrWriter& w) {
        (put(w, args), ...);
        return true;
    };
}
// The same, once the caller's pointer `required` is not null (a null reference is not sent).
template <class... A> auto numbersFor(const void* required, A... args) {
    return [=](rpc::NdrWriter& w) {
        if (!required) return false;
        (put(w, args), ...);
        return true;
    };
}
// A number and a name, once the name is not null.
auto numberAndName(int n, const char* name) {
    // Holds the pointer and not a copy of the text. That is enough, because run encodes before the
    // calling method returns.
    return [=](rpc::NdrWriter& w) {
        if (!name) return false;
        w.i32(n);
        w.string(name);
        return true;
    };
}

// The pointer is not used; its type alone chooses between the 32-bit and the 64-bit read.
float get(rpc::NdrReader& r, float*) {
    return r.f32();
}
double get(rpc::NdrReader& r, double*) {
    return r.f64();
}
// An answer of one number and the result; the caller's number is set from a whole answer only.
template <class T> auto valueThenResult(T* out) {
    return [out](rpc::NdrReader& r) {
        // The value precedes the result on the wire, so it has to be read first, into a local
        // variable.
        T v = get(r, out);
        int result = r.i32();
        if (r.done()) *out = v;
        return result;
    };
}

int resultOf(rpc::NdrReader& r) {
    return r.i32();
}
int noResult(rpc::NdrReader&) {
    return 1;
} // procedures without a result answer 1
} // namespace

int QsaVaneRPC::init(int driver, int head, int sources, int flags) {
    return call(QsaFn::init, vanerpc::Init, numbers(driver, head, sources, flags), resultOf);
}

// pose must point to six floats. A null pose is not sent and answers kFailed; a completed exchange
// answers 1, as the procedure returns nothing itself.
int QsaVaneRPC::locate_head(int head, const float* pose) {
    return call(
        QsaFn::locate_head, vanerpc::LocateHead,
        [&](rpc::NdrWriter& w) {
            if (!pose) return false;
            w.i32(head);
            w.fixedArray<float>({pose, 6});
            return true;
        },
        noResult);
}

int QsaVaneRPC::locate_source(int source, const float* pose) {
    return call(
        QsaFn::locate_source, vanerpc::LocateSource,
        [&](rpc::NdrWriter& w) {
            if (!pose) return false;
            w.i32(source);
            w.fixedArray<float>({pose, 6});
            return true;
        },
        noResult);
}

// With no arguments the encoder writes nothing and the request has an empty body.
int QsaVaneRPC::update_audio() {
    return call(QsaFn::update_audio, vanerpc::UpdateAudio, numbers(), noResult);
}

int QsaVaneRPC::close(int driver, int head) {
    return call(QsaFn::close, vanerpc::Close, numbers(driver, head), resultOf);
}

int QsaVaneRPC::hold_audio(int flag) {
    return call(QsaFn::hold_audio, vanerpc::HoldAudio, numbers(flag), resultOf);
}

// Both failure answers are 0 and the result is dropped, so the caller cannot tell whether it
// worked. During a back-off nothing is sent.
void QsaVaneRPC::close_all() {
    run(
        0, 0, vanerpc::CloseAll, [](rpc::NdrWriter&) { return true; }, noResult);
}

int QsaVaneRPC::amplfy_source(int source, float gain) {
    return call(QsaFn::amplfy_source, vanerpc::AmplfySource, numbers(source, gain), noResult);
}

int QsaVaneRPC::select_source(int source, int channel) {
    return call(QsaFn::select_source, vanerpc::SelectSource, numbers(source, channel), resultOf);
}

// level serves twice: numbersFor refuses a null before sending, so the decoder from
// valueThenResult can write through it without a check.
int QsaVaneRPC::pmeter_source(int source, float* level) {
    return call(QsaFn::pmeter_source, vanerpc::PmeterSource, numbersFor(level, source),
                valueThenResult(level));
}

// Two ints and three floats go out in exactly this order and width.
int QsaVaneRPC::set_rel_pos(int a, int b, float x, float y, float z) {
    return call(QsaFn::set_rel_pos, vanerpc::SetRelPos, numbers(a, b, x, y, z), resultOf);
}

int QsaVaneRPC::test_avane(int head) {
    return call(QsaFn::test_avane, vanerpc::TestAvane, numbers(head), resultOf);
}

int QsaVaneRPC::reset_avane(int head) {
    return call(QsaFn::reset_avane, vanerpc::ResetAvane, numbers(head), resultOf);
}

int QsaVaneRPC::fetch_value(int what) {
    return call(QsaFn::fetch_value, vanerpc::FetchValue, numbers(what), resultOf);
}

// length travels as the bound and has to come back as the maximum of the text array. The buffer
// stays untouched unless the whole answer was read.
int QsaVaneRPC::fetchText(uint16_t op, int index, char* buffer, int length, int backoffAnswer,
                          int failAnswer) {
    return run(
        backoffAnswer, failAnswer, op,
        [&](rpc::NdrWriter& w) {
            if (!buffer || length < 1) return false; // a null reference or bad bound
            w.i32(index);
            w.i32(length);
            return true;
        },
        [&](rpc::NdrReader& r) {
            std::vector<char> text;
            // The result can be ignored, because a bad text marks the reader as failed and done()
            // then keeps it from being copied.
            readText(r, uint32_t(length), text);
            int result = r.i32();
            if (r.done()) copyText(buffer, length, text);
            return result;
        });
}

// Back-off and failure both answer 0 here, whereas fetch_error answers a back-off code and
// kFailed.
int QsaVaneRPC::fetch_message(int index, char* buffer, int length) {
    return fetchText(vanerpc::FetchMessage, index, buffer, length, 0, 0);
}

int QsaVaneRPC::fetch_error(int index, char* buffer, int length) {
    return fetchText(vanerpc::FetchError, index, buffer, length, backoffCode(QsaFn::fetch_error),
                     kFailed);
}

// Ids below 2 ask for the client's own version and are answered without the server, so they work
// during a back-off too.
int QsaVaneRPC::fetch_version(int id, char* buffer, int length) {
    if (id < 2) {
        if (!buffer) return -1;
        if (length < 1) return -2;
        buffer[0] = 0;
        // The longest form that fits is chosen. For a version such as 1.234, the long prefix of 14
        // characters, 5 for the number and the terminator need 20 bytes; the short prefix needs 5
        // + 5 + 1 = 11.
        const char* format = length >= 20   ? "VkClient RPC v%.3f"
                             : length >= 11 ? "RPC v%.3f"
                                            : "%.3f";
        std::snprintf(buffer, size_t(length), format, double(kVkClientVersion));
        return buffer[0] ? 1 : 0;
    }
    // Tested before the arguments: a null buffer answers 0 during a back-off and -1 at other
    // times.
    if (backingOff()) return 0;
    if (!buffer) return -1;
    if (length < 1) return -2;
    // Emptied in advance, so a fetch that fails leaves empty text behind and not old contents.
    buffer[0] = 0;
    return fetchText(vanerpc::FetchVersion, id, buffer, length, 0, 0);
}

int QsaVaneRPC::set_clock(int a, double time) {
    return call(QsaFn::set_clock, vanerpc::SetClock, numbers(a, time), resultOf);
}

// Works like pmeter_source, but valueThenResult takes a double here and so reads 64 bits.
int QsaVaneRPC::get_clock(int a, double* out) {
    return call(QsaFn::get_clock, vanerpc::GetClock, numbersFor(out, a), valueThenResult(out));
}

int QsaVaneRPC::sync_clock(int a, int b, double time) {
    return call(QsaFn::sync_clock, vanerpc::SyncClock, numbers(a, b, time), resultOf);
}

int QsaVaneRPC::queue_events(int a, double time, int b) {
    return call(QsaFn::queue_events, vanerpc::QueueEvents, numbers(a, time, b), resultOf);
}

int QsaVaneRPC::set_events() {
    return call(QsaFn::set_events, vanerpc::SetEvents, numbers(), resultOf);
}

int QsaVaneRPC::clear_events(int a, double from, double to) {
    return call(QsaFn::clear_events, vanerpc::ClearEvents, numbers(a, from, to), resultOf);
}

// Only the number and the file's name are sent; the file is not opened on this side.
int QsaVaneRPC::load_events(int a, const char* file) {
    return call(QsaFn::load_events, vanerpc::LoadEvents, numberAndName(a, file), resultOf);
}

int QsaVaneRPC::save_events(int a, const char* file) {
    return call(QsaFn::save_events, vanerpc::SaveEvents, numberAndName(a, file), resultOf);
}

int QsaVaneRPC::WriteFileChunk(const char* name, int type, int offset, int length,
                               const unsigned char* data) {
    // This order settles the answer when several things are wrong: 8 for a back-off, then 5 for
    // null data, then 8 again from run for other failures.
    if (backingOff()) return 8;
    if (!data) return 5;
    return run(
        8, 8, vanerpc::WriteFileChunk,
        [&](rpc::NdrWriter& w) {
            // The largest block is 4 << 20, or 4194304 bytes; a larger one is refused here and has
            // to be split by the caller.
            if (!name || length < 0 || length > kMaxBlock) return false;
            w.string(name);
            w.i32(type);
            w.i32(offset);
            w.i32(length);
            w.conformantArray<uint8_t>({data, size_t(length)});
            return true;
        },
        resultOf);
}

// size works both ways: the room in out on entry, the size reported by the server on return. It
// keeps its old value when the exchange fails.
int QsaVaneRPC::QueryFile(const char* name, int mode, int offset, unsigned* size,
                          unsigned char* out) {
    if (backingOff()) return 8;
    if (!out || !size) return 4;
    // The room travels as a signed 32-bit number, so larger values are cut to INT_MAX.
    uint32_t capacity = std::min<uint32_t>(*size, INT_MAX);
    return run(
        8, 8, vanerpc::QueryFile,
        [&](rpc::NdrWriter& w) {
            if (!name) return false;
            w.string(name);
            w.i32(mode);
            w.i32(offset);
            w.i32(int32_t(capacity));
            return true;
        },
        [&](rpc::NdrReader& r) {
            uint32_t reported = r.u32();
            std::vector<uint8_t> bytes;
            uint32_t max = 0;
            // The server has to repeat the capacity it was asked for; any other maximum spoils the
            // whole answer.
            if (r.varyingArray(bytes, capacity, &max) && max != capacity) r.fail();
            int result = r.i32();
            if (r.done()) {
                *size = reported;
                // With room for 10 bytes and a reported size of 50, size becomes 50 and out is
                // left alone, so the caller must compare the two before using the bytes.
                if (reported <= capacity) copyBytes(out, bytes.data(), bytes.size());
            }
            return result;
        });
}

// Back-off, a null name and a failed exchange all answer 8, so the caller cannot tell them apart.
int QsaVaneRPC::RenameFile(const char* oldName, int oldType, const char* newName, int newType) {
    return run(
        8, 8, vanerpc::RenameFile,
        [&](rpc::NdrWriter& w) {
            if (!oldName || !newName) return false;
            w.string(oldName);
            w.i32(oldType);
            w.string(newName);
            w.i32(newType);
            return true;
        },
        resultOf);
}

int QsaVaneRPC::RemoveFile(const char* name, int type) {
    return run(
        8, 8, vanerpc::RemoveFile,
        [&](rpc::NdrWriter& w) {
            if (!name) return false;
            w.string(name);
            w.i32(type);
            return true;
        },
        resultOf);
}

// Nothing is returned, so a null name or a failed exchange passes without notice.
void QsaVaneRPC::UpdateDatabaseEntry(const char* name, int kind) {
    run(
        0, 0, vanerpc::UpdateDatabaseEntry,
        [&](rpc::NdrWriter& w) {
            if (!name) return false;
            w.string(name);
            w.i32(kind);
            return true;
        },
        noResult);
}

int QsaVaneRPC::locateEx(int f, uint16_t op, int object, const QsaPoseEx* pose) {
    // Tested here as well as in run, so that a back-off is reported ahead of a bad record, which
    // answers 0 and not kFailed.
    if (backingOff()) return backoffCode(f);
    // exactly the caller's 168-byte record goes out; any other size word is refused
    if (!pose || pose->size != kQsaPoseExSize) return 0;
    return call(
        f, op,
        [&](rpc::NdrWriter& w) {
            w.i32(object);
            w.i32(kQsaPoseExSize);
            w.conformantArray<uint8_t>(bytesAt(pose, sizeof *pose));
            return true;
        },
        noResult);
}

int QsaVaneRPC::locate_head_ex(int head, const QsaPoseEx* pose) {
    return locateEx(QsaFn::locate_head_ex, vanerpc::LocateHeadEx, head, pose);
}

int QsaVaneRPC::locate_source_ex(int source, const QsaPoseEx* pose) {
    return locateEx(QsaFn::locate_source_ex, vanerpc::LocateSourceEx, source, pose);
}

// The three texts have fixed maxima of 1000, 100 and 100. All are read before the first is copied,
// so desc is either filled completely or left as it was.
bool QsaVaneRPC::ServerDescription(int kind, QsaServerDescription* desc) {
    return run(
               0, 0, vanerpc::ServerDescription,
               [&](rpc::NdrWriter& w) {
                   if (!desc) return false;
                   w.i32(kind);
                   return true;
               },
               [&](rpc::NdrReader& r) {
                   std::vector<char> list, server, revision;
                   readText(r, 1000, list);
                   readText(r, 100, server);
                   readText(r, 100, revision);
                   int result = r.i32();
                   if (r.done()) {
                       copyText(desc->list, sizeof desc->list, list);
                       copyText(desc->server, sizeof desc->server, server);
                       copyText(desc->revision, sizeof desc->revision, revision);
                   }
                   return result;
               }) != 0;
}

// Answered from the constructor's arguments without asking the server, so it works without a
// binding and during a back-off. It shows the number as given, not the port.
bool QsaVaneRPC::ConnectionDescription(QsaConnectionDescription* desc) {
    if (!desc) return false;
    std::snprintf(desc->address, sizeof desc->address, "%s", host_.c_str());
    std::snprintf(desc->transport, sizeof desc->transport, "RPC%d", number_);
    return true;
}

// Sends an address, a command and three input arrays, and receives text, reals and ints. The
// answer is gathered in local vectors first, so the caller's outputs change together or not at
// all.
bool QsaVaneRPC::Execute(const ServerAddress* addr, int cls, int command, bool flag,
                         const char* textIn, const double* realsIn, int realsInCount,
                         const int* intsIn, int intsInCount, char* textOut, int textCapacity,
                         int* textLengthOut, double* realsOut, int realsCapacity,
                         int* realsCountOut, int* intsOut, int intsCapacity, int* intsCountOut) {
    // null outputs get room of the capacity given: the answer is read and dropped
    textCapacity = std::max(textCapacity, 0);
    realsCapacity = std::max(realsCapacity, 0);
    intsCapacity = std::max(intsCapacity, 0);
    return run(
               0, 0, vanerpc::Execute,
               [&](rpc::NdrWriter& w) {
                   // Dividing the limit by the element size bounds the bytes without a
                   // multiplication that could overflow: 524288 reals or 1048576 ints at most. A
                   // null array is accepted only with a count of 0.
                   if (!addr || realsInCount < 0 || intsInCount < 0 || (realsInCount && !realsIn) ||
                       (intsInCount && !intsIn) || realsInCount > kMaxBlock / 8 ||
                       intsInCount > kMaxBlock / 4)
                       return false;
                   w.i32(addr->kind);
                   w.i32(addr->count);
                   w.fixedArray<int32_t>(addr->values);
                   w.i32(cls);
                   w.i32(command);
                   w.i32(flag ? 1 : 0);
                   // The terminator is counted, so ab gives 3. An empty string gives 1 and stays
                   // distinct from a null pointer, which gives 0.
                   size_t textLength = textIn ? std::strlen(textIn) + 1 : 0;
                   if (textLength > size_t(kMaxBlock)) return false;
                   w.i32(int32_t(textLength));
                   w.conformantArray<char>({textIn ? textIn : "", textLength});
                   w.i32(realsInCount);
                   w.conformantArray<double>({realsIn, size_t(realsInCount)});
                   w.i32(intsInCount);
                   w.conformantArray<int32_t>({intsIn, size_t(intsInCount)});
                   w.i32(textCapacity);
                   w.i32(realsCapacity);
                   w.i32(intsCapacity);
                   return true;
               },
               [&](rpc::NdrReader& r) {
                   std::vector<char> text;
                   std::vector<double> reals;
                   std::vector<int32_t> ints;
                   uint32_t max = 0;
                   int32_t textLength = r.i32();
                   if (r.varyingArray(text, size_t(textCapacity), &max) &&
                       max != uint32_t(textCapacity))
                       r.fail();
                   int32_t realCount = r.i32();
                   // The count is sent apart from the array. Both must agree, because the caller
                   // is told realCount and will read that many elements; the ints follow the same
                   // rule.
                   if (r.varyingArray(reals, size_t(realsCapacity), &max) &&
                       (max != uint32_t(realsCapacity) || size_t(realCount) != reals.size()))
                       r.fail();
                   int32_t intCount = r.i32();
                   if (r.varyingArray(ints, size_t(intsCapacity), &max) &&
                       (max != uint32_t(intsCapacity) || size_t(intCount) != ints.size()))
                       r.fail();
                   int result = r.i32();
                   // The 0 becomes false in the comparison that ends the method, and no output has
                   // been touched yet.
                   if (!r.done()) return 0;
                   if (textOut && textCapacity > 0) copyText(textOut, textCapacity, text);
                   // the length reported to the caller stays within the caller's room
                   if (textLengthOut) *textLengthOut = std::clamp(textLength, 0, textCapacity);
                   if (realsOut) std::copy(reals.begin(), reals.end(), realsOut);
                   if (realsCountOut) *realsCountOut = realCount;
                   if (intsOut) std::copy(ints.begin(), ints.end(), intsOut);
                   if (intsCountOut) *intsCountOut = intCount;
                   return result;
               }) != 0;
}

template <class Encode>
int QsaVaneRPC::waveCall(int f, uint16_t op, const Encode& encode, QsaWaveHandle* out) {
    // The two open calls answer 0 for each kind of failure, while ctrl_wave answers kFailed or a
    // back-off code.
    int fail = f == QsaFn::open_wave || f == QsaFn::open_wave_ex ? 0 : kFailed;
    int backoff = fail == 0 ? 0 : backoffCode(f);
    return run(backoff, fail, op, encode, [&](rpc::NdrReader& r) {
        uint8_t image[vanerpc::kHandleImage];
        r.fixedBytes(image, sizeof image);
        int result = r.i32();
        // The handle arrives as a raw image and is copied byte for byte, so QsaWaveHandle must
        // have the layout of that image. A failed answer leaves out unchanged.
        if (r.done() && out) std::memcpy(static_cast<void*>(out), image, sizeof image);
        return result;
    });
}

// out is checked together with name, so a call that could not return its handle is not sent.
int QsaVaneRPC::open_wave_typed(const char* name, int mode, QsaWaveHandle* out) {
    return waveCall(
        QsaFn::open_wave, vanerpc::OpenWave,
        [&](rpc::NdrWriter& w) {
            if (!name || !out) return false;
            w.string(name);
            w.i32(mode);
            return true;
        },
        out);
}

int QsaVaneRPC::open_wave_ex_typed(const char* name, const QsaWaveOpenDesc* desc, int size,
                                   QsaWaveHandle* out) {
    if (backingOff()) return 0;
    // Only the exact descriptor size is accepted. Like a back-off, a mismatch answers 0, the value
    // waveCall gives for a failed open.
    if (size != int(vanerpc::kDescriptorSize)) return 0;
    return waveCall(
        QsaFn::open_wave_ex, vanerpc::OpenWaveEx,
        [&](rpc::NdrWriter& w) {
            if (!name || !desc || !out) return false;
            w.string(name);
            w.i32(0);
            w.fixedBytes(bytesAt(desc, sizeof *desc));
            return true;
        },
        out);
}

int QsaVaneRPC::close_wave_typed(int wave) {
    return call(QsaFn::close_wave, vanerpc::CloseWave, numbers(wave), resultOf);
}

// A non-null value selects the procedure that carries one, and valueLength must then be 4. Without
// a value, valueLength is ignored.
int QsaVaneRPC::ctrl_wave_typed(int source, int wave, QsaWaveHandle* out, int command,
                                int valueLength, const int* value) {
    bool withValue = value != nullptr;
    return waveCall(
        QsaFn::ctrl_wave, withValue ? vanerpc::CtrlWaveValue : vanerpc::CtrlWave,
        [&](rpc::NdrWriter& w) {
            if (!out || (withValue && valueLength != 4)) return false;
            w.i32(source);
            w.i32(wave);
            w.i32(command);
            if (withValue) {
                w.i32(4);
                w.conformantArray<uint8_t>(bytesAt(value, 4));
            }
            return true;
        },
        out);
}

// Shared body of the four define methods. hasValue picks one of two procedures and decides whether
// length and bytes are sent; without it both are ignored, even when out of range.
int QsaVaneRPC::define(int f, uint16_t withValue, uint16_t without, bool hasValue, int object,
                       int type, int count, int length, const void* bytes) {
    return call(
        f, hasValue ? withValue : without,
        [&](rpc::NdrWriter& w) {
            // Null bytes are accepted with a length of 0, which sends an empty block.
            if (hasValue && (length < 0 || length > kMaxBlock || (length && !bytes))) return false;
            w.i32(object);
            w.i32(type);
            w.i32(count);
            if (hasValue) {
                w.i32(length);
                w.conformantArray<uint8_t>(bytesAt(bytes, size_t(length)));
            }
            return true;
        },
        resultOf);
}

// The head goes by the length and the other three by the pointer. A length of 0 therefore sends
// the form without a value even if bytes is set, and a non-zero length with null bytes answers
// kFailed.
int QsaVaneRPC::define_head_typed(int object, int type, int count, int length, const void* bytes) {
    return define(QsaFn::define_head, vanerpc::DefineHeadValue, vanerpc::DefineHead, length != 0,
                  object, type, count, length, bytes);
}

// A non-null pointer with length 0 still sends the form with a value, as an empty block.
int QsaVaneRPC::define_source_typed(int object, int type, int count, int length,
                                    const void* bytes) {
    return define(QsaFn::define_source, vanerpc::DefineSourceValue, vanerpc::DefineSource,
                  bytes != nullptr, object, type, count, length, bytes);
}

int QsaVaneRPC::define_medium_typed(int object, int type, int count, int length,
                                    const void* bytes) {
    return define(QsaFn::define_medium, vanerpc::DefineMediumValue, vanerpc::DefineMedium,
                  bytes != nullptr, object, type, count, length, bytes);
}

int QsaVaneRPC::define_router_typed(int object, int type, int count, int length,
                                    const void* bytes) {
    return define(QsaFn::define_router, vanerpc::DefineRouterValue, vanerpc::DefineRouter,
                  bytes != nullptr, object, type, count, length, bytes);
}

// Shared body of the five query methods. A null buffer selects the procedure that returns only a
// result; otherwise length bytes are requested and copied back. cut turns on the size limit and
// the stricter copying rule.
int QsaVaneRPC::query(int f, uint16_t withBuffer, uint16_t without, bool cut, int object, int type,
                      int count, int length, void* buffer) {
    if (!buffer)
        return call(
            f, without,
            [&](rpc::NdrWriter& w) {
                w.i32(object);
                w.i32(type);
                w.i32(count);
                return true;
            },
            resultOf);
    // the typed queries but the router's take at most 256 bytes into a zeroed area of their own
    if (cut) {
        length = std::min(length, int(vanerpc::kQueryRoom));
        // Only the head's query limits count along with the length.
        if (f == QsaFn::query_head) count = std::min(count, int(vanerpc::kQueryRoom));
    }
    return call(
        f, withBuffer,
        [&](rpc::NdrWriter& w) {
            // The limit above cuts large lengths but lets negative ones through, so they are
            // refused here.
            if (length < 0 || length > kMaxBlock) return false;
            w.i32(object);
            w.i32(type);
            w.i32(count);
            w.i32(length);
            return true;
        },
        [&](rpc::NdrReader& r) {
            std::vector<uint8_t> bytes;
            r.conformantArray(bytes, uint32_t(length), size_t(length));
            int result = r.i32();
            // With cut, a result of 0 or less leaves the caller's buffer alone. Without it, the
            // bytes of a complete answer are copied whatever the result says.
            if (r.done() && (!cut || result > 0)) copyBytes(buffer, bytes.data(), bytes.size());
            return result;
        });
}

int QsaVaneRPC::query_head_typed(int object, int type, int count, int length, void* buffer) {
    return query(QsaFn::query_head, vanerpc::QueryHeadValue, vanerpc::QueryHead, true, object, type,
                 count, length, buffer);
}

int QsaVaneRPC::query_source_typed(int object, int type, int count, int length, void* buffer) {
    return query(QsaFn::query_source, vanerpc::QuerySourceValue, vanerpc::QuerySource, true, object,
                 type, count, length, buffer);
}

// The one query that passes false for cut: its length may go up to kMaxBlock, and the buffer is
// filled even when the result is not positive.
int QsaVaneRPC::query_router_typed(int object, int type, int count, int length, void* buffer) {
    return query(QsaFn::query_router, vanerpc::QueryRouterValue, vanerpc::QueryRouter, false,
                 object, type, count, length, buffer);
}

int QsaVaneRPC::query_medium_typed(int object, int type, int count, int length, void* buffer) {
    return query(QsaFn::query_medium, vanerpc::QueryMediumValue, vanerpc::QueryMedium, true, object,
                 type, count, length, buffer);
}

int QsaVaneRPC::query_system_typed(int object, int type, int count, int length, void* buffer) {
    return query(QsaFn::query_system, vanerpc::QuerySystemValue, vanerpc::QuerySystem, true, object,
                 type, count, length, buffer);
}

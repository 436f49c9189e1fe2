/*
 * Implements the client calls as messages to the server: a method gathers its arguments as fields
 * in row order, sends them and unpacks the answer into the caller's pointers. Calls that need an
 * answer go through exchange, directly or by way of requestResult, while the rest use oneWay and
 * learn only whether the message was written. A few calls are answered locally, without using the
 * stream. The stream and sleep_ are shared state under mutex_, which exchange holds from the first
 * write to the end of the read, so one thread's answer cannot be taken by another. A transport
 * failure or a non-zero status becomes a failure value chosen by the calling method.
 */
#include "QsaVaneSerialization.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {
// Waits after failed writes in exchange, one entry per attempt, so the table's length is also the
// limit of five attempts. The 0 makes the first retry immediate. Five failures cost 500 ms of
// sleep plus the time spent reconnecting.
constexpr int kRetrySleepMs[] = {0, 50, 100, 150, 200};

// Copies an answer text into a caller's buffer: nothing without a buffer, else cut to
// length - 1 characters and terminated.
void copyText(std::string_view text, char* buffer, int length) {
    if (!buffer || length <= 0) return;
    // length is at least 1 here, so length - 1 cannot wrap around when cast to size_t. A text of
    // 10 characters in a buffer of 4 gives 3 characters and the terminator at index 3.
    size_t n = std::min(text.size(), size_t(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// Takes the length from the array type, so a fixed member array cannot be paired with a wrong
// size.
template <size_t N> void copyText(std::string_view text, char (&buffer)[N]) {
    copyText(text, buffer, int(N));
}

// Number of elements of a caller's input: 0 for a null pointer, and -1 (refused) for a
// negative count.
int inputCount(const void* p, int count) {
    // The sign is tested before the pointer, so a negative count is refused even with a null
    // pointer. A null pointer with a positive count gives 0; callers that must refuse this case
    // test it themselves.
    if (count < 0) return -1;
    return p ? count : 0;
}

// The room announced to the server for an output: 0 when the caller passes no buffer or a capacity
// that is not positive. copyValues uses the same rule, so the request and the later copy agree on
// the limit.
int capacityOf(const void* p, int capacity) {
    return p && capacity > 0 ? capacity : 0;
}

// Copies up to `capacity` answered values and returns how many were copied.
template <class T, class U> int copyValues(const std::vector<T>& from, U* to, int capacity) {
    // The vector's size is capped at INT32_MAX before it is narrowed to int, so it cannot turn
    // negative. Ten answered values with room for 4 give 4, and a null target gives 0, so the loop
    // never touches it.
    int n =
        std::min(int(std::min<size_t>(from.size(), size_t(INT32_MAX))), capacityOf(to, capacity));
    for (int i = 0; i < n; ++i) to[i] = U(from[size_t(i)]);
    return n;
}

// Reads pose[0] to pose[5] without a check, so callers must rule out a null pose first.
QsaMessage poseMessage(int id, int object, const float* pose) {
    QsaMessage m(id);
    m.Int(object);
    for (int i = 0; i < 6; ++i) m.Float(pose[i]);
    return m;
}
} // namespace

// The default wait really sleeps, but returns at once for 0 ms. SetRetrySleep can replace it, for
// instance to run the retries without delay.
QsaVaneSerialization::QsaVaneSerialization()
    : sleep_([](int ms) {
          if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      }) {}

QsaVaneSerialization::~QsaVaneSerialization() = default;

void QsaVaneSerialization::SetRetrySleep(std::function<void(int)> sleep) {
    // exchange calls sleep_ while holding this mutex, so the function cannot be replaced in the
    // middle of a retry. A call made during an exchange waits until that exchange ends.
    std::lock_guard lock(mutex_);
    sleep_ = std::move(sleep);
}

bool QsaVaneSerialization::WriteMessage(const QsaMessage& message) {
    // The view presents this object to the codec as its byte stream. No lock is taken here;
    // exchange and oneWay hold mutex_ around the call. False can also mean that the fields do not
    // match the request row, which a new connection does not cure.
    StreamView view(*this);
    return QsaCodec::Write(view, message);
}

bool QsaVaneSerialization::ReadMessage(QsaMessage& message, int expectedId) {
    StreamView view(*this);
    return QsaCodec::Read(view, message, expectedId);
}

// Sends the request and waits for its answer, all under one lock. Only the write is repeated: once
// it has succeeded, a failed read ends the call, so a request that was fully written is not sent a
// second time.
bool QsaVaneSerialization::exchange(QsaMessage& request, QsaMessage& answer) {
    std::lock_guard lock(mutex_);
    request.status = 0;
    bool written = false;
    for (int ms : kRetrySleepMs) {
        if (WriteMessage(request)) {
            written = true;
            break;
        }
        // A failed write may have left part of a message in the stream. The retry must start on a
        // fresh connection, or the server would read the new header as the rest of the old
        // message. Whether the connection came back shows in the next write.
        Reconnect();
        sleep_(ms);
    }
    if (!written) return false;
    // After a failed read, the position in the stream is unknown, and leftover bytes would be read
    // as the header of the next answer. Reconnecting drops them. A non-zero status is handled the
    // same way, even when the answer itself was read completely.
    if (!ReadMessage(answer, request.id) || answer.status != 0) {
        Reconnect();
        return false;
    }
    return true;
}

// Folds both outcomes into one int: the server's result from field 0, or code(id) when the
// exchange failed. Callers that need further answer fields use exchange directly.
int QsaVaneSerialization::requestResult(QsaMessage& request) {
    QsaMessage answer;
    if (!exchange(request, answer)) return code(request.id);
    return answer.Result();
}

// Returns 1 once the message is written, which says nothing about what the server made of it.
// There is a single retry, without a wait, so these calls do not stall for the length of the retry
// table. After a second failure the stream is left as it is, and the next call reconnects when its
// own write fails.
int QsaVaneSerialization::oneWay(QsaMessage& request) {
    std::lock_guard lock(mutex_);
    request.status = 0;
    if (WriteMessage(request)) return 1;
    Reconnect();
    return WriteMessage(request) ? 1 : code(request.id);
}

int QsaVaneSerialization::init(int driver, int head, int sources, int flags) {
    QsaMessage m(QsaFn::init);
    m.Int(driver).Int(head).Int(sources).Int(flags);
    return requestResult(m);
}

int QsaVaneSerialization::update_audio() {
    QsaMessage m(QsaFn::update_audio);
    return oneWay(m) == 1 ? 1 : code(QsaFn::update_audio);
}

int QsaVaneSerialization::hold_audio(int flag) {
    QsaMessage m(QsaFn::hold_audio);
    m.Int(flag);
    return requestResult(m);
}

int QsaVaneSerialization::close(int driver, int head) {
    QsaMessage m(QsaFn::close);
    m.Int(driver).Int(head);
    // The answer has to be read before the stream is closed. The stream is closed whatever r
    // holds, so a failed request does not keep the connection open.
    int r = requestResult(m);
    std::lock_guard lock(mutex_);
    CloseStream();
    return r;
}

void QsaVaneSerialization::close_all() {
    QsaMessage m(QsaFn::close_all);
    // The result is ignored on purpose of the control flow: the stream is closed whether or not
    // the message went out.
    oneWay(m);
    std::lock_guard lock(mutex_);
    CloseStream();
}

int QsaVaneSerialization::locate_head(int head, const float* pose) {
    // poseMessage reads six floats unconditionally, so a null pose must be turned away here. The
    // same holds for locate_source.
    if (!pose) return code(QsaFn::locate_head);
    QsaMessage m = poseMessage(QsaFn::locate_head, head, pose);
    return oneWay(m);
}

int QsaVaneSerialization::locate_source(int source, const float* pose) {
    if (!pose) return code(QsaFn::locate_source);
    QsaMessage m = poseMessage(QsaFn::locate_source, source, pose);
    return oneWay(m);
}

int QsaVaneSerialization::amplfy_source(int source, float gain) {
    QsaMessage m(QsaFn::amplfy_source);
    m.Int(source).Float(gain);
    return oneWay(m);
}

int QsaVaneSerialization::select_source(int source, int channel) {
    QsaMessage m(QsaFn::select_source);
    m.Int(source).Int(channel);
    return requestResult(m);
}

int QsaVaneSerialization::direct_source(int source, float a, float b) {
    QsaMessage m(QsaFn::direct_source);
    m.Int(source).Float(a).Float(b);
    return requestResult(m);
}

int QsaVaneSerialization::pmeter_source(int source, float* level) {
    QsaMessage m(QsaFn::pmeter_source), a;
    m.Int(source);
    if (!exchange(m, a)) return code(QsaFn::pmeter_source);
    // Written whenever an answer arrived, whatever its result code says. When the exchange fails,
    // the caller's value stays as it was.
    if (level) *level = a.Field(1).f32;
    return a.Result();
}

int QsaVaneSerialization::set_rel_pos(int a, int b, float x, float y, float z) {
    QsaMessage m(QsaFn::set_rel_pos);
    m.Int(a).Int(b).Float(x).Float(y).Float(z);
    return requestResult(m);
}

// Answered locally: the arguments are ignored and nothing is sent.
int QsaVaneSerialization::get_polar(int, int, int) {
    return code(QsaFn::get_polar);
}

int QsaVaneSerialization::test_avane(int head) {
    QsaMessage m(QsaFn::test_avane);
    m.Int(head);
    return requestResult(m);
}

int QsaVaneSerialization::reset_avane(int head) {
    QsaMessage m(QsaFn::reset_avane);
    m.Int(head);
    return requestResult(m);
}

// Shared by the fetch calls, whose answers hold the result in field 0 and the text in field 1. The
// length is sent as given, even without a buffer; copyText applies its own limits to whatever
// comes back, so a longer answer is cut and not written past the end.
int QsaVaneSerialization::fetchText(int id, int index, char* buffer, int length) {
    QsaMessage m(id), a;
    m.Int(index).Int(length);
    if (!exchange(m, a)) return code(id);
    copyText(a.Field(1).text(), buffer, length);
    return a.Result();
}

int QsaVaneSerialization::fetch_message(int index, char* buffer, int length) {
    return fetchText(QsaFn::fetch_message, index, buffer, length);
}

int QsaVaneSerialization::fetch_error(int index, char* buffer, int length) {
    return fetchText(QsaFn::fetch_error, index, buffer, length);
}

int QsaVaneSerialization::fetch_version(int id, char* buffer, int length) {
    if (!buffer) return -1;
    if (length < 1) return -2;
    // Leaves an empty string for the caller if the server request below fails, since fetchText
    // does not touch the buffer in that case.
    buffer[0] = 0;
    // Identifiers from 2 up are asked of the server; those below describe the client itself and
    // need no connection.
    if (id >= 2) return fetchText(QsaFn::fetch_version, id, buffer, length);
    const char* stream = StreamName();
    double v = kVkClientVersion;
    // Picks the longest form by the room available: 20 or more bytes get the full form, 11 to 19
    // drop the leading word, and fewer get the number alone. snprintf still cuts and terminates
    // what does not fit: a version of 2.5 in 4 bytes becomes "2.5" out of "2.500".
    if (length > 19)
        std::snprintf(buffer, size_t(length), "VkClient %s v%.3f", stream, v);
    else if (length >= 11)
        std::snprintf(buffer, size_t(length), "%s v%.3f", stream, v);
    else
        std::snprintf(buffer, size_t(length), "%.3f", v);
    // With a length of 1 there is room only for the terminator, so the result is 0.
    return buffer[0] ? 1 : 0;
}

int QsaVaneSerialization::fetch_value(int what) {
    QsaMessage m(QsaFn::fetch_value);
    m.Int(what);
    return requestResult(m);
}

int QsaVaneSerialization::set_clock(int a, double time) {
    QsaMessage m(QsaFn::set_clock);
    m.Int(a).Double(time);
    return requestResult(m);
}

int QsaVaneSerialization::get_clock(int a, double* out) {
    QsaMessage m(QsaFn::get_clock), r;
    m.Int(a);
    if (!exchange(m, r)) return code(QsaFn::get_clock);
    // As with pmeter_source, the value is stored for any answer that arrived and left alone when
    // the exchange failed.
    if (out) *out = r.Field(1).f64;
    return r.Result();
}

int QsaVaneSerialization::sync_clock(int a, int b, double time) {
    QsaMessage m(QsaFn::sync_clock);
    m.Int(a).Int(b).Double(time);
    return requestResult(m);
}

int QsaVaneSerialization::queue_events(int a, double time, int b) {
    QsaMessage m(QsaFn::queue_events);
    // The fields follow the message row, not the parameter list: both integers go before the time.
    // Sending them in parameter order would not match the row, and the write would fail.
    m.Int(a).Int(b).Double(time);
    return requestResult(m);
}

int QsaVaneSerialization::set_events() {
    QsaMessage m(QsaFn::set_events);
    return requestResult(m);
}

int QsaVaneSerialization::clear_events(int a, double from, double to) {
    QsaMessage m(QsaFn::clear_events);
    m.Int(a).Double(from).Double(to);
    return requestResult(m);
}

int QsaVaneSerialization::load_events(int a, const char* file) {
    QsaMessage m(QsaFn::load_events);
    // Only the name is sent; the file is not opened on this side. The same goes for save_events.
    m.Int(a).Text(file);
    return requestResult(m);
}

int QsaVaneSerialization::save_events(int a, const char* file) {
    QsaMessage m(QsaFn::save_events);
    m.Int(a).Text(file);
    return requestResult(m);
}

// This call and the four after it send nothing and return the code for their identifier.
int QsaVaneSerialization::send_midi(int, const unsigned char*) {
    return code(QsaFn::send_midi);
}
int QsaVaneSerialization::set_midi(int, int, const char*) {
    return code(QsaFn::set_midi);
}
int QsaVaneSerialization::msg_midi(int, int, int, int, int) {
    return code(QsaFn::msg_midi);
}
int QsaVaneSerialization::define_dplr(int, int, float) {
    return code(QsaFn::define_dplr);
}
int QsaVaneSerialization::set_dplr(int, float) {
    return code(QsaFn::set_dplr);
}

int QsaVaneSerialization::WriteFileChunk(const char* name, int type, int offset, int length,
                                         const unsigned char* data) {
    int n = inputCount(data, length);
    // inputCount turns a null pointer with a positive length into 0, which would go out as an
    // empty chunk, so that case is refused separately. Null data with length 0 passes and sends an
    // empty chunk.
    if (n < 0 || (length > 0 && !data)) return code(QsaFn::WriteFileChunk);
    QsaMessage m(QsaFn::WriteFileChunk);
    m.Int(type).Int(offset).Text(name).Bytes(data, size_t(n));
    return requestResult(m);
}

int QsaVaneSerialization::QueryFile(const char* name, int mode, int offset, unsigned* size,
                                    unsigned char* out) {
    // *size is both input and output: the room in `out` on entry, the number of bytes answered on
    // return. Failures here give 8 and not code(id), and leave *size unchanged.
    if (!size) return 8;
    QsaMessage m(QsaFn::QueryFile), a;
    m.Int(mode).Int(offset).Int(int32_t(*size)).Text(name);
    if (!exchange(m, a)) return 8;
    const std::string& bytes = a.Field(1).bytes;
    // The bytes are copied whole or not at all, and the comparison must come before *size is
    // overwritten. If 250 bytes come back for a *size of 100, `out` stays untouched and *size
    // becomes 250, which tells the caller how large a buffer to bring next time.
    if (out && *size >= bytes.size()) std::memcpy(out, bytes.data(), bytes.size());
    *size = unsigned(bytes.size());
    return a.Result();
}

int QsaVaneSerialization::RenameFile(const char* oldName, int oldType, const char* newName,
                                     int newType) {
    QsaMessage m(QsaFn::RenameFile);
    m.Int(oldType).Int(newType).Text(oldName).Text(newName);
    return requestResult(m);
}

int QsaVaneSerialization::RemoveFile(const char* name, int type) {
    QsaMessage m(QsaFn::RemoveFile);
    m.Int(type).Text(name);
    return requestResult(m);
}

void QsaVaneSerialization::UpdateDatabaseEntry(const char* name, int kind) {
    QsaMessage m(QsaFn::UpdateDatabaseEntry);
    m.Int(kind).Text(name);
    // The method returns nothing, so a message that could not be written goes unnoticed by the
    // caller.
    oneWay(m);
}

int QsaVaneSerialization::locateEx(int id, int object, const QsaPoseEx* pose) {
    // The caller must set pose->size to the exact structure size before the call. A mismatch or a
    // null pose gives 0, which differs from the 1 of a written message and from the code(id) of a
    // failed write.
    if (!pose || pose->size != kQsaPoseExSize) return 0;
    QsaMessage m(id);
    // Size and value travel together as one counted field of two integers. Each group then adds
    // two fields, its id and seven floats, so the number of groups is bound to the message row and
    // to the 16 slots of QsaFieldList.
    int32_t head[2] = {pose->size, pose->value};
    m.Int(object).Ints(head, 2);
    for (const auto& g : pose->groups) m.Int(g.id).Floats(g.values, 7);
    return oneWay(m);
}

int QsaVaneSerialization::locate_head_ex(int head, const QsaPoseEx* pose) {
    return locateEx(QsaFn::locate_head_ex, head, pose);
}

int QsaVaneSerialization::locate_source_ex(int source, const QsaPoseEx* pose) {
    return locateEx(QsaFn::locate_source_ex, source, pose);
}

bool QsaVaneSerialization::ServerDescription(int kind, QsaServerDescription* desc) {
    if (!desc) return false;
    QsaMessage m(QsaFn::ServerDescription), a;
    m.Int(kind);
    if (!exchange(m, a)) return false;
    // Field 0 is already text in this answer, so there is no result code to return, and true means
    // only that the exchange succeeded. Each text is cut to the size of its member array.
    copyText(a.Field(0).text(), desc->list);
    copyText(a.Field(1).text(), desc->server);
    copyText(a.Field(2).text(), desc->revision);
    return true;
}

bool QsaVaneSerialization::Execute(const ServerAddress* addr, int cls, int command, bool flag,
                                   const char* textIn, const double* realsIn, int realsInCount,
                                   const int* intsIn, int intsInCount, char* textOut,
                                   int textCapacity, int* textLengthOut, double* realsOut,
                                   int realsCapacity, int* realsCountOut, int* intsOut,
                                   int intsCapacity, int* intsCountOut) {
    // The count is checked before it is cast to size_t below, where -1 would become an enormous
    // length.
    if (!addr || addr->count < 0 || addr->count > 5) return false;
    int nReals = inputCount(realsIn, realsInCount), nInts = inputCount(intsIn, intsInCount);
    // A positive count with a null pointer is refused here, because inputCount would quietly send
    // it as an empty list. Null with a count of 0 is accepted as no input.
    if (nReals < 0 || nInts < 0 || (realsInCount > 0 && !realsIn) || (intsInCount > 0 && !intsIn))
        return false;
    QsaMessage m(QsaFn::Execute), a;
    m.Int(addr->kind).Int(cls).Int(command).Int(flag ? 1 : 0);
    // The capacities are announced in the order text, reals, integers, but the answer brings
    // integers in field 1, text in field 2 and reals in field 3. Keep the two orders apart when
    // changing either side.
    m.Int(capacityOf(textOut, textCapacity))
        .Int(capacityOf(realsOut, realsCapacity))
        .Int(capacityOf(intsOut, intsCapacity));
    m.Ints(addr->values, size_t(addr->count)).Ints(intsIn, size_t(nInts));
    m.Text(textIn).Doubles(realsIn, size_t(nReals));
    if (!exchange(m, a)) return false;
    std::string_view text = a.Field(2).text();
    copyText(text, textOut, textCapacity);
    if (textLengthOut)
        *textLengthOut = int(std::min(text.size(), size_t(capacityOf(textOut, textCapacity))));
    int ni = copyValues(a.Field(1).ints, intsOut, intsCapacity);
    // The count reported is the number of values stored, not the number answered. The reals below
    // follow the same rule.
    if (intsCountOut) *intsCountOut = ni;
    int nr = copyValues(a.Field(3).doubles, realsOut, realsCapacity);
    if (realsCountOut) *realsCountOut = nr;
    // The outputs are already filled at this point, so they can hold data even when a zero result
    // makes the call return false.
    return a.Result() != 0;
}

// Common end of the calls that answer with a wave handle. The caller passes its own failure value:
// 0 for the two open calls, code(id) for ctrl_wave. `out` may be null and is not touched when the
// exchange fails.
int QsaVaneSerialization::waveAnswer(QsaMessage& m, QsaWaveHandle* out, int failure) {
    QsaMessage a;
    if (!exchange(m, a)) return failure;
    if (out) {
        // Clears the whole structure first, so members that the answer does not supply are zero
        // and not left over from the caller.
        std::memset(static_cast<void*>(out), 0, sizeof *out);
        out->real20 = a.Field(1).f32;
        out->real24 = a.Field(2).f32;
        // Fields 3 to 9 arrive as int32, and only their low 16 bits are kept: -1 becomes 65535 and
        // 70000 becomes 4464.
        for (int i = 0; i < 7; ++i) out->values[i] = uint16_t(uint32_t(a.Field(3 + size_t(i)).i32));
    }
    return a.Result();
}

int QsaVaneSerialization::open_wave_typed(const char* name, int mode, QsaWaveHandle* out) {
    QsaMessage m(QsaFn::open_wave);
    m.Int(mode).Text(name);
    return waveAnswer(m, out, 0);
}

int QsaVaneSerialization::open_wave_ex_typed(const char* name, const QsaWaveOpenDesc* desc,
                                             int size, QsaWaveHandle* out) {
    if (!desc) return 0;
    QsaMessage m(QsaFn::open_wave_ex);
    // The size sent is capped at 52: 60 goes out as 52, while 40 stays 40. It does not limit what
    // is read here: every member used below is taken from desc, so desc must point to a complete
    // structure even when size is smaller.
    m.Int(0).Int(size > 52 ? 52 : size);
    m.Int(desc->channel).Int(desc->persistent).Int(desc->interpolator_quality).Int(desc->memory);
    m.Int(desc->memory_sample_type).Int(desc->memory_interpolator_quality);
    m.Float(desc->memory_sample_rate).Text(name);
    m.Int64(desc->memory_loop_count).Int64(desc->memory_loop_start_us);
    m.Int64(desc->memory_loop_end_us);
    return waveAnswer(m, out, 0);
}

int QsaVaneSerialization::close_wave_typed(int wave) {
    QsaMessage m(QsaFn::close_wave);
    m.Int(wave);
    return requestResult(m);
}

int QsaVaneSerialization::ctrl_wave_typed(int source, int wave, QsaWaveHandle* out, int command,
                                          int valueCount, const int* value) {
    QsaMessage m(QsaFn::ctrl_wave);
    // The row has text and float fields that this call does not use; they still go out, empty,
    // because the codec rejects a message with fields left out.
    m.Int(source).Int(wave).Int(command).Text(nullptr);
    // At most one integer is sent: a valueCount of 3 still sends only value[0].
    m.Ints(value, valueCount > 0 && value ? 1 : 0).Floats(nullptr, 0);
    return waveAnswer(m, out, code(QsaFn::ctrl_wave));
}

int QsaVaneSerialization::defineTyped(int id, int object, int type, int count, const char* text,
                                      int intCount, const int* ints, int floatCount,
                                      const float* floats) {
    // Unlike Execute, a null pointer with a positive count is accepted here and sent as an empty
    // list; only negative counts are refused.
    int ni = inputCount(ints, intCount), nf = inputCount(floats, floatCount);
    if (ni < 0 || nf < 0) return code(id);
    QsaMessage m(id);
    m.Int(object).Int(type).Int(count).Text(text);
    m.Ints(ints, size_t(ni)).Floats(floats, size_t(nf));
    return requestResult(m);
}

int QsaVaneSerialization::define_head_typed(int object, int type, int count, const char* text,
                                            int intCount, const int* ints, int floatCount,
                                            const float* floats) {
    return defineTyped(QsaFn::define_head, object, type, count, text, intCount, ints, floatCount,
                       floats);
}

int QsaVaneSerialization::define_source_typed(int object, int type, int count, const char* text,
                                              int intCount, const int* ints, int floatCount,
                                              const float* floats) {
    return defineTyped(QsaFn::define_source, object, type, count, text, intCount, ints, floatCount,
                       floats);
}

int QsaVaneSerialization::define_medium_typed(int object, int type, int count, const char* text,
                                              int intCount, const int* ints, int floatCount,
                                              const float* floats) {
    return defineTyped(QsaFn::define_medium, object, type, count, text, intCount, ints, floatCount,
                       floats);
}

int QsaVaneSerialization::define_router_typed(int object, int type, int count, int intCount,
                                              const int* ints) {
    // Routers take no text or floats, but defineTyped builds the same seven-part layout for each
    // object, so both go out empty.
    return defineTyped(QsaFn::define_router, object, type, count, nullptr, intCount, ints, 0,
                       nullptr);
}

// Body of the query calls, which differ only in the identifier. An identifier passed here needs a
// request row of six integers and an answer row of result, integers, text and floats, since the
// field positions are fixed below. The caller's outputs stay unchanged when the exchange fails.
int QsaVaneSerialization::queryTyped(int id, int object, int type, int count, char* buffer,
                                     int bufferLength, unsigned* textLength, int* ints,
                                     int intCapacity, unsigned* intCount, float* floats,
                                     int floatCapacity, unsigned* floatCount) {
    QsaMessage m(id), a;
    m.Int(object).Int(type).Int(count);
    // Room is announced as text, integers, floats. An output the caller does not want is announced
    // as 0, and its pointer may be null.
    m.Int(capacityOf(buffer, bufferLength))
        .Int(capacityOf(ints, intCapacity))
        .Int(capacityOf(floats, floatCapacity));
    if (!exchange(m, a)) return code(id);
    std::string_view text = a.Field(2).text();
    copyText(text, buffer, bufferLength);
    if (textLength)
        *textLength = unsigned(std::min(text.size(), size_t(capacityOf(buffer, bufferLength))));
    int ni = copyValues(a.Field(1).ints, ints, intCapacity);
    if (intCount) *intCount = unsigned(ni);
    int nf = copyValues(a.Field(3).floats, floats, floatCapacity);
    if (floatCount) *floatCount = unsigned(nf);
    // The outputs above are filled before the result is looked at, so a caller must check the
    // return value before relying on them.
    return a.Result();
}

int QsaVaneSerialization::query_head_typed(int object, int type, int count, char* buffer,
                                           int bufferLength, unsigned* textLength, int* ints,
                                           int intCapacity, unsigned* intCount, float* floats,
                                           int floatCapacity, unsigned* floatCount) {
    return queryTyped(QsaFn::query_head, object, type, count, buffer, bufferLength, textLength,
                      ints, intCapacity, intCount, floats, floatCapacity, floatCount);
}

int QsaVaneSerialization::query_source_typed(int object, int type, int count, char* buffer,
                                             int bufferLength, unsigned* textLength, int* ints,
                                             int intCapacity, unsigned* intCount, float* floats,
                                             int floatCapacity, unsigned* floatCount) {
    return queryTyped(QsaFn::query_source, object, type, count, buffer, bufferLength, textLength,
                      ints, intCapacity, intCount, floats, floatCapacity, floatCount);
}

int QsaVaneSerialization::query_router_typed(int object, int type, int count, char* buffer,
                                             int bufferLength, unsigned* textLength, int* ints,
                                             int intCapacity, unsigned* intCount, float* floats,
                                             int floatCapacity, unsigned* floatCount) {
    return queryTyped(QsaFn::query_router, object, type, count, buffer, bufferLength, textLength,
                      ints, intCapacity, intCount, floats, floatCapacity, floatCount);
}

int QsaVaneSerialization::query_medium_typed(int object, int type, int count, char* buffer,
                                             int bufferLength, unsigned* textLength, int* ints,
                                             int intCapacity, unsigned* intCount, float* floats,
                                             int floatCapacity, unsigned* floatCount) {
    return queryTyped(QsaFn::query_medium, object, type, count, buffer, bufferLength, textLength,
                      ints, intCapacity, intCount, floats, floatCapacity, floatCount);
}

int QsaVaneSerialization::query_system_typed(int object, int type, int count, char* buffer,
                                             int bufferLength, unsigned* textLength, int* ints,
                                             int intCapacity, unsigned* intCount, float* floats,
                                             int floatCapacity, unsigned* floatCount) {
    return queryTyped(QsaFn::query_system, object, type, count, buffer, bufferLength, textLength,
                      ints, intCapacity, intCount, floats, floatCapacity, floatCount);
}

/*
 * Turns the raw request bytes of one procedure call into a Handler call and marshals what comes
 * back. Dispatch picks a stub by procedure number, and the stub reads its arguments in wire order,
 * checks that the whole request was used, calls the handler, then writes the outputs with the
 * result code last. A malformed request ends in a fault status before the handler runs and before
 * anything is written. A handler's own failure code is ordinary answer data, and the status is
 * still 0. No state is kept between calls.
 */
#include "VaneRpcServer.h"

#include "rpc/Ndr.h"
#include "rpc/Status.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vanerpc {
namespace {

// Upper limit handed to the reader for the names and file names in requests.
constexpr size_t kMaxName = 65536;
constexpr uint32_t kBad = rpc::nca::kBadStubData;

// The text of an answer: at most `capacity` - 1 characters and the terminator.
void putText(rpc::NdrWriter& w, std::string text, uint32_t capacity) {
    // Cutting here keeps the counts in step with the text: "ab", a NUL and "cd" goes out as "ab".
    // The size test below needs one place for the terminator, so capacity 5 turns "abcdefg" into
    // "abcd".
    text = text.c_str(); // up to the first NUL
    if (text.size() + 1 > capacity) text.resize(capacity ? capacity - 1 : 0);
    // The writer takes a maximum count of 0 to mean the text's own length, so a zero capacity
    // can't go through string(). The three zeros are the maximum count, offset and actual count of
    // an empty array.
    if (capacity == 0) {
        w.u32(0);
        w.u32(0);
        w.u32(0);
        return;
    }
    w.string(text, capacity);
}

// What one call works with: the handler, the request and the answer. It holds references only and
// lives no longer than the Dispatch call that made it.
struct Ctx {
    Handler& h;
    rpc::NdrReader& r;
    rpc::NdrWriter& w;

    // After a read fault this returns 0 and the fault sticks, so stubs can read several arguments
    // in a row and check once. Reads in one declaration run left to right; as arguments of a
    // single call their order would not be fixed.
    int32_t i() { return r.i32(); }
    // Tests for the end of the request as well as for faults, so it belongs after the last read:
    // with 8 or more bytes still unread it is false even when nothing went wrong.
    bool ok() const { return r.done(); }
    // Refuses negative counts before the cast to unsigned. Callers rely on this when they convert
    // a length to size_t for an allocation.
    bool length(int32_t n, uint32_t limit = kMaxAnswer) const {
        return n >= 0 && uint32_t(n) <= limit;
    }
    // The length arrives twice, as an argument and as the array's maximum count, and the two must
    // agree: a len of 12 before an array that announces 16 fails. Length 0 is valid and leaves an
    // empty vector.
    bool bytes(int32_t len, std::vector<uint8_t>& v) {
        return length(len) && r.conformantArray(v, uint32_t(len), kMaxAnswer);
    }
    // The openers and file stubs ignore this result, because a failed string also makes the later
    // ok() false.
    bool name(std::string& s) { return r.string(s, kMaxName); }
};

// Both router procedures take the default branch, and so would a new define procedure that was not
// given a case here.
Object defineKind(uint16_t op) {
    switch (op) {
    case DefineHeadValue:
    case DefineHead:
        return Object::Head;
    case DefineSourceValue:
    case DefineSource:
        return Object::Source;
    case DefineMediumValue:
    case DefineMedium:
        return Object::Medium;
    default:
        return Object::Router;
    }
}

// Here the default stands for the system procedures, not the router as in defineKind.
Object queryKind(uint16_t op) {
    switch (op) {
    case QueryHeadValue:
    case QueryHead:
        return Object::Head;
    case QuerySourceValue:
    case QuerySource:
        return Object::Source;
    case QueryRouterValue:
    case QueryRouter:
        return Object::Router;
    case QueryMediumValue:
    case QueryMedium:
        return Object::Medium;
    default:
        return Object::System;
    }
}

// The value's length and bytes follow the three integers only in the procedures with a value. The
// handler can tell an empty value from none: the first is an empty vector, the second a null
// pointer.
uint32_t define(Ctx& c, uint16_t op, bool withValue) {
    int32_t object = c.i(), type = c.i(), count = c.i();
    std::vector<uint8_t> value;
    if (withValue && !c.bytes(c.i(), value)) return kBad;
    if (!c.ok()) return kBad;
    c.w.i32(c.h.Define(defineKind(op), object, type, count, withValue ? &value : nullptr));
    return 0;
}

uint32_t query(Ctx& c, uint16_t op, bool withBuffer) {
    int32_t object = c.i(), type = c.i(), count = c.i();
    int32_t len = withBuffer ? c.i() : 0;
    if (!c.ok() || !c.length(len)) return kBad;
    // Allocated only after the length check, so one request can ask for at most kMaxAnswer bytes,
    // all zero until the handler fills them.
    std::vector<uint8_t> buffer(size_t(len), 0);
    int result = c.h.Query(queryKind(op), object, type, count, withBuffer ? &buffer : nullptr);
    if (withBuffer) {
        // The handler may have resized the vector. The answer must carry exactly the length asked
        // for, so a short one is padded with zeros and a long one is cut.
        buffer.resize(size_t(len), 0);
        c.w.conformantArray<uint8_t>(buffer);
    }
    c.w.i32(result);
    return 0;
}

uint32_t fetchText(Ctx& c, TextKind kind) {
    int32_t index = c.i(), len = c.i();
    // A length of 0 is refused because even an empty text needs room for its terminator.
    if (!c.ok() || len < 1 || !c.length(len)) return kBad;
    std::string text;
    int result = c.h.FetchText(kind, index, size_t(len), text);
    putText(c.w, text, uint32_t(len));
    c.w.i32(result);
    return 0;
}

// The pose is six floats with no count in front. These procedures have no result, so success
// leaves the answer empty.
uint32_t locate(Ctx& c, Object kind) {
    int32_t object = c.i();
    float pose[6];
    c.r.fixedArray(pose, 6);
    if (!c.ok()) return kBad;
    c.h.Locate(kind, object, pose);
    return 0;
}

uint32_t locateEx(Ctx& c, Object kind) {
    int32_t object = c.i();
    std::vector<uint8_t> record;
    // Any record length from 0 to kMaxAnswer gets through; the handler learns the size from the
    // span it receives.
    if (!c.bytes(c.i(), record) || !c.ok()) return kBad;
    c.h.LocateEx(kind, object, record);
    return 0;
}

// Callers zero the handle before the handler runs, so a handler that fails without filling it
// sends zeros and not leftover stack bytes.
uint32_t answerHandle(Ctx& c, int result, const HandleImage& handle) {
    c.w.fixedBytes(std::span<const uint8_t>(handle, kHandleImage));
    c.w.i32(result);
    return 0;
}

// Reads three counted arrays, then the capacities the client has for the answer's three. Each
// count is checked before its array is read, and an empty array still has its maximum count on the
// wire.
uint32_t execute(Ctx& c) {
    ExecuteIn in;
    in.kind = c.i();
    in.count = c.i();
    c.r.fixedArray(in.values, 5);
    in.cls = c.i();
    in.command = c.i();
    in.flag = c.i() != 0;
    std::vector<char> text;
    int32_t textLength = c.i();
    if (!c.length(textLength) || !c.r.conformantArray(text, uint32_t(textLength), kMaxAnswer))
        return kBad;
    // Depends on the length sent, not on the text: a length of 1 holding just a NUL gives hasText
    // true with an empty text.
    in.hasText = textLength > 0;
    // Stops at the first NUL, or takes the full length when there is none, since the client need
    // not send a terminator.
    in.text.assign(text.data(), std::find(text.begin(), text.end(), '\0') - text.begin());
    int32_t realCount = c.i();
    if (!c.length(realCount) || !c.r.conformantArray(in.reals, uint32_t(realCount), kMaxAnswer))
        return kBad;
    int32_t intCount = c.i();
    if (!c.length(intCount) || !c.r.conformantArray(in.ints, uint32_t(intCount), kMaxAnswer))
        return kBad;
    in.textCapacity = c.i();
    in.realCapacity = c.i();
    in.intCapacity = c.i();
    // With negative capacities refused here, the size_t casts below can't turn into huge sizes. A
    // capacity of 0 is allowed and sends no elements.
    if (!c.ok() || !c.length(in.textCapacity) || !c.length(in.realCapacity) ||
        !c.length(in.intCapacity))
        return kBad;
    ExecuteOut out;
    int result = c.h.Execute(in, out);
    std::string t = out.text.substr(0, size_t(in.textCapacity));
    // Cuts only, never pads. With a realCapacity of 4 and 6 values from the handler, the count and
    // the array's actual count both go out as 4.
    out.reals.resize(std::min(out.reals.size(), size_t(in.realCapacity)));
    out.ints.resize(std::min(out.ints.size(), size_t(in.intCapacity)));
    // Sent as the handler set it, even if the text itself was cut to textCapacity. The text goes
    // out without an added terminator.
    c.w.i32(out.textLength);
    c.w.varyingArray<char>(std::span<const char>(t.data(), t.size()), uint32_t(in.textCapacity));
    c.w.i32(int32_t(out.reals.size()));
    c.w.varyingArray<double>(out.reals, uint32_t(in.realCapacity));
    c.w.i32(int32_t(out.ints.size()));
    c.w.varyingArray<int32_t>(out.ints, uint32_t(in.intCapacity));
    c.w.i32(result);
    return 0;
}

// An answer of one integer, once the request was read whole.
uint32_t answer(Ctx& c, int v) {
    if (!c.ok()) return kBad;
    c.w.i32(v);
    return 0;
}

uint32_t init(Ctx& c, uint16_t) {
    int32_t a = c.i(), b = c.i(), s = c.i(), f = c.i();
    // Needed although answer() checks again: the handler call is an argument of answer() and so
    // runs first. Without this line a truncated request would reach the handler with zeros for its
    // missing values.
    if (!c.ok()) return kBad;
    return answer(c, c.h.Init(a, b, s, f));
}

uint32_t locateHead(Ctx& c, uint16_t) {
    return locate(c, Object::Head);
}
uint32_t locateSource(Ctx& c, uint16_t) {
    return locate(c, Object::Source);
}
uint32_t locateHeadEx(Ctx& c, uint16_t) {
    return locateEx(c, Object::Head);
}
uint32_t locateSourceEx(Ctx& c, uint16_t) {
    return locateEx(c, Object::Source);
}

uint32_t updateAudio(Ctx& c, uint16_t) {
    // With no arguments to read, this only refuses a request that carries 8 bytes or more.
    if (!c.ok()) return kBad;
    c.h.UpdateAudio();
    return 0;
}

uint32_t close(Ctx& c, uint16_t) {
    int32_t d = c.i(), hd = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.Close(d, hd));
}

uint32_t holdAudio(Ctx& c, uint16_t) {
    int32_t f = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.HoldAudio(f));
}

uint32_t defineValue(Ctx& c, uint16_t op) {
    return define(c, op, true);
}
uint32_t defineNoValue(Ctx& c, uint16_t op) {
    return define(c, op, false);
}
uint32_t queryBuffer(Ctx& c, uint16_t op) {
    return query(c, op, true);
}
uint32_t queryNoBuffer(Ctx& c, uint16_t op) {
    return query(c, op, false);
}

uint32_t amplfySource(Ctx& c, uint16_t) {
    int32_t s = c.i();
    float g = c.r.f32();
    if (!c.ok()) return kBad;
    c.h.AmplfySource(s, g);
    return 0;
}

uint32_t selectSource(Ctx& c, uint16_t) {
    int32_t s = c.i(), ch = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.SelectSource(s, ch));
}

uint32_t closeAll(Ctx& c, uint16_t) {
    if (!c.ok()) return kBad;
    c.h.CloseAll();
    return 0;
}

uint32_t fetchValue(Ctx& c, uint16_t) {
    int32_t what = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.FetchValue(what));
}

uint32_t fetchMessage(Ctx& c, uint16_t) {
    return fetchText(c, TextKind::Message);
}
uint32_t fetchError(Ctx& c, uint16_t) {
    return fetchText(c, TextKind::Error);
}
uint32_t fetchVersion(Ctx& c, uint16_t) {
    return fetchText(c, TextKind::Version);
}

uint32_t testAvane(Ctx& c, uint16_t) {
    int32_t hd = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.TestAvane(hd));
}

uint32_t resetAvane(Ctx& c, uint16_t) {
    int32_t hd = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.ResetAvane(hd));
}

// Keeps the unused procedure numbers answering 0 without involving the handler.
uint32_t reserved(Ctx& c, uint16_t) {
    return answer(c, 0);
}

uint32_t openWave(Ctx& c, uint16_t) {
    std::string name;
    c.name(name);
    int32_t mode = c.i();
    if (!c.ok()) return kBad;
    HandleImage handle = {};
    int result = c.h.OpenWave(name, mode, nullptr, handle);
    return answerHandle(c, result, handle);
}

uint32_t openWaveEx(Ctx& c, uint16_t) {
    std::string name;
    c.name(name);
    // Not passed on, but it has to be read because the descriptor lies behind it. The handler gets
    // mode 0 and tells this call from openWave by the non-null descriptor.
    int32_t flags = c.i();
    (void)flags;
    uint8_t desc[kDescriptorSize];
    c.r.fixedBytes(desc, sizeof desc);
    if (!c.ok()) return kBad;
    HandleImage handle = {};
    int result = c.h.OpenWave(name, 0, desc, handle);
    return answerHandle(c, result, handle);
}

uint32_t closeWave(Ctx& c, uint16_t) {
    int32_t wave = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.CloseWave(wave));
}

// Serves both forms. The one with a value sends it as a counted byte array that must be exactly 4
// bytes long, copied as a little-endian integer: 05 00 00 00 becomes 5. The other form passes
// null.
uint32_t ctrlWave(Ctx& c, uint16_t op) {
    int32_t s = c.i(), wave = c.i(), cmd = c.i();
    std::vector<uint8_t> value;
    if (op == CtrlWaveValue && (!c.bytes(c.i(), value) || value.size() != 4)) return kBad;
    if (!c.ok()) return kBad;
    int32_t v = 0;
    if (op == CtrlWaveValue) std::memcpy(&v, value.data(), 4);
    HandleImage handle = {};
    int result = c.h.CtrlWave(s, wave, cmd, op == CtrlWaveValue ? &v : nullptr, handle);
    return answerHandle(c, result, handle);
}

uint32_t writeFileChunk(Ctx& c, uint16_t) {
    std::string name;
    c.name(name);
    int32_t type = c.i(), offset = c.i();
    std::vector<uint8_t> data;
    if (!c.bytes(c.i(), data) || !c.ok()) return kBad;
    return answer(c, c.h.WriteFileChunk(name, type, offset, data));
}

uint32_t queryFile(Ctx& c, uint16_t) {
    std::string name;
    c.name(name);
    int32_t mode = c.i(), offset = c.i(), capacity = c.i();
    if (!c.ok() || !c.length(capacity)) return kBad;
    uint32_t size = 0;
    std::vector<uint8_t> data;
    int result = c.h.QueryFile(name, mode, offset, uint32_t(capacity), &size, data);
    // Data that is too long or disagrees with the reported size is dropped whole, while the size
    // is still sent. For a capacity of 4096 and a size of 10000 the client gets 10000 and no
    // bytes, and so learns how much room it needs.
    if (data.size() > uint32_t(capacity) || data.size() != size) data.clear();
    c.w.u32(size);
    c.w.varyingArray<uint8_t>(data, uint32_t(capacity));
    c.w.i32(result);
    return 0;
}

uint32_t renameFile(Ctx& c, uint16_t) {
    std::string from, to;
    c.name(from);
    int32_t ft = c.i();
    c.name(to);
    int32_t tt = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.RenameFile(from, ft, to, tt));
}

uint32_t removeFile(Ctx& c, uint16_t) {
    std::string name;
    c.name(name);
    int32_t type = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.RemoveFile(name, type));
}

uint32_t updateDatabaseEntry(Ctx& c, uint16_t) {
    std::string name;
    c.name(name);
    int32_t kind = c.i();
    if (!c.ok()) return kBad;
    c.h.UpdateDatabaseEntry(name, kind);
    return 0;
}

uint32_t serverDescription(Ctx& c, uint16_t) {
    int32_t kind = c.i();
    if (!c.ok()) return kBad;
    std::string list, server, revision;
    int result = c.h.ServerDescription(kind, list, server, revision);
    // The client sends no capacities here; these are fixed and include the terminator, and longer
    // texts are cut.
    putText(c.w, list, 1000);
    putText(c.w, server, 100);
    putText(c.w, revision, 100);
    c.w.i32(result);
    return 0;
}

uint32_t pmeterSource(Ctx& c, uint16_t) {
    int32_t s = c.i();
    if (!c.ok()) return kBad;
    // Preset so that a handler that fails without setting it still gives a defined answer.
    float level = 0;
    int result = c.h.PmeterSource(s, &level);
    c.w.f32(level);
    c.w.i32(result);
    return 0;
}

uint32_t setRelPos(Ctx& c, uint16_t) {
    int32_t a = c.i(), b = c.i();
    float x = c.r.f32(), y = c.r.f32(), z = c.r.f32();
    if (!c.ok()) return kBad;
    return answer(c, c.h.SetRelPos(a, b, x, y, z));
}

uint32_t setClock(Ctx& c, uint16_t) {
    int32_t a = c.i();
    // A double is aligned to 8 bytes from the start of the stub, so the reader skips 4 bytes after
    // the single integer: a lies at 0 and t at 8.
    double t = c.r.f64();
    if (!c.ok()) return kBad;
    return answer(c, c.h.SetClock(a, t));
}

uint32_t getClock(Ctx& c, uint16_t) {
    int32_t a = c.i();
    if (!c.ok()) return kBad;
    double t = 0;
    int result = c.h.GetClock(a, &t);
    c.w.f64(t);
    c.w.i32(result);
    return 0;
}

uint32_t syncClock(Ctx& c, uint16_t) {
    int32_t a = c.i(), b = c.i();
    double t = c.r.f64();
    if (!c.ok()) return kBad;
    return answer(c, c.h.SyncClock(a, b, t));
}

uint32_t queueEvents(Ctx& c, uint16_t) {
    int32_t a = c.i();
    double t = c.r.f64();
    int32_t b = c.i();
    if (!c.ok()) return kBad;
    return answer(c, c.h.QueueEvents(a, t, b));
}

uint32_t setEvents(Ctx& c, uint16_t) {
    if (!c.ok()) return kBad;
    return answer(c, c.h.SetEvents());
}

uint32_t clearEvents(Ctx& c, uint16_t) {
    int32_t a = c.i();
    double from = c.r.f64(), to = c.r.f64();
    if (!c.ok()) return kBad;
    return answer(c, c.h.ClearEvents(a, from, to));
}

// One stub for two procedures with the same arguments; op decides whether the file is loaded or
// saved.
uint32_t eventFile(Ctx& c, uint16_t op) {
    int32_t a = c.i();
    std::string file;
    c.name(file);
    if (!c.ok()) return kBad;
    return answer(c, op == LoadEvents ? c.h.LoadEvents(a, file) : c.h.SaveEvents(a, file));
}

uint32_t executeStub(Ctx& c, uint16_t) {
    return execute(c);
}

// The number is stored beside its stub so that the compiler can check the table's order below; the
// call itself uses only the position.
struct Row {
    uint16_t op;
    uint32_t (*stub)(Ctx&, uint16_t op);
};

// The server stub of every procedure, in procedure number order.
constexpr Row kStubs[] = {
    {Init, init},
    {LocateHead, locateHead},
    {LocateSource, locateSource},
    {UpdateAudio, updateAudio},
    {Close, close},
    {HoldAudio, holdAudio},
    {DefineHeadValue, defineValue},
    {DefineHead, defineNoValue},
    {DefineSourceValue, defineValue},
    {DefineSource, defineNoValue},
    {AmplfySource, amplfySource},
    {SelectSource, selectSource},
    {DefineMediumValue, defineValue},
    {DefineMedium, defineNoValue},
    {CloseAll, closeAll},
    {DefineRouterValue, defineValue},
    {DefineRouter, defineNoValue},
    {FetchValue, fetchValue},
    {FetchMessage, fetchMessage},
    {TestAvane, testAvane},
    {Reserved20, reserved},
    {ResetAvane, resetAvane},
    {OpenWave, openWave},
    {CloseWave, closeWave},
    {CtrlWaveValue, ctrlWave},
    {CtrlWave, ctrlWave},
    {Reserved26, reserved},
    {QueryHead, queryNoBuffer},
    {WriteFileChunk, writeFileChunk},
    {QueryFile, queryFile},
    {RenameFile, renameFile},
    {RemoveFile, removeFile},
    {UpdateDatabaseEntry, updateDatabaseEntry},
    {ServerDescription, serverDescription},
    {PmeterSource, pmeterSource},
    {SetRelPos, setRelPos},
    {FetchError, fetchError},
    {FetchVersion, fetchVersion},
    {SetClock, setClock},
    {GetClock, getClock},
    {SyncClock, syncClock},
    {QueueEvents, queueEvents},
    {SetEvents, setEvents},
    {ClearEvents, clearEvents},
    {LoadEvents, eventFile},
    {SaveEvents, eventFile},
    {OpenWaveEx, openWaveEx},
    {Execute, executeStub},
    {QueryHeadValue, queryBuffer},
    {QuerySourceValue, queryBuffer},
    {QuerySource, queryNoBuffer},
    {QueryRouterValue, queryBuffer},
    {QueryRouter, queryNoBuffer},
    {LocateHeadEx, locateHeadEx},
    {LocateSourceEx, locateSourceEx},
    {QueryMediumValue, queryBuffer},
    {QueryMedium, queryNoBuffer},
    {QuerySystemValue, queryBuffer},
    {QuerySystem, queryNoBuffer},
};
// A procedure added to the interface without a row here stops the build.
static_assert(std::size(kStubs) == OpCount);
// Dispatch uses the procedure number as the index, so a swapped or repeated row would run the
// wrong stub. This makes it a compile error.
static_assert([] {
    for (size_t i = 0; i < std::size(kStubs); ++i)
        if (kStubs[i].op != i) return false;
    return true;
}());

} // namespace

uint32_t Dispatch(Handler& h, uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    // Must come before the table is indexed, since op is the number the request asked for.
    if (op >= OpCount) return rpc::nca::kOpRangeError;
    rpc::NdrReader r(in);
    // Appends to what `out` already holds and counts alignment from there, so a caller may have
    // put bytes in front.
    rpc::NdrWriter w(out);
    Ctx c{h, r, w};
    return kStubs[op].stub(c, op);
}

} // namespace vanerpc

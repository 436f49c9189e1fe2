#include "VaneRpcServer.h"

#include "rpc/Ndr.h"
#include "rpc/Status.h"

#include <algorithm>
#include <cstring>

namespace vanerpc {
namespace {

constexpr size_t kMaxName = 65536;
constexpr uint32_t kBad = rpc::nca::kBadStubData;

// The text of an answer: at most `capacity` - 1 characters and the terminator.
void putText(rpc::NdrWriter& w, std::string text, uint32_t capacity) {
    text = text.c_str(); // up to the first NUL
    if (text.size() + 1 > capacity) text.resize(capacity ? capacity - 1 : 0);
    if (capacity == 0) {
        w.u32(0);
        w.u32(0);
        w.u32(0);
        return;
    }
    w.string(text, capacity);
}

struct Ctx {
    Handler& h;
    rpc::NdrReader& r;
    rpc::NdrWriter& w;

    int32_t i() { return r.i32(); }
    bool ok() const { return r.done(); }
    bool length(int32_t n, uint32_t limit = kMaxAnswer) const {
        return n >= 0 && uint32_t(n) <= limit;
    }
    bool bytes(int32_t len, std::vector<uint8_t>& v) {
        return length(len) && r.conformantArray(v, uint32_t(len), kMaxAnswer);
    }
    bool name(std::string& s) { return r.string(s, kMaxName); }
};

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
    std::vector<uint8_t> buffer(size_t(len), 0);
    int result = c.h.Query(queryKind(op), object, type, count, withBuffer ? &buffer : nullptr);
    if (withBuffer) {
        buffer.resize(size_t(len), 0);
        c.w.conformantArray<uint8_t>(buffer);
    }
    c.w.i32(result);
    return 0;
}

uint32_t fetchText(Ctx& c, TextKind kind) {
    int32_t index = c.i(), len = c.i();
    if (!c.ok() || len < 1 || !c.length(len)) return kBad;
    std::string text;
    int result = c.h.FetchText(kind, index, size_t(len), text);
    putText(c.w, text, uint32_t(len));
    c.w.i32(result);
    return 0;
}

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
    if (!c.bytes(c.i(), record) || !c.ok()) return kBad;
    c.h.LocateEx(kind, object, record);
    return 0;
}

uint32_t answerHandle(Ctx& c, int result, const HandleImage& handle) {
    c.w.fixedBytes(std::span<const uint8_t>(handle, kHandleImage));
    c.w.i32(result);
    return 0;
}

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
    in.hasText = textLength > 0;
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
    if (!c.ok() || !c.length(in.textCapacity) || !c.length(in.realCapacity) ||
        !c.length(in.intCapacity))
        return kBad;
    ExecuteOut out;
    int result = c.h.Execute(in, out);
    std::string t = out.text.substr(0, size_t(in.textCapacity));
    out.reals.resize(std::min(out.reals.size(), size_t(in.realCapacity)));
    out.ints.resize(std::min(out.ints.size(), size_t(in.intCapacity)));
    c.w.i32(out.textLength);
    c.w.varyingArray<char>(std::span<const char>(t.data(), t.size()), uint32_t(in.textCapacity));
    c.w.i32(int32_t(out.reals.size()));
    c.w.varyingArray<double>(out.reals, uint32_t(in.realCapacity));
    c.w.i32(int32_t(out.ints.size()));
    c.w.varyingArray<int32_t>(out.ints, uint32_t(in.intCapacity));
    c.w.i32(result);
    return 0;
}

} // namespace

uint32_t Dispatch(Handler& h, uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    rpc::NdrReader r(in);
    rpc::NdrWriter w(out);
    Ctx c{h, r, w};
    auto answer = [&](int v) {
        if (!c.ok()) return kBad;
        w.i32(v);
        return 0u;
    };
    switch (op) {
    case Init: {
        int32_t a = c.i(), b = c.i(), s = c.i(), f = c.i();
        if (!c.ok()) return kBad;
        return answer(h.Init(a, b, s, f));
    }
    case LocateHead:
        return locate(c, Object::Head);
    case LocateSource:
        return locate(c, Object::Source);
    case UpdateAudio:
        if (!c.ok()) return kBad;
        h.UpdateAudio();
        return 0;
    case Close: {
        int32_t d = c.i(), hd = c.i();
        if (!c.ok()) return kBad;
        return answer(h.Close(d, hd));
    }
    case HoldAudio: {
        int32_t f = c.i();
        if (!c.ok()) return kBad;
        return answer(h.HoldAudio(f));
    }
    case DefineHeadValue:
    case DefineSourceValue:
    case DefineMediumValue:
    case DefineRouterValue:
        return define(c, op, true);
    case DefineHead:
    case DefineSource:
    case DefineMedium:
    case DefineRouter:
        return define(c, op, false);
    case AmplfySource: {
        int32_t s = c.i();
        float g = r.f32();
        if (!c.ok()) return kBad;
        h.AmplfySource(s, g);
        return 0;
    }
    case SelectSource: {
        int32_t s = c.i(), ch = c.i();
        if (!c.ok()) return kBad;
        return answer(h.SelectSource(s, ch));
    }
    case CloseAll:
        if (!c.ok()) return kBad;
        h.CloseAll();
        return 0;
    case FetchValue: {
        int32_t what = c.i();
        if (!c.ok()) return kBad;
        return answer(h.FetchValue(what));
    }
    case FetchMessage:
        return fetchText(c, TextKind::Message);
    case FetchError:
        return fetchText(c, TextKind::Error);
    case FetchVersion:
        return fetchText(c, TextKind::Version);
    case TestAvane: {
        int32_t hd = c.i();
        if (!c.ok()) return kBad;
        return answer(h.TestAvane(hd));
    }
    case ResetAvane: {
        int32_t hd = c.i();
        if (!c.ok()) return kBad;
        return answer(h.ResetAvane(hd));
    }
    case Reserved20:
    case Reserved26:
        return answer(0);
    case OpenWave: {
        std::string name;
        c.name(name);
        int32_t mode = c.i();
        if (!c.ok()) return kBad;
        HandleImage handle = {};
        int result = h.OpenWave(name, mode, nullptr, handle);
        return answerHandle(c, result, handle);
    }
    case OpenWaveEx: {
        std::string name;
        c.name(name);
        int32_t flags = c.i();
        (void)flags;
        uint8_t desc[kDescriptorSize];
        r.fixedBytes(desc, sizeof desc);
        if (!c.ok()) return kBad;
        HandleImage handle = {};
        int result = h.OpenWave(name, 0, desc, handle);
        return answerHandle(c, result, handle);
    }
    case CloseWave: {
        int32_t wave = c.i();
        if (!c.ok()) return kBad;
        return answer(h.CloseWave(wave));
    }
    case CtrlWaveValue:
    case CtrlWave: {
        int32_t s = c.i(), wave = c.i(), cmd = c.i();
        std::vector<uint8_t> value;
        if (op == CtrlWaveValue && (!c.bytes(c.i(), value) || value.size() != 4)) return kBad;
        if (!c.ok()) return kBad;
        int32_t v = 0;
        if (op == CtrlWaveValue) std::memcpy(&v, value.data(), 4);
        HandleImage handle = {};
        int result = h.CtrlWave(s, wave, cmd, op == CtrlWaveValue ? &v : nullptr, handle);
        return answerHandle(c, result, handle);
    }
    case QueryHeadValue:
    case QuerySourceValue:
    case QueryRouterValue:
    case QueryMediumValue:
    case QuerySystemValue:
        return query(c, op, true);
    case QueryHead:
    case QuerySource:
    case QueryRouter:
    case QueryMedium:
    case QuerySystem:
        return query(c, op, false);
    case WriteFileChunk: {
        std::string name;
        c.name(name);
        int32_t type = c.i(), offset = c.i();
        std::vector<uint8_t> data;
        if (!c.bytes(c.i(), data) || !c.ok()) return kBad;
        return answer(h.WriteFileChunk(name, type, offset, data));
    }
    case QueryFile: {
        std::string name;
        c.name(name);
        int32_t mode = c.i(), offset = c.i(), capacity = c.i();
        if (!c.ok() || !c.length(capacity)) return kBad;
        uint32_t size = 0;
        std::vector<uint8_t> data;
        int result = h.QueryFile(name, mode, offset, uint32_t(capacity), &size, data);
        if (data.size() > uint32_t(capacity) || data.size() != size) data.clear();
        w.u32(size);
        w.varyingArray<uint8_t>(data, uint32_t(capacity));
        w.i32(result);
        return 0;
    }
    case RenameFile: {
        std::string from, to;
        c.name(from);
        int32_t ft = c.i();
        c.name(to);
        int32_t tt = c.i();
        if (!c.ok()) return kBad;
        return answer(h.RenameFile(from, ft, to, tt));
    }
    case RemoveFile: {
        std::string name;
        c.name(name);
        int32_t type = c.i();
        if (!c.ok()) return kBad;
        return answer(h.RemoveFile(name, type));
    }
    case UpdateDatabaseEntry: {
        std::string name;
        c.name(name);
        int32_t kind = c.i();
        if (!c.ok()) return kBad;
        h.UpdateDatabaseEntry(name, kind);
        return 0;
    }
    case ServerDescription: {
        int32_t kind = c.i();
        if (!c.ok()) return kBad;
        std::string list, server, revision;
        int result = h.ServerDescription(kind, list, server, revision);
        putText(w, list, 1000);
        putText(w, server, 100);
        putText(w, revision, 100);
        w.i32(result);
        return 0;
    }
    case PmeterSource: {
        int32_t s = c.i();
        if (!c.ok()) return kBad;
        float level = 0;
        int result = h.PmeterSource(s, &level);
        w.f32(level);
        w.i32(result);
        return 0;
    }
    case SetRelPos: {
        int32_t a = c.i(), b = c.i();
        float x = r.f32(), y = r.f32(), z = r.f32();
        if (!c.ok()) return kBad;
        return answer(h.SetRelPos(a, b, x, y, z));
    }
    case SetClock: {
        int32_t a = c.i();
        double t = r.f64();
        if (!c.ok()) return kBad;
        return answer(h.SetClock(a, t));
    }
    case GetClock: {
        int32_t a = c.i();
        if (!c.ok()) return kBad;
        double t = 0;
        int result = h.GetClock(a, &t);
        w.f64(t);
        w.i32(result);
        return 0;
    }
    case SyncClock: {
        int32_t a = c.i(), b = c.i();
        double t = r.f64();
        if (!c.ok()) return kBad;
        return answer(h.SyncClock(a, b, t));
    }
    case QueueEvents: {
        int32_t a = c.i();
        double t = r.f64();
        int32_t b = c.i();
        if (!c.ok()) return kBad;
        return answer(h.QueueEvents(a, t, b));
    }
    case SetEvents:
        if (!c.ok()) return kBad;
        return answer(h.SetEvents());
    case ClearEvents: {
        int32_t a = c.i();
        double from = r.f64(), to = r.f64();
        if (!c.ok()) return kBad;
        return answer(h.ClearEvents(a, from, to));
    }
    case LoadEvents:
    case SaveEvents: {
        int32_t a = c.i();
        std::string file;
        c.name(file);
        if (!c.ok()) return kBad;
        return answer(op == LoadEvents ? h.LoadEvents(a, file) : h.SaveEvents(a, file));
    }
    case Execute:
        return execute(c);
    case LocateHeadEx:
        return locateEx(c, Object::Head);
    case LocateSourceEx:
        return locateEx(c, Object::Source);
    }
    return rpc::nca::kOpRangeError;
}

} // namespace vanerpc

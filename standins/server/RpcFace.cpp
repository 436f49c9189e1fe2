/*
 * Answers the remote procedure calls of the sound interface with the same state that the message
 * face uses. Start registers one callback with the RPC server; it journals the operation number
 * and lets vanerpc::Dispatch decode the arguments and call the matching method of Procedures.
 * Those methods turn raw bytes into property values, pass them to the scene operations, the scene
 * or the file store, and turn the results back into bytes. The object kind and type number
 * together choose how bytes are read or written, since the values carry no type of their own.
 */
#include "RpcFace.h"

#include <ExtendedPose.h>

#include "MessageSession.h"
#include "ParameterCalls.h"
#include "VaneRpcServer.h"
#include "rpc/Server.h"

#include <QsaFnNames.h>
#include <QsaVaneUni.h>

#include <QsaVaneTypes.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace vkserver {
namespace {

using vanerpc::Object;
using vkstandin::PropertyValue;

bool in(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Operation (function number) of each procedure, for the journal.
constexpr int kOpFunction[vanerpc::OpCount] = {
    QsaFn::init,
    QsaFn::locate_head,
    QsaFn::locate_source,
    QsaFn::update_audio,
    QsaFn::close,
    QsaFn::hold_audio,
    QsaFn::define_head,
    QsaFn::define_head,
    QsaFn::define_source,
    QsaFn::define_source,
    QsaFn::amplfy_source,
    QsaFn::select_source,
    QsaFn::define_medium,
    QsaFn::define_medium,
    QsaFn::close_all,
    QsaFn::define_router,
    QsaFn::define_router,
    QsaFn::fetch_value,
    QsaFn::fetch_message,
    QsaFn::test_avane,
    0,
    QsaFn::reset_avane,
    QsaFn::open_wave,
    QsaFn::close_wave,
    QsaFn::ctrl_wave,
    QsaFn::ctrl_wave,
    0,
    QsaFn::query_head,
    QsaFn::WriteFileChunk,
    QsaFn::QueryFile,
    QsaFn::RenameFile,
    QsaFn::RemoveFile,
    QsaFn::UpdateDatabaseEntry,
    QsaFn::ServerDescription,
    QsaFn::pmeter_source,
    QsaFn::set_rel_pos,
    QsaFn::fetch_error,
    QsaFn::fetch_version,
    QsaFn::set_clock,
    QsaFn::get_clock,
    QsaFn::sync_clock,
    QsaFn::queue_events,
    QsaFn::set_events,
    QsaFn::clear_events,
    QsaFn::load_events,
    QsaFn::save_events,
    QsaFn::open_wave_ex,
    QsaFn::Execute,
    QsaFn::query_head,
    QsaFn::query_source,
    QsaFn::query_source,
    QsaFn::query_router,
    QsaFn::query_router,
    QsaFn::locate_head_ex,
    QsaFn::locate_source_ex,
    QsaFn::query_medium,
    QsaFn::query_medium,
    QsaFn::query_system,
    QsaFn::query_system,
};

// Pair is one 32-bit integer followed by one float; the others are a plain run of their kind.
enum class Shape { Floats, Ints, Text, Pair };

// How a defined value's bytes are read.
Shape defineShape(Object kind, int type) {
    switch (kind) {
    case Object::Head:
        if (in(type, {5, 6, 19, 22})) return Shape::Text;
        if (type == 18) return Shape::Pair;
        if (type == 20) return Shape::Ints;
        return Shape::Floats;
    case Object::Source:
        if (type == 13) return Shape::Text;
        if (type == 18) return Shape::Pair;
        if (type == 14) return Shape::Ints;
        return Shape::Floats;
    case Object::Medium:
        if (type == 8) return Shape::Text;
        if (type == 11) return Shape::Pair;
        if (type == 9) return Shape::Ints;
        return Shape::Floats;
    default:
        return Shape::Ints;
    }
}

// How a queried value is written back.
Shape queryShape(Object kind, int type) {
    switch (kind) {
    case Object::Head:
        if (in(type, {5, 14})) return Shape::Text;
        if (in(type, {6, 7, 9, 15, 16, 17, 18, 19, 20, 21, 22, 24})) return Shape::Ints;
        return Shape::Floats;
    case Object::Router:
        return in(type, {11, 12}) ? Shape::Text : Shape::Ints;
    case Object::System:
        if (in(type, {5, 7, 8})) return Shape::Text;
        return in(type, {2, 3, 6}) ? Shape::Ints : Shape::Floats;
    default:
        return Shape::Floats;
    }
}

// Copies whole elements starting at byte from and drops a partial one at the end: 10 bytes from
// offset 4 leave 6, which give one float. A start at or past the end gives an empty vector. The
// copy through memcpy avoids any demand on the alignment of the bytes.
template <class T> std::vector<T> words(const std::vector<uint8_t>& b, size_t from = 0) {
    std::vector<T> v(b.size() > from ? (b.size() - from) / sizeof(T) : 0);
    if (!v.empty()) std::memcpy(v.data(), b.data() + from, v.size() * sizeof(T));
    return v;
}

// The renderer's view of a defined value.
vkrender::PropertyArgs renderArgs(Object kind, int type, const PropertyValue& v, bool hasValue) {
    // The text and float pointers lead into v, so v must outlive the result and stay unchanged
    // while it is used.
    vkrender::PropertyArgs a;
    a.count = v.count;
    // Null tells the renderer that no text was given, which differs from an empty text.
    a.text = hasValue && defineShape(kind, type) == Shape::Text ? v.text.c_str() : nullptr;
    a.floats = v.floats.data();
    a.floatCount = int(v.floats.size());
    a.hasValues = hasValue;
    return a;
}

// A null value means that only the count was sent; the result then holds the count and no data.
PropertyValue fromBytes(Object kind, int type, int count, const std::vector<uint8_t>* value) {
    PropertyValue v;
    v.count = count;
    if (!value) return v;
    switch (defineShape(kind, type)) {
    case Shape::Text:
        v.text.assign(reinterpret_cast<const char*>(value->data()), value->size());
        // Cuts the text at its first zero byte, since the sent size may include a terminator and
        // padding.
        v.text = v.text.c_str();
        break;
    case Shape::Pair:
        v.ints = words<int32_t>(*value);
        // With 8 bytes or more, the first word stays as the integer and the float is read from
        // byte 4; anything after that is dropped. A value of 4 bytes stays a lone integer with no
        // float.
        if (v.ints.size() > 1) {
            v.floats = words<float>(*value, 4);
            v.floats.resize(1);
            v.ints.resize(1);
        }
        break;
    case Shape::Ints:
        v.ints = words<int32_t>(*value);
        break;
    case Shape::Floats:
        v.floats = words<float>(*value);
        break;
    }
    return v;
}

// The size of out is the room the client offers and is never changed here. What does not fit is
// cut, and what is not covered stays zero.
void toBytes(Shape shape, const PropertyValue& v, std::vector<uint8_t>& out) {
    std::fill(out.begin(), out.end(), 0);
    if (out.empty()) return;
    const void* src = nullptr;
    size_t n = 0;
    // A property that was defined by its count alone has no integers, so the count itself is
    // answered.
    std::vector<int32_t> ints = v.ints.empty() ? std::vector<int32_t>{v.count} : v.ints;
    switch (shape) {
    case Shape::Text:
        src = v.text.c_str();
        // One byte is kept back for the terminator, which the zero fill has already written:
        // "hello" in 4 bytes becomes "hel" and a zero.
        n = std::min(v.text.size(), out.size() - 1);
        break;
    case Shape::Ints:
        src = ints.data();
        n = ints.size() * 4;
        break;
    default:
        src = v.floats.data();
        n = v.floats.size() * 4;
        break;
    }
    if (n) std::memcpy(out.data(), src, std::min(n, out.size()));
}

// The journal line of a call, built only when a journal is kept.
void journalCall(ServerState& state, uint16_t op) {
    if (!state.Log().Enabled()) return;
    // The range check guards the table lookup; an operation without a name is journaled as "none".
    const char* name = op < vanerpc::OpCount ? QsaFn::NameOf(kOpFunction[op]) : nullptr;
    state.Log().Write(std::string("{\"face\":\"rpc\",\"op\":\"") + (name ? name : "none") +
                      "\",\"opnum\":" + std::to_string(op) + "}");
}

} // namespace

// The procedures, answered as the message face answers the same operations.
class RpcFace::Procedures : public vanerpc::Handler {
public:
    // Keeps only a reference, so the state must outlive the procedures.
    explicit Procedures(ServerState& s) : s_(s) {}

    int Init(int driver, int head, int sources, int flags) override {
        return s_.Ops().Init(driver, head, sources, flags);
    }
    void Locate(Object kind, int object, const float pose[6]) override {
        vkstandin::Pose p;
        std::copy(pose, pose + 6, p.begin());
        if (kind == Object::Head)
            s_.Ops().LocateHead(object, p);
        else
            s_.Ops().LocateSource(object, p);
    }
    void LocateEx(Object kind, int object, std::span<const uint8_t> record) override {
        QsaPoseEx ex{};
        // The record must have exactly the size of the structure, otherwise the call is dropped;
        // with no result to return, the client is not told.
        if (record.size() != sizeof ex) return;
        std::memcpy(&ex, record.data(), sizeof ex);
        int32_t ids[vkstandin::kExtendedPoseGroups];
        float values[vkstandin::kExtendedPoseGroups][vkstandin::kExtendedPoseValues];
        for (int g = 0; g < vkstandin::kExtendedPoseGroups; ++g) {
            ids[g] = ex.groups[g].id;
            std::memcpy(values[g], ex.groups[g].values, sizeof values[g]);
        }
        std::array<float, 6> pose{};
        // Once reduced to six plain values, the pose takes the same path as an ordinary Locate. A
        // record that yields no pose moves nothing.
        if (vkstandin::PoseOfExtended(ids, values, &pose)) Locate(kind, object, pose.data());
    }
    void UpdateAudio() override { s_.Ops().Update(); }
    int Close(int driver, int head) override { return s_.Ops().Close(driver, head); }
    void CloseAll() override { s_.Ops().CloseAll(); }
    int HoldAudio(int flag) override {
        s_.Ops().Hold(flag != 0);
        return 1;
    }
    int TestAvane(int) override { return 1; }
    int ResetAvane(int) override {
        s_.Ops().Reset();
        return 1;
    }
    int Define(Object kind, int object, int type, int count,
               const std::vector<uint8_t>* value) override {
        PropertyValue v = fromBytes(kind, type, count, value);
        // Both views of the value are handed on: v for the scene's record and sound for the
        // renderer. As sound points into v, the two must stay in this scope together.
        vkrender::PropertyArgs sound = renderArgs(kind, type, v, value != nullptr);
        switch (kind) {
        case Object::Head:
            return s_.Ops().DefineHead(object, type, v, sound);
        case Object::Source:
            return s_.Ops().DefineSource(object, type, v, sound);
        case Object::Medium:
            return s_.Ops().DefineMedium(object, type, v, sound);
        // Routers have no sound arguments, so they go to the scene directly instead of through the
        // operations.
        default:
            return s_.Scene().DefineRouter(object, type, v);
        }
    }
    int Query(Object kind, int object, int type, int count, std::vector<uint8_t>* out) override {
        // Without a buffer this type asks for the number of sinks; with one it is looked up below
        // like any other head property.
        if (kind == Object::Head && type == 22 && !out) return s_.Ops().SinkCount();
        if (kind == Object::Head && type == 23) {
            size_t room = out ? out->size() / sizeof(float) : 0;
            std::vector<float> levels;
            // The number of levels is limited by the count and by the room: a count of 8 with a
            // 16-byte buffer asks for 4. Without a buffer the room is 0.
            int result = s_.Ops().SinkLevels(object, std::min(count, int(room)), levels);
            if (out) {
                std::fill(out->begin(), out->end(), 0);
                if (!levels.empty()) std::memcpy(out->data(), levels.data(), levels.size() * 4);
            }
            return result;
        }
        PropertyValue v;
        bool found = false;
        switch (kind) {
        case Object::Head:
            found = s_.Scene().HeadProperty(object, type, &v);
            break;
        case Object::Source:
            found = s_.Scene().SourceProperty(object, type, &v);
            break;
        case Object::Medium:
            // The medium is looked up by type alone; the object number plays no part.
            found = s_.Scene().MediumProperty(type, &v);
            break;
        case Object::Router:
            found = s_.Scene().RouterProperty(object, type, &v);
            break;
        case Object::System:
            found = SystemValue(s_, type, v);
            break;
        }
        // A property that is not found leaves the buffer as it came, and a found one counts as
        // success even without a buffer.
        if (found && out) toBytes(queryShape(kind, type), v, *out);
        return found ? 1 : 0;
    }
    void AmplfySource(int source, float gain) override { s_.Ops().Amplify(source, gain); }
    int SelectSource(int source, int channel) override {
        return s_.Ops().SelectSource(source, channel);
    }
    int PmeterSource(int source, float* level) override { return s_.Ops().Meter(source, level); }
    // Answered with success, but the position is not stored.
    int SetRelPos(int, int, float, float, float) override { return 1; }
    int FetchValue(int) override { return 0; }
    // Text that is neither the version nor message 1000 stays as the caller passed it, and the
    // result is 1 all the same.
    int FetchText(vanerpc::TextKind kind, int index, size_t, std::string& text) override {
        if (kind == vanerpc::TextKind::Message && index == 1000) text = s_.Options().name;
        if (kind == vanerpc::TextKind::Version) text = VersionText();
        return 1;
    }
    int OpenWave(const std::string& name, int, const uint8_t* descriptor,
                 vanerpc::HandleImage& handle) override {
        // Without a descriptor the channel stays -1. The field is copied by its offset because the
        // descriptor arrives as bare bytes.
        int32_t channel = -1; // the channel of the open descriptor
        if (descriptor) std::memcpy(&channel, descriptor + offsetof(QsaWaveOpenDesc, channel), 4);
        return image(s_.Ops().OpenWave(name, channel), handle);
    }
    int CloseWave(int wave) override { return s_.Ops().CloseWave(wave); }
    int CtrlWave(int source, int wave, int command, const int32_t* value,
                 vanerpc::HandleImage& handle) override {
        return image(s_.Ops().ControlWave(source, wave, command, value), handle);
    }
    int WriteFileChunk(const std::string& name, int type, int offset,
                       const std::vector<uint8_t>& data) override {
        return s_.Store().WriteChunk(name, type, offset, std::string(data.begin(), data.end()));
    }
    int QueryFile(const std::string& name, int mode, int offset, uint32_t capacity, uint32_t* size,
                  std::vector<uint8_t>& data) override {
        std::string bytes;
        int code = s_.Store().Query(mode, name, offset, capacity, &bytes);
        // The size reported is that of the bytes handed back by this call, which for a partial
        // read need not be the size of the file.
        data.assign(bytes.begin(), bytes.end());
        *size = uint32_t(data.size());
        return code;
    }
    int RenameFile(const std::string& from, int fromType, const std::string& to,
                   int toType) override {
        return s_.Store().Rename(from, fromType, to, toType);
    }
    int RemoveFile(const std::string& name, int type) override {
        return s_.Store().Remove(name, type);
    }
    void UpdateDatabaseEntry(const std::string& name, int kind) override {
        s_.Store().UpdateEntry(kind, name);
    }
    int ServerDescription(int kind, std::string& list, std::string& server,
                          std::string& revision) override {
        vkstandin::FileStore::Description d = s_.Store().Describe(kind);
        list = d.list;
        server = d.server;
        revision = d.revision;
        return 1;
    }
    int SetClock(int, double time) override {
        // SetClock and SyncClock both go through the state's event clock, while GetClock reads the
        // scene's clock; the leading arguments are ignored.
        s_.SetEventClock(time);
        return 1;
    }
    int GetClock(int, double* time) override {
        *time = s_.Scene().GetClock();
        return 1;
    }
    int SyncClock(int, int, double time) override {
        s_.SetEventClock(time);
        return 1;
    }
    // The event calls from here on keep no events and touch no file. Loading and saving only check
    // that a file name was given and answer 0 for an empty one.
    int QueueEvents(int, double, int) override { return 1; }
    int SetEvents() override { return 1; }
    int ClearEvents(int, double, double) override { return 1; }
    int LoadEvents(int, const std::string& file) override { return file.empty() ? 0 : 1; }
    int SaveEvents(int, const std::string& file) override { return file.empty() ? 0 : 1; }
    int Execute(const vanerpc::ExecuteIn& in, vanerpc::ExecuteOut& out) override {
        ExecuteCall c;
        c.address.push_back(in.kind);
        // At most five values follow the kind, which keeps the address within the six entries
        // RunExecute accepts; a count of 9 uses the first five and a negative one none.
        for (int i = 0; i < std::clamp(in.count, 0, 5); ++i) c.address.push_back(in.values[i]);
        c.cls = in.cls;
        c.command = in.command;
        c.ints = in.ints;
        c.hasText = in.hasText;
        c.text = in.text;
        c.reals = in.reals;
        c.intCapacity = in.intCapacity;
        ExecuteReply r = RunExecute(s_, c);
        // as the message face reports it: the text's length, at most the room for it
        out.textLength = int32_t(std::min(r.text.size(), size_t(in.textCapacity)));
        // The whole text is passed on even when textLength is smaller. For "abc" with room for 2,
        // textLength is 2 while the text holds 4 bytes with its terminator.
        out.text = r.text;
        out.text.push_back('\0'); // the terminator goes too when there is room
        out.reals = r.reals;
        out.ints = r.ints;
        return r.result;
    }

private:
    // The handle image the client keeps: as the message transport fills its handle.
    static int image(const vkrender::WaveAnswer& w, vanerpc::HandleImage& handle) {
        // Zeroed first, so that fields not set below reach the client as zeros and not as leftover
        // memory.
        QsaWaveHandle h{};
        h.real20 = w.a;
        h.real24 = w.b;
        // Each value keeps its low 16 bits, so -1 becomes 65535.
        for (size_t i = 0; i < std::size(h.values); ++i)
            h.values[i] = uint16_t(uint32_t(w.values[i]));
        std::memcpy(handle, &h, sizeof handle);
        return w.result;
    }
    ServerState& s_;
};

// Opens nothing yet; the port is checked and bound in Start.
RpcFace::RpcFace(ServerState& state, std::string address, int port)
    : state_(state), address_(std::move(address)), port_(port),
      procedures_(std::make_unique<Procedures>(state)) {}

RpcFace::~RpcFace() {
    // The registered callback uses this object, so the server has to stop before the members go.
    Stop();
}

bool RpcFace::Start(std::string& error) {
    rpc::ServerOptions options;
    options.address = address_;
    const ServerOptions& o = state_.Options();
    options.maxConnections = size_t(o.maxConnections);
    options.bindTimeout = std::chrono::seconds(o.bindTimeout);
    options.idleTimeout = std::chrono::seconds(o.idleTimeout);
    options.maxHeldBytes = size_t(o.maxHeldBytes); // a budget of the same size, its own
    server_ = std::make_unique<rpc::Server>(options);
    // Registered before listening, so that no client can connect while the interface is still
    // unknown. The call is journaled before it is dispatched, so one whose arguments cannot be
    // decoded is recorded as well.
    server_->Register(vanerpc::Interface(), vanerpc::OpCount,
                      [this](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                          journalCall(state_, op);
                          return vanerpc::Dispatch(*procedures_, op, in, out);
                      });
    // The range is tested before the cast to 16 bits, which would turn 65537 into port 1. Start
    // runs only once Listen has succeeded.
    if (port_ < 1 || port_ > 65535 || !server_->Listen(uint16_t(port_)) || !server_->Start()) {
        error = "cannot listen on " + address_ + ":" + std::to_string(port_);
        // Leaves the face as it was before Start, so a later Stop finds nothing to do and another
        // Start may be tried.
        server_.reset();
        return false;
    }
    return true;
}

// May be called repeatedly or without a Start; the destructor relies on that.
void RpcFace::Stop() {
    if (server_) server_->Stop();
    server_.reset();
}

} // namespace vkserver

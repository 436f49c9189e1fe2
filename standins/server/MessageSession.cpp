/*
 * A connection's requests are read one at a time, carried out and answered in order on the calling
 * thread. Between queue_events and set_events, scene changes and some wave and recorder calls go
 * to the event queue instead; other requests are looked up by id in a table whose handlers call
 * the operations, the scene or the file store. Handlers append the answer's fields in a fixed
 * order, and a fault mode may still alter or withhold the answer as it is sent. Whether a
 * connection is queueing is known to that connection alone, while the queue and the journal are
 * reached through the shared ServerState.
 */
#include "MessageSession.h"

#include "ParameterCalls.h"

#include <ExtendedPose.h>

#include <QsaVaneUni.h>
#include <RenderProperties.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vkserver {
namespace {

using vkstandin::PropertyValue;
using Handler = void (*)(ServerState&, const WireRequest&, WireAnswer&);

// Values the request leaves out stay 0 and surplus ones are ignored, so a short list still gives a
// full pose.
vkstandin::Pose pose(const WireRequest& r) {
    vkstandin::Pose p{};
    std::vector<double> v = r.Reals("pose");
    for (size_t i = 0; i < p.size() && i < v.size(); ++i) p[i] = float(v[i]);
    return p;
}

PropertyValue property(const WireRequest& r) {
    PropertyValue v;
    v.count = r.Int("count");
    v.text = r.Text("text");
    v.ints = r.Ints("ints");
    for (double x : r.Reals("floats")) v.floats.push_back(float(x));
    return v;
}

// All four fields are written even when nothing was found, so the answer keeps one layout and the
// leading 0 or 1 tells the cases apart.
void answerProperty(WireAnswer& a, bool found, const PropertyValue& v) {
    a.Int(found ? 1 : 0).Ints(v.ints).Text(v.text).Floats(v.floats);
}

void result(WireAnswer& a, int r) {
    a.Int(r);
}

// The define calls' value as the renderer reads it (its text, when one was sent, is kept here).
struct Sound {
    std::string text;
    std::vector<float> floats;
    // Points into text and floats above, so a Sound has to outlive the call that reads args, and a
    // copy's args would still point into the original.
    vkrender::PropertyArgs args;
    explicit Sound(const WireRequest& r) {
        bool hasText = false;
        text = r.Text("text", &hasText);
        for (double x : r.Reals("floats")) floats.push_back(float(x));
        args.count = r.Int("count");
        // Null means no text was sent; a text that was sent but is empty gives a pointer to an
        // empty string.
        args.text = hasText ? text.c_str() : nullptr;
        args.floats = floats.data();
        args.floatCount = int(floats.size());
        // Integers count as values here although this constructor passes on only text and floats;
        // the define handlers hand the integers over through property().
        args.hasValues = hasText || !floats.empty() || !r.Ints("ints").empty();
    }
};

void waveAnswer(WireAnswer& a, const vkrender::WaveAnswer& w) {
    a.Int(w.result).Float(w.a).Float(w.b);
    for (int32_t v : w.values) a.Int(v);
}

// Three types are answered from the operations and the rest from the scene's stored properties.
// Each path writes the same fields as answerProperty: a code, integers, text and floats.
void queryHead(ServerState& s, const WireRequest& r, WireAnswer& a) {
    const int type = r.Int("type");
    if (type == 17) { // the renderer's block size in frames
        a.Int(1).Ints({s.Ops().BlockFrames()}).Text("").Floats({});
        return;
    }
    // Only a request with no room for integers gets the bare count; with any other capacity type
    // 22 falls through to the scene's property.
    if (type == 22 && r.Int("int_capacity") == 0) {
        a.Int(s.Ops().SinkCount()).Ints({}).Text("").Floats({});
        return;
    }
    if (type == 23) {
        std::vector<float> levels;
        // Asks for no more levels than the caller has room for: a count of 8 with a capacity of 2
        // asks for 2.
        int count = std::min(r.Int("count"), r.Int("float_capacity"));
        int code = s.Ops().SinkLevels(r.Int("object"), count, levels);
        a.Int(code).Ints({}).Text("").Floats(levels);
        return;
    }
    PropertyValue v;
    bool found = s.Scene().HeadProperty(r.Int("object"), type, &v);
    answerProperty(a, found, v);
}

void openWave(ServerState& s, const WireRequest& r, WireAnswer& a) {
    // A plain open_wave passes -1. The extended form passes the first integer of its description,
    // or 0 when the description is empty.
    int channel = -1;
    if (r.id == QsaFn::open_wave_ex) {
        std::vector<int32_t> desc = r.Ints("desc");
        channel = desc.empty() ? 0 : desc[0];
    }
    waveAnswer(a, s.Ops().OpenWave(r.Text("name"), channel));
}

// Request ids and how each is answered, through the scene operations. Ids not listed answer
// the header alone (those rows have no fields); one-way ids are handled but never answered.
struct Entry {
    int id;
    Handler handle;
};

// The first row with a matching id wins, so a second row for the same id would never run. The
// lambdas capture nothing, as they must to convert to plain function pointers; all state reaches
// them through their arguments.
const Entry kHandlers[] = {
    {QsaFn::init,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         result(a, s.Ops().Init(r.Int("driver"), r.Int("head"), r.Int("sources"), r.Int("flags")));
     }},
    {QsaFn::update_audio, [](ServerState& s, const WireRequest&, WireAnswer&) { s.Ops().Update(); }},
    {QsaFn::hold_audio,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         s.Ops().Hold(r.Int("flag") != 0);
         result(a, 1);
     }},
    {QsaFn::close,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         result(a, s.Ops().Close(r.Int("driver"), r.Int("head")));
     }},
    {QsaFn::close_all, [](ServerState& s, const WireRequest&, WireAnswer&) { s.Ops().CloseAll(); }},
    {QsaFn::locate_head, [](ServerState& s, const WireRequest& r,
                            WireAnswer&) { s.Ops().LocateHead(r.Int("head"), pose(r)); }},
    {QsaFn::select_source,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         result(a, s.Ops().SelectSource(r.Int("source"), r.Int("channel")));
     }},
    {QsaFn::direct_source,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         result(a, s.Scene().DirectSource(r.Int("source"), float(r.Real("a")), float(r.Real("b"))));
     }},
    {QsaFn::locate_source, [](ServerState& s, const WireRequest& r,
                              WireAnswer&) { s.Ops().LocateSource(r.Int("source"), pose(r)); }},
    {QsaFn::amplfy_source,
     [](ServerState& s, const WireRequest& r, WireAnswer&) {
         s.Ops().Amplify(r.Int("source"), float(r.Real("gain")));
     }},
    {QsaFn::pmeter_source,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         // This level goes out unless Meter writes another, so the answer has a defined value
         // whatever the code says.
         float level = -120.0f;
         int code = s.Ops().Meter(r.Int("source"), &level);
         a.Int(code).Float(level);
     }},
    {QsaFn::set_rel_pos, [](ServerState&, const WireRequest&, WireAnswer& a) { result(a, 1); }},
    {QsaFn::fetch_message,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         // Only index 1000 has a text, the server's name; other indexes still succeed, with an
         // empty one.
         a.Int(1).Text(r.Int("index") == 1000 ? s.Options().name : std::string());
     }},
    {QsaFn::fetch_error,
     [](ServerState&, const WireRequest&, WireAnswer& a) { a.Int(1).Text(""); }},
    {QsaFn::fetch_version,
     [](ServerState&, const WireRequest&, WireAnswer& a) { a.Int(1).Text(VersionText()); }},
    {QsaFn::fetch_value, [](ServerState&, const WireRequest&, WireAnswer& a) { result(a, 0); }},
    {QsaFn::test_avane, [](ServerState&, const WireRequest&, WireAnswer& a) { result(a, 1); }},
    {QsaFn::reset_avane,
     [](ServerState& s, const WireRequest&, WireAnswer& a) {
         s.Ops().Reset();
         result(a, 1);
     }},
    {23, [](ServerState&, const WireRequest&, WireAnswer& a) { result(a, 0); }},
    {QsaFn::set_clock,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         s.SetEventClock(r.Real("time"));
         result(a, 1);
     }},
    {QsaFn::get_clock, [](ServerState& s, const WireRequest&,
                          WireAnswer& a) { a.Int(1).Double(s.Scene().GetClock()); }},
    {QsaFn::sync_clock,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         s.SetEventClock(r.Real("time"));
         result(a, 1);
     }},
    {QsaFn::clear_events,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         // The number of dropped requests is not reported: the answer is 1 even when the range
         // held nothing.
         s.Events().Clear(r.Real("from"), r.Real("to"));
         result(a, 1);
     }},
    {QsaFn::WriteFileChunk,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         // A request without the data field writes an empty chunk rather than being refused here.
         const WireField* data = r.Find("data");
         result(a, s.Store().WriteChunk(r.Text("name"), r.Int("type"), r.Int("offset"),
                                        data ? data->bytes : std::string()));
     }},
    {QsaFn::QueryFile,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         std::string bytes;
         // A negative capacity is raised to 0 before the cast; -1 would otherwise turn into the
         // largest size_t.
         int code = s.Store().Query(r.Int("mode"), r.Text("name"), r.Int("offset"),
                                    size_t(std::max(0, r.Int("capacity"))), &bytes);
         a.Int(code).Bytes(bytes);
     }},
    {QsaFn::RenameFile,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         result(a, s.Store().Rename(r.Text("old_name"), r.Int("old_type"), r.Text("new_name"),
                                    r.Int("new_type")));
     }},
    {QsaFn::RemoveFile,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         result(a, s.Store().Remove(r.Text("name"), r.Int("type")));
     }},
    {QsaFn::UpdateDatabaseEntry,
     [](ServerState& s, const WireRequest& r, WireAnswer&) {
         s.Store().UpdateEntry(r.Int("kind"), r.Text("name"));
     }},
    {QsaFn::define_head,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         // The same request is read in two forms, a PropertyValue and the renderer's arguments.
         // The named local keeps the text and floats alive until DefineHead returns; the source
         // and medium rows rely on this too.
         Sound sound(r);
         result(a, s.Ops().DefineHead(r.Int("object"), r.Int("type"), property(r), sound.args));
     }},
    {QsaFn::define_source,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         Sound sound(r);
         result(a, s.Ops().DefineSource(r.Int("object"), r.Int("type"), property(r), sound.args));
     }},
    {QsaFn::define_medium,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         Sound sound(r);
         result(a, s.Ops().DefineMedium(r.Int("object"), r.Int("type"), property(r), sound.args));
     }},
    {QsaFn::define_router,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         result(a, s.Scene().DefineRouter(r.Int("object"), r.Int("type"), property(r)));
     }},
    {45, [](ServerState&, const WireRequest&, WireAnswer& a) { result(a, 0); }},
    {QsaFn::ServerDescription,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         // list name, server name, list revision
         vkstandin::FileStore::Description d = s.Store().Describe(r.Int("kind"));
         a.Text(d.list).Text(d.server).Text(d.revision);
     }},
    {QsaFn::load_events, [](ServerState&, const WireRequest& r,
                            WireAnswer& a) { result(a, r.Text("file").empty() ? 0 : 1); }},
    {QsaFn::save_events, [](ServerState&, const WireRequest& r,
                            WireAnswer& a) { result(a, r.Text("file").empty() ? 0 : 1); }},
    {QsaFn::Execute, AnswerExecute},
    {QsaFn::open_wave, openWave},
    {QsaFn::open_wave_ex, openWave},
    {QsaFn::ctrl_wave,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         // Kept in a local because ControlWave gets a pointer to its first integer, or null when
         // the request carried none.
         std::vector<int32_t> value = r.Ints("value");
         waveAnswer(a, s.Ops().ControlWave(r.Int("source"), r.Int("wave"), r.Int("command"),
                                           value.empty() ? nullptr : value.data()));
     }},
    {QsaFn::close_wave,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         result(a, s.Ops().CloseWave(r.Int("wave")));
     }},
    {QsaFn::query_head, queryHead},
    {QsaFn::query_source,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         PropertyValue v;
         bool found = s.Scene().SourceProperty(r.Int("object"), r.Int("type"), &v);
         answerProperty(a, found, v);
     }},
    {QsaFn::query_router,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         PropertyValue v;
         bool found = s.Scene().RouterProperty(r.Int("object"), r.Int("type"), &v);
         answerProperty(a, found, v);
     }},
    {QsaFn::locate_head_ex,
     [](ServerState& s, const WireRequest& r, WireAnswer&) {
         vkstandin::Pose p;
         // When the groups do not make a pose the head stays where it was; nothing is reported, as
         // this handler writes no answer fields. The source row below does the same.
         if (ExtendedPose(r, &p)) s.Ops().LocateHead(r.Int("object"), p);
     }},
    {QsaFn::locate_source_ex,
     [](ServerState& s, const WireRequest& r, WireAnswer&) {
         vkstandin::Pose p;
         if (ExtendedPose(r, &p)) s.Ops().LocateSource(r.Int("object"), p);
     }},
    {QsaFn::query_medium,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         PropertyValue v;
         bool found = s.Scene().MediumProperty(r.Int("type"), &v);
         answerProperty(a, found, v);
     }},
    {QsaFn::query_system,
     [](ServerState& s, const WireRequest& r, WireAnswer& a) {
         PropertyValue v;
         bool found = SystemValue(s, r.Int("type"), v);
         answerProperty(a, found, v);
     }},
};

// Null for an id without a row; HandleRequest then leaves the answer as it was constructed.
Handler find(int id) {
    for (const auto& e : kHandlers)
        if (e.id == id) return e.handle;
    return nullptr;
}

// Sends an answer as the fault mode asks. False when the connection must end.
bool sendAnswer(ServerState& state, int fd, int id, WireAnswer& answer) {
    // Taken once for each answer about to be sent, so one-way requests do not reach this point.
    switch (state.TakeFault(false)) {
    case FaultMode::WrongId:
        // The id sent differs from the one asked in every case: 57 becomes 1, and 10 becomes 13.
        answer.SetId(id == 57 ? 1 : id + 3);
        break;
    case FaultMode::Status:
        answer.SetStatus(1);
        break;
    case FaultMode::Silent:
        // True although nothing was sent: the connection stays open and goes on to its next
        // request.
        return true;
    case FaultMode::CloseMidAnswer: {
        const std::string& d = answer.Data();
        // Half the bytes, rounded down, then an end of stream: of 21 bytes the peer gets 10. The
        // false below makes ServeConnection return.
        SendAll(fd, d.data(), d.size() / 2);
        ::shutdown(fd, SHUT_RDWR);
        return false;
    }
    default:
        break;
    }
    return SendAll(fd, answer.Data().data(), answer.Data().size());
}
} // namespace

std::string VersionText() {
    char text[64];
    std::snprintf(text, sizeof text, "Velkor3D Server v%.3f", double(ServerState::kEngineVersion));
    return text;
}

// Each group g is read from the fields "id" and "values" followed by its number, such as id0 and
// values0. Values not sent stay 0 and those beyond the group's size are dropped; false means the
// groups were not accepted as a pose.
bool ExtendedPose(const WireRequest& r, vkstandin::Pose* pose) {
    int32_t ids[vkstandin::kExtendedPoseGroups];
    float values[vkstandin::kExtendedPoseGroups][vkstandin::kExtendedPoseValues] = {};
    for (int g = 0; g < vkstandin::kExtendedPoseGroups; ++g) {
        const std::string n = std::to_string(g);
        ids[g] = r.Int("id" + n);
        std::vector<double> v = r.Reals("values" + n);
        for (size_t i = 0; i < v.size() && i < size_t(vkstandin::kExtendedPoseValues); ++i)
            values[g][i] = float(v[i]);
    }
    return vkstandin::PoseOfExtended(ids, values, pose);
}

// Each known type fills just one of the floats, integers or text and leaves the others as the
// caller passed them. An unknown type returns false with v untouched.
bool SystemValue(ServerState& s, int type, vkstandin::PropertyValue& v) {
    switch (type) {
    case 0:
        v.floats = {ServerState::kSampleRate};
        break;
    case 1:
        v.floats = {ServerState::kEngineVersion};
        break;
    case 2:
        // sysconf gives -1 when it cannot tell, so at least one processor is reported; type 3
        // guards in the same way against hardware_concurrency returning 0.
        v.ints = {int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)))};
        break;
    case 3:
        v.ints = {int(std::max(1U, std::thread::hardware_concurrency()))};
        break;
    case 4: {
        double load[1] = {0};
        long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        getloadavg(load, 1);
        // The one-minute load average as a percentage of all cores: a load of 2 on 8 cores gives
        // 25. More waiting work than cores stays at 100, and the initial 0 stands when no average
        // is available.
        v.floats = {float(std::min(100.0, 100.0 * load[0] / double(cores)))};
        break;
    }
    case 5:
        v.text = s.Options().name;
        break;
    case 6: {
        // available physical memory as one 64-bit integer in two words
        int64_t bytes = int64_t(sysconf(_SC_AVPHYS_PAGES)) * int64_t(sysconf(_SC_PAGESIZE));
        // The low word comes first. 6 GiB is 0x180000000, which gives the words -2147483648 and 1,
        // so a reader has to treat the low word as unsigned.
        v.ints = {int32_t(uint64_t(bytes) & 0xFFFFFFFFu), int32_t(uint64_t(bytes) >> 32)};
        break;
    }
    case 7:
        v.text = "Memory";
        break; // wave mode 1: waves played from memory
    case 8:
        v.text = "File output";
        break;
    default:
        return false;
    }
    return true;
}

// Returns whether the id expects an answer, not whether it was handled: an id without a handler is
// still answered, with the header alone.
bool HandleRequest(ServerState& state, const WireRequest& request, WireAnswer& answer) {
    if (Handler h = find(request.id)) h(state, request, answer);
    return !IsOneWay(request.id);
}

// Recorder controls, saves and destroys sent while queueing wait for the event time too, so
// that a take starts, stops, is saved and goes where the queued scene changes put it.
static bool heldRecorderCall(const WireRequest& r) {
    // Other classes and commands of Execute run at once even while the connection is queueing.
    if (r.id != QsaFn::Execute || r.Int("class") != 8) return false;
    const int command = r.Int("command");
    return command == 2 || command == 3 || command == 4;
}

// Wave controls that play, stop or seek wait for the event time too; they are answered at once
// with the wave as it stands.
static bool heldWaveControl(const WireRequest& r) {
    if (r.id != QsaFn::ctrl_wave) return false;
    const int c = r.Int("command");
    // The range test relies on the numeric order of the wave commands: a command added between
    // kWaveSeek and kWaveStop would be held as well.
    return (c >= vkrender::kWaveSeek && c <= vkrender::kWaveStop) || c == vkrender::kWaveSeekMs;
}

// Reads the wave without changing it, so the answer shows its state before the held control takes
// effect. An unknown wave answers -1 with the other fields at their defaults, though the control
// has been queued by then.
static void answerHeldWave(ServerState& state, const WireRequest& r, WireAnswer& a) {
    vkrender::Renderer& ren = state.Render().Renderer();
    vkrender::WaveInfo info;
    if (!ren.GetWave(r.Int("wave"), &info)) {
        vkrender::WaveAnswer none;
        none.result = -1;
        waveAnswer(a, none);
        return;
    }
    waveAnswer(a, vkrender::MakeWaveAnswer(1, info, ren.sampleRate()));
}

void ServeConnection(ServerState& state, int fd, SlotUse use) {
    WireReader::Limits limits;
    limits.requestBytes = size_t(state.Options().maxRequestBytes);
    // A pointer to a counter owned by the state, so connections served from the same state draw on
    // one shared amount.
    limits.shared = &state.HeldBytes();
    // The option is in seconds and the reader takes milliseconds: 30 becomes 30000.
    limits.idleMs = state.Options().idleTimeout * 1000;
    WireReader reader(fd, limits);
    WireRequest request;
    // Local to this call, so one client's queueing does not delay another's requests, and a new
    // connection starts with it off.
    bool queueing = false; // between queue_events(0, t, 1) and set_events
    double queueTime = 0;
    while (true) {
        using R = WireReader::Result;
        R r = reader.Read(request);
        if (r == R::Closed) return;
        if (r == R::Idle) {
            std::fprintf(stderr, "vkrenderd: connection idle for %d s: closed\n",
                         state.Options().idleTimeout);
            return;
        }
        // A request that could not be read gets no answer; the log lines are its only trace, and
        // the connection ends.
        if (r != R::Ok) {
            const char* what = r == R::UnknownId   ? "unknown"
                               : r == R::OverLimit ? "over-limit"
                                                   : "malformed";
            std::fprintf(stderr, "vkrenderd: %s request id %d: connection closed\n", what,
                         request.id);
            state.Log().Write(std::string("{\"op\":\"") + what +
                              "\",\"id\":" + std::to_string(request.id) + "}");
            return;
        }
        // Begin and End bracket the handling of one request. When Begin refuses, the request just
        // read is neither journaled nor carried out.
        if (use.slots && !use.slots->Begin(use.slot)) return; // given away to a newer peer
        // Written before the request takes effect, so a held request is journaled when it arrives
        // and not when it is applied.
        if (state.Log().Enabled()) state.Log().Write(request.Json());
        WireAnswer answer(request.id);
        bool answers = !IsOneWay(request.id);
        if (request.id == QsaFn::queue_events) {
            // Only a = 0 with b = 1 turns queueing on; any other pair turns it off, and the answer
            // is 1 either way. A repeated call moves the time for later requests but not for those
            // already held.
            queueing = request.Int("a") == 0 && request.Int("b") == 1;
            queueTime = request.Real("time");
            result(answer, 1);
        } else if (request.id == QsaFn::set_events) {
            // Ends the collecting only: requests already held stay in the queue until their time.
            queueing = false;
            result(answer, 1);
        } else if (queueing && EventQueue::Holds(request.id)) {
            // The result says whether the request was queued, not how it will turn out. For
            // one-way ids it is filled in but not sent, so a full queue goes unreported to them.
            result(answer, state.Events().Hold(queueTime, request) ? 1 : -1);
        } else if (queueing && heldWaveControl(request)) {
            if (state.Events().Hold(queueTime, request))
                answerHeldWave(state, request, answer);
            else
                result(answer, -1);
        } else if (queueing && heldRecorderCall(request)) {
            // Keeps the four fields of a recorder answer, and reports a full queue as 0 where the
            // branches above use -1.
            answer.Int(state.Events().Hold(queueTime, request) ? 1 : 0)
                .Ints({})
                .Text("")
                .Doubles({});
        } else {
            // Queries, file calls and other requests that cannot be held run at once even while
            // queueing, so a query does not yet see the changes waiting in the queue.
            answers = HandleRequest(state, request, answer);
        }
        // Ended before the answer goes out, so a peer that is slow to read does not keep its slot
        // marked as handling a request.
        if (use.slots) use.slots->End(use.slot, true);
        if (answers && !sendAnswer(state, fd, request.id, answer)) return;
    }
}

} // namespace vkserver

/*
 * Serves the engine calls inside the client's own process. A call checks its pointers, copies raw
 * arguments into poses and property values, and passes them to ops_, which was built over both the
 * scene and the renderer; router definitions, direct_source, the clock and stored parameters go
 * straight to scene_. Property queries read scene_ back, so they return what a define call left
 * there. Wave handles are allocated here and mapped to the renderer's wave ids in waves_, under
 * wavesMutex_. The render thread is created last and ended first, because it works on the renderer
 * throughout its life.
 */
#include "EngineConnection.h"
#include "WaveHandles.h"

#include "ExtendedPose.h"

#include "RenderProperties.h"
#include "TestSignals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <unistd.h>

using vkstandin::Pose;
using vkstandin::PropertyValue;

namespace {
// Reads exactly six floats, so the caller must have ruled out null, as locate_head and
// locate_source do.
Pose toPose(const float* p) {
    Pose pose{};
    for (int i = 0; i < 6; ++i) pose[size_t(i)] = p[i];
    return pose;
}

// Head property types whose value pointer is a C string. define_head uses this one answer for both
// the scene's copy and the renderer's arguments, so the two read the memory the same way. A text
// type missing here would be stored as its first four bytes.
bool isHeadText(int type) {
    return type == 5 || type == 6 || type == 19 || type == 22;
}

// Keeps the count and what the pointer surely holds: a text for text properties, else the
// first 32-bit value.
PropertyValue capture(int count, const void* values, bool text) {
    PropertyValue v;
    // The count is kept as the caller gave it, even when there are no values or fewer are stored
    // than it says.
    v.count = count;
    if (!values) return v;
    // Text is read up to its terminator whatever the count is, so the caller must pass a
    // terminated string.
    if (text) {
        v.text = static_cast<const char*>(values);
        return v;
    }
    // The property type doesn't tell here whether the value is an integer or a float, so the same
    // four bytes are kept under both readings: 1.0f gives floats[0] = 1.0 and ints[0] =
    // 1065353216. A count of 3 still stores one value. memcpy puts no demand on the pointer's
    // alignment.
    if (count >= 1) {
        int32_t word;
        std::memcpy(&word, values, 4);
        float f;
        std::memcpy(&f, values, 4);
        v.ints.push_back(word);
        v.floats.push_back(f);
    }
    return v;
}

// Returns the length that fitted, not the length of the source: "Engine" into 4 bytes leaves "Eng"
// and returns 3. The result is terminated, and -1 means there was no room even for the terminator.
int copyText(const char* text, char* buffer, int length) {
    if (!buffer || length <= 0) return -1;
    std::snprintf(buffer, size_t(length), "%s", text);
    return int(std::strlen(buffer));
}
} // namespace

namespace {
// A variable that is set but empty counts as unset and gives the fallback.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The engine's store: $VELKOR3D_STORE, else a folder in the user's cache.
std::string defaultStore() {
    // With only HOME=/home/u set, the result is /home/u/.cache/Velkor/Velkor3D. Without HOME too,
    // the user id in the /tmp name keeps the stores of different users apart. VELKOR3D_STORE
    // replaces the whole path, not just the cache part.
    std::string cache = envOr("XDG_CACHE_HOME", "");
    if (cache.empty() && std::getenv("HOME")) cache = std::string(std::getenv("HOME")) + "/.cache";
    if (cache.empty()) cache = "/tmp/velkor-" + std::to_string(::getuid());
    return envOr("VELKOR3D_STORE", cache + "/Velkor/Velkor3D");
}

vkrender::RenderConfig engineConfig(const std::string& store, const std::string& outDir) {
    namespace fs = std::filesystem;
    vkrender::RenderConfig c;
    c.sampleRate = EngineConnection::kSampleRate;
    c.waveDir = (fs::path(store) / "waves").string();
    c.headMapDir = (fs::path(store) / "headmaps").string();
    std::string live = (fs::path(store) / "live").string();
    // Seeding gets the live folder before LiveChannelsIn looks into it; in the other order,
    // channels put there by the seeding would be missed on the first run.
    vkrender::SeedStore(c.waveDir, live, c.headMapDir, c.defaultHeadMap);
    c.liveChannels = vkrender::LiveChannelsIn(live);
    c.outDir = outDir;
    c.allowAbsoluteNames = true; // a local library reads the caller's own files
    return c;
}

// The property value the define calls carry, as the renderer reads it.
vkrender::PropertyArgs propertyArgs(int count, void* values, bool text) {
    vkrender::PropertyArgs v;
    v.count = count;
    // Lets the renderer tell a null pointer from a count of zero.
    v.hasValues = values != nullptr;
    if (!values) return v;
    if (text) {
        v.text = static_cast<const char*>(values);
    } else if (count >= 1) {
        // Points into the caller's memory, unlike capture, which copies. The arguments therefore
        // must not be kept beyond the define call they were made for.
        v.floats = static_cast<const float*>(values);
        v.floatCount = 1; // the first value is the one surely there
    }
    return v;
}

// The JACK output `VELKOR3D_JACK` asks for: "1" the default server, another text a server
// name; null (with one line on stderr) when there is no such server.
std::shared_ptr<vkrender::JackOutput> engineJack() {
    std::string want = envOr("VELKOR3D_JACK", "");
    // Unset, empty and "0" turn JACK off without a message; only a failed Open prints one.
    if (want.empty() || want == "0") return nullptr;
    vkrender::JackOutputOptions o;
    o.server = want == "1" ? "" : want;
    o.client = "Velkor3D";
    o.sampleRate = EngineConnection::kSampleRate;
    // Must come before Open, or the JACK library could add its own messages about a missing server
    // to the single line printed below, which the process test compares exactly.
    vkrender::JackOutput::QuietLibraryMessages();
    std::string error;
    auto jack = vkrender::JackOutput::Open(o, &error);
    if (!jack) std::fprintf(stderr, "Velkor3D: %s; rendering to files only\n", error.c_str());
    return jack;
}

// A null output, whether JACK is off or failed to open, selects the steady clock, so rendering
// goes on without a server.
std::shared_ptr<vkrender::RenderClock> clockFor(const std::shared_ptr<vkrender::JackOutput>& j) {
    if (j) return j->Clock();
    return std::make_shared<vkrender::SteadyRenderClock>();
}
} // namespace

// Opens JACK once and hands the result on, because the next constructor needs the same output
// twice, for the clock and as the device.
EngineConnection::EngineConnection() : EngineConnection(engineJack()) {}

// jack is copied, not moved, into the last argument: the order in which arguments are evaluated is
// unspecified, so a move could leave clockFor with a null pointer and pick the wrong clock.
EngineConnection::EngineConnection(std::shared_ptr<vkrender::JackOutput> jack)
    : EngineConnection(clockFor(jack), defaultStore(), envOr("VELKOR3D_OUT", ""), jack) {}

// Members are built in their declaration order, so renderer_ exists by the time ops_ takes its raw
// pointer.
EngineConnection::EngineConnection(std::shared_ptr<vkrender::RenderClock> clock,
                                   const std::string& store, const std::string& outDir,
                                   std::shared_ptr<vkrender::JackOutput> jack)
    : jack_(std::move(jack)),
      renderer_(std::make_unique<vkrender::Renderer>(engineConfig(store, outDir))),
      ops_(scene_, renderer_.get()) {
    SetTransportName("Engine");
    // Set before the thread exists, so that the first rendered block already reaches the device.
    if (jack_) renderer_->SetDevice(jack_);
    thread_ = std::make_unique<vkrender::RenderThread>(*renderer_, std::move(clock));
}

EngineConnection::~EngineConnection() {
    // Ends the thread while the renderer it refers to still exists.
    thread_.reset();
    // Handles the client never closed are freed here, so any wave pointer it still holds is
    // invalid once the connection is gone.
    for (auto& [handle, number] : waves_) {
        delete[] handle->name;
        delete handle;
    }
}

int EngineConnection::init(int driver, int head, int sources, int flags) {
    return ops_.Init(driver, head, sources, flags);
}

int EngineConnection::update_audio() {
    ops_.Update();
    return 1;
}

int EngineConnection::hold_audio(int flag) {
    ops_.Hold(flag != 0);
    return 1;
}

int EngineConnection::close(int driver, int head) {
    return ops_.Close(driver, head);
}

void EngineConnection::close_all() {
    ops_.CloseAll();
}

int EngineConnection::reset_avane(int) {
    ops_.Reset();
    return 1;
}

// The value goes down in two forms: a copy that query_head can answer from later, and a view of
// the caller's memory for the renderer to use during the call.
int EngineConnection::define_head(int head, int type, int count, void* values) {
    bool text = isHeadText(type);
    return ops_.DefineHead(head, type, capture(count, values, text),
                           propertyArgs(count, values, text));
}

// Type 13 is the one source property read as text; for the others the first four bytes are taken.
int EngineConnection::define_source(int source, int type, int count, void* values) {
    return ops_.DefineSource(source, type, capture(count, values, type == 13),
                             propertyArgs(count, values, type == 13));
}

// Type 8 is the one medium property read as text.
int EngineConnection::define_medium(int medium, int type, int count, void* values) {
    return ops_.DefineMedium(medium, type, capture(count, values, type == 8),
                             propertyArgs(count, values, type == 8));
}

// Router properties go to the scene alone, for query_router to read back. None is treated as text,
// so at most one four-byte value is stored.
int EngineConnection::define_router(int router, int type, int count, void* values) {
    return scene_.DefineRouter(router, type, capture(count, values, false));
}

int EngineConnection::locate_head(int head, const float* pose) {
    // A null pose returns 0 before anything is touched, so the head keeps its earlier place.
    if (!pose) return 0;
    return ops_.LocateHead(head, toPose(pose));
}

int EngineConnection::locate_source(int source, const float* pose) {
    if (!pose) return 0;
    return ops_.LocateSource(source, toPose(pose));
}

int EngineConnection::select_source(int source, int channel) {
    return ops_.SelectSource(source, channel);
}

// Goes to the scene without passing through ops_, so this call itself tells the renderer nothing.
int EngineConnection::direct_source(int source, float a, float b) {
    return scene_.DirectSource(source, a, b);
}

int EngineConnection::amplfy_source(int source, float gain) {
    return ops_.Amplify(source, gain);
}

int EngineConnection::pmeter_source(int source, float* level) {
    if (!level) return -4;
    return ops_.Meter(source, level);
}

namespace {
// Copies a stored property into a query buffer of `count` values.
int answer(const PropertyValue& v, int count, void* out) {
    // Without a buffer the query still returns 1, so a caller can ask whether a property is
    // defined without fetching it.
    if (!out || count <= 0) return 1;
    // For text, count is the buffer's size in bytes, and longer text is cut to fit.
    if (!v.text.empty()) return copyText(v.text.c_str(), static_cast<char*>(out), count) >= 0;
    // Writes four bytes however large count is. They are the bits that capture copied, so a float
    // defined as 0.5 reads back as 0.5 although it is taken from ints. A property defined with
    // null values writes nothing and still returns 1.
    if (!v.ints.empty()) std::memcpy(out, v.ints.data(), 4);
    return 1;
}
} // namespace

int EngineConnection::query_head(int head, int type, int count, void* out) {
    vkstandin::Listener l;
    // A head the scene can't supply gives -5, while a property never defined on a known head gives
    // 0 further down.
    if (!scene_.GetListener(head, &l)) return -5;
    // Type 22 has two meanings: with a null buffer it returns the number of sinks, and with a
    // buffer it falls through to the text stored by define_head.
    if (type == 22 && !out) return ops_.SinkCount(); // output sinks
    if (type == 23) {
        if (!out || count < 0) return -4;
        auto* levels = static_cast<float*>(out);
        // When no levels can be had, all count entries are set to -120, so the caller gets a
        // filled array and 1 either way.
        if (ops_.SinkLevels(head, levels, count) < 0)
            for (int i = 0; i < count; ++i) levels[i] = -120.0f;
        return 1;
    }
    PropertyValue v;
    if (!scene_.HeadProperty(head, type, &v)) return 0;
    return answer(v, count, out);
}

int EngineConnection::query_source(int source, int type, int count, void* out) {
    PropertyValue v;
    if (!scene_.SourceProperty(source, type, &v)) return 0;
    return answer(v, count, out);
}

int EngineConnection::query_medium(int medium, int type, int count, void* out) {
    // The scene keeps one set of medium properties and its lookup takes no number, so positive
    // numbers are refused.
    if (medium > 0) return -3;
    PropertyValue v;
    if (!scene_.MediumProperty(type, &v)) return 0;
    return answer(v, count, out);
}

int EngineConnection::query_router(int router, int type, int count, void* out) {
    PropertyValue v;
    if (!scene_.RouterProperty(router, type, &v)) return 0;
    return answer(v, count, out);
}

int EngineConnection::query_system(int, int type, int count, void* out) {
    // For types 0 and 1 a positive count stands for room for one float; for type 5 it is the
    // buffer's size in bytes.
    if (!out || count <= 0) return -4;
    switch (type) {
    case 0:
        *static_cast<float*>(out) = float(ops_.SampleRate());
        return 1;
    case 1:
        *static_cast<float*>(out) = kEngineVersion;
        return 1;
    case 5:
        return copyText(kServerName, static_cast<char*>(out), count) >= 0 ? 1 : -4;
    default:
        return -3;
    }
}

// Index 1000 has a text; any other index gives an empty string and 0, which stays distinct from
// the -1 for a missing buffer. With an 8-byte buffer, index 1000 gives "Velkor3" and 7.
int EngineConnection::fetch_message(int index, char* buffer, int length) {
    if (!buffer || length <= 0) return -1;
    return copyText(index == 1000 ? kServerName : "", buffer, length);
}

int EngineConnection::fetch_error(int, char* buffer, int length) {
    if (!buffer || length <= 0) return -1;
    return copyText("", buffer, length);
}

void EngineConnection::refresh(QsaWaveHandle* h, const vkrender::WaveAnswer& w) {
    // What a network client would see, plus the engine's own bytes: position and length in
    // frames of the file, status bits.
    h->real20 = w.a;
    h->real24 = w.b;
    // Keeps the low 16 bits of each value: -1 becomes 65535 and 70000 becomes 4464.
    for (int i = 0; i < 7; ++i) h->values[i] = uint16_t(uint32_t(w.values[i]) & 0xFFFF);
    h->word4 = w.values[10];
    h->word8 = w.values[11];
    // The looping bit is set only along with the playing bit; a stopped wave gives 0 even if
    // values[1] is set.
    h->word16 =
        w.values[0] ? vkrender::kStatusPlaying | (w.values[1] ? vkrender::kStatusLooping : 0) : 0;
}

namespace {
// Returns null with nothing left allocated if either allocation fails. The name is the handle's
// own copy, made with new[], so whoever frees the handle must use delete[] on the name first.
QsaWaveHandle* newHandle(const char* name) {
    auto* h = new (std::nothrow) QsaWaveHandle{};
    if (!h) return nullptr;
    size_t n = std::strlen(name) + 1;
    h->name = new (std::nothrow) char[n];
    if (!h->name) {
        delete h;
        return nullptr;
    }
    std::memcpy(h->name, name, n);
    // Holds only the low 32 bits of the name's address: 0x7f0012345678 is stored as 0x12345678, so
    // on a 64-bit system it can't be turned back into a pointer.
    h->nameLow = uint32_t(reinterpret_cast<uintptr_t>(h->name));
    return h;
}
} // namespace

QsaWaveHandle* EngineConnection::open_wave(const char* name, int) {
    return openWave(name, -1);
}

QsaWaveHandle* EngineConnection::open_wave_ex(const char* name, const QsaWaveOpenDesc* desc,
                                              int size) {
    // The size only has to be positive, and the channel is the one field taken from the
    // descriptor.
    if (!desc || size <= 0) return nullptr;
    return openWave(name, desc->channel);
}

QsaWaveHandle* EngineConnection::openWave(const char* name, int channel) {
    if (!name || !*name) return nullptr;
    vkrender::WaveAnswer w = ops_.OpenWave(name, channel);
    // The wave id arrives in two 16-bit halves, low half first: 5 and 1 give 65536 + 5 = 65541.
    // Each half survives the cut to 16 bits in refresh, so the handle carries the full id as well.
    const int id = int(uint32_t(w.values[4]) | (uint32_t(w.values[5]) << 16));
    if (w.result <= 0 || id <= 0) return nullptr;
    QsaWaveHandle* h = newHandle(name);
    if (!h) {
        // Without a handle the client could never close this wave, so it is closed here.
        ops_.CloseWave(id);
        return nullptr;
    }
    // The handle is filled in before it enters waves_, so a handle found in the map has its state
    // set.
    refresh(h, w);
    std::lock_guard lock(wavesMutex_);
    waves_[h] = id;
    return h;
}

int EngineConnection::ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) {
    // A nonzero answer is returned as the error before the command or its value goes any further.
    if (int bad = wavehandle::CheckControl(command, value)) return bad;
    // A null wave addresses the source with id -1; there is no handle to refresh, so only the
    // result goes back.
    if (!wave) return ops_.ControlWave(source, -1, command, value).result;
    int id;
    {
        // The pointer serves only as a search key until it is found, so an unknown one gives -1
        // without being dereferenced. The lock ends before the control call, which therefore
        // doesn't hold up other threads opening or closing waves.
        std::lock_guard lock(wavesMutex_);
        auto it = waves_.find(wave);
        if (it == waves_.end()) return -1;
        id = it->second;
    }
    vkrender::WaveAnswer w = ops_.ControlWave(source, id, command, value);
    // After a failure the handle keeps the state of the last call that worked.
    if (w.result < 0) return w.result;
    refresh(wave, w);
    return w.result;
}

int EngineConnection::close_wave(QsaWaveHandle* wave) {
    if (!wave) return -1;
    int id;
    {
        // Finding and erasing happen under one lock, so when two threads close the same handle at
        // once, one takes the entry and the other gets -1, and the memory is freed once.
        std::lock_guard lock(wavesMutex_);
        auto it = waves_.find(wave);
        if (it == waves_.end()) return -1;
        id = it->second;
        waves_.erase(it);
    }
    ops_.CloseWave(id);
    delete[] wave->name;
    delete wave;
    return 1;
}

// The clock number is ignored: the scene has a single clock.
int EngineConnection::set_clock(int, double time) {
    scene_.SetClock(time);
    return 1;
}

int EngineConnection::get_clock(int, double* out) {
    if (!out) return 0;
    *out = scene_.GetClock();
    return 1;
}

namespace {
// Splits the record into parallel arrays of ids and values, the form PoseOfExtended takes. A false
// result means the groups gave no pose to apply.
bool extendedPose(const QsaPoseEx* record, std::array<float, 6>* pose) {
    int32_t ids[vkstandin::kExtendedPoseGroups];
    float values[vkstandin::kExtendedPoseGroups][vkstandin::kExtendedPoseValues];
    for (int g = 0; g < vkstandin::kExtendedPoseGroups; ++g) {
        ids[g] = record->groups[g].id;
        std::memcpy(values[g], record->groups[g].values, sizeof values[g]);
    }
    return vkstandin::PoseOfExtended(ids, values, pose);
}
} // namespace

int EngineConnection::locate_head_ex(int head, const QsaPoseEx* pose) {
    // The record's size field must match exactly; any other value is refused before the groups are
    // read.
    if (!pose || pose->size != kQsaPoseExSize) return 0;
    std::array<float, 6> p{};
    // The qualified name skips virtual dispatch, so a subclass that overrides locate_head is not
    // called from here.
    if (extendedPose(pose, &p)) return EngineConnection::locate_head(head, p.data());
    // A record that yields no pose moves nothing, yet still returns 1 for a head number that isn't
    // negative.
    return head >= 0 ? 1 : 0;
}

int EngineConnection::locate_source_ex(int source, const QsaPoseEx* pose) {
    if (!pose || pose->size != kQsaPoseExSize) return 0;
    std::array<float, 6> p{};
    if (extendedPose(pose, &p)) return EngineConnection::locate_source(source, p.data());
    return source >= 0 ? 1 : 0;
}

bool EngineConnection::ServerDescription(int, QsaServerDescription* desc) {
    if (!desc) return false;
    std::snprintf(desc->server, sizeof desc->server, "%s", kServerName);
    desc->list[0] = 0;
    std::snprintf(desc->revision, sizeof desc->revision, "%s", "0");
    return true;
}

bool EngineConnection::ConnectionDescription(QsaConnectionDescription* desc) {
    if (!desc) return false;
    std::snprintf(desc->address, sizeof desc->address, "%s", "local");
    std::snprintf(desc->transport, sizeof desc->transport, "%s", "ENG");
    return true;
}

// Offers the command to ops_ first; if ops_ takes it, `rendered` is the result. Otherwise the call
// falls to the parameter store, which it writes when it carries input and reads when it doesn't.
bool EngineConnection::Execute(const ServerAddress* addr, int cls, int command, bool,
                               const char* textIn, const double* realsIn, int realsInCount,
                               const int* intsIn, int intsInCount, char* textOut, int textCapacity,
                               int* textLengthOut, double* realsOut, int realsCapacity,
                               int* realsCountOut, int* intsOut, int intsCapacity,
                               int* intsCountOut) {
    if (!addr) return false;
    bool rendered = false;
    if (ops_.Execute(addr->kind, addr->count, addr->values, cls, command, textIn, intsIn,
                     intsInCount, intsOut, intsCapacity, intsCountOut, &rendered))
        return rendered;
    // The store address is the kind followed by at most five numbers: kind 4 with values 1 and 2
    // becomes {4, 1, 2}.
    std::vector<int32_t> where{addr->kind};
    for (int i = 0; i < addr->count && i < 5; ++i) where.push_back(addr->values[i]);
    // Class 3 flags live beside class 1 parameters; 7 sets an empty real array.
    int storeClass = cls == 7 ? 1 : cls;
    // Class 7 shares the key of class 1, so sending class 7 for a command replaces what class 1
    // stored there, and a later class 1 read finds empty arrays.
    vkstandin::SceneState::ParamKey key{where, storeClass, command};
    // A non-null text counts as sending even when it is empty. Class 7 sends without any data, so
    // it has to be named here or it would be taken for a read.
    bool sending = textIn || realsInCount > 0 || intsInCount > 0 || cls == 7;
    if (cls < 1 || cls > 7) return false;
    if (sending) {
        // Holds only what this call carries, so sending integers alone also drops text and reals
        // stored earlier under the key.
        vkstandin::ParameterValue v;
        if (textIn) v.text = textIn;
        if (realsIn && realsInCount > 0) v.reals.assign(realsIn, realsIn + realsInCount);
        if (intsIn && intsInCount > 0) v.ints.assign(intsIn, intsIn + intsInCount);
        return scene_.SetParameter(key, v); // false beyond the store's bound
    }
    vkstandin::ParameterValue v;
    // For a parameter never set, the call returns false and leaves the outputs untouched.
    if (!scene_.GetParameter(key, &v)) return false;
    if (textOut && textCapacity > 0) {
        std::snprintf(textOut, size_t(textCapacity), "%s", v.text.c_str());
        // The length of the text as copied, after any cut to the capacity.
        if (textLengthOut) *textLengthOut = int(std::strlen(textOut));
    }
    // Reals are delivered only when both the array and its count pointer are given. With three
    // stored and room for two, two are copied and the count is 2.
    if (realsOut && realsCountOut) {
        int n = std::min<int>(realsCapacity, int(v.reals.size()));
        for (int i = 0; i < n; ++i) realsOut[i] = v.reals[size_t(i)];
        *realsCountOut = n;
    }
    if (intsOut && intsCountOut) {
        int n = std::min<int>(intsCapacity, int(v.ints.size()));
        for (int i = 0; i < n; ++i) intsOut[i] = v.ints[size_t(i)];
        *intsCountOut = n;
    }
    return true;
}

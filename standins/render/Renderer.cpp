/*
 * Mixes waves and live inputs into one block per source and convolves them with each open
 * listener's head map into stereo. Control calls change the state under mutex_; changes waiting in
 * pending_ run at Commit or when a hold ends. A render call holds renderMutex_, copies the state
 * into a BlockScene, works on that copy without mutex_, and takes mutex_ again to publish levels
 * and recordings. The order within a block matters: device capture, scene, source gains,
 * histories, listeners, delivery, publishing. Head maps and waves are loaded under cacheMutex_
 * before mutex_ is taken.
 */
#include "Renderer.h"

#include "StorePaths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vkrender {

namespace {
// A power of two, so that & (kHistoryFrames - 1) wraps a frame number into the ring, negative ones
// included.
constexpr int kHistoryFrames = 1 << 17; // longest propagation delay, about 2.7 s at 48 kHz
constexpr size_t kDefaultRecordSeconds = 60;
constexpr size_t kMaxRecordSeconds = 600;

// acc += x * h over n bins
void multiplyAdd(Complex* acc, const Complex* x, const Complex* h, int n) {
    // Each bin is read as two floats, real part first: (1 + 2i) * (3 + 4i) adds 3 - 8 = -5 and 4 +
    // 6 = 10.
    auto* a = reinterpret_cast<float*>(acc);
    auto* xf = reinterpret_cast<const float*>(x);
    auto* hf = reinterpret_cast<const float*>(h);
    for (int i = 0; i < n; ++i) {
        float xr = xf[2 * i], xi = xf[2 * i + 1], hr = hf[2 * i], hi = hf[2 * i + 1];
        a[2 * i] += xr * hr - xi * hi;
        a[2 * i + 1] += xr * hi + xi * hr;
    }
}

bool isDefaultName(const std::string& name) {
    if (name.empty()) return true;
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "default";
}

double meanOf(const std::vector<double>& ring) {
    double sum = 0;
    for (double v : ring) sum += v;
    return ring.empty() ? 0 : sum / double(ring.size());
}
} // namespace

// One source's convolution for one listener, carried from block to block. The head map's filter is
// split into partitions, and fdl keeps past input spectra so that each partition meets the input
// of its own age.
struct Renderer::Pair {
    int depth = 0;            // partitions held
    int newest = 0;           // ring slot of the newest input spectrum
    std::vector<Complex> fdl; // depth x bins input spectra
    std::vector<float> prev;  // the previous input block
    std::shared_ptr<const HeadMap> map;
    int index = -1;       // measurement in use
    float gain = -1;      // gain of the last block; -1: none yet
    double delay = -1;    // delay of the last block in frames; -1: none yet
    // Starts far above the length of a tail, so renderPair skips a source that has had no input
    // yet.
    int silent = 1 << 30; // blocks since the source last had input
};

struct Renderer::ListenerRender {
    bool open = false;
    // Compared with the control side's count, so a close and reopen between two blocks still
    // counts as a new opening.
    uint64_t openCount = 0;
    float gain = 1;
    SoundFileWriter out;
    std::array<Pair, kMaxSources> pairs;
    std::array<AlignedBuffer<Complex>, 6> acc; // steady, fading out, fading in; per ear
    AlignedBuffer<float> time;
    std::vector<float> mix; // stereo interleaved, one block
    std::array<double, 2> power{};
};

// The scene as one block renders it, copied under the control lock.
struct Renderer::BlockScene {
    struct Listener {
        bool open;
        uint64_t openCount;
        Pose pose;
        float gain;
        // Shared, so the map outlives the block even if the listener is given another one
        // meanwhile.
        std::shared_ptr<const HeadMap> map;
    };
    struct Source {
        Pose pose;
        float gain;
        float rollOff;
        float refDistance;
        bool delay;
    };
    std::array<Listener, kMaxListeners> listeners;
    std::array<Source, kMaxSources> sources;
    bool propagation = false;
    float speed = 0;
    int64_t now = 0;
    std::array<double, kMaxSources> sourcePower{};
    std::array<std::array<double, 2>, kMaxListeners> sinkPower{};
};

// Sets up the buffers a block works in; the delay histories and path buffers wait for their first
// use. With 480-frame blocks at 48 kHz, levelBlocks_ is 0.1 * 48000 / 480 = 10, so levels average
// over about 100 ms. The transform spans two blocks, the previous one and the current one.
Renderer::Renderer(RenderConfig config)
    : config_(std::move(config)), block_(std::clamp(config_.blockFrames, 16, 8192)),
      levelBlocks_(std::max(1, int(std::lround(0.1 * config_.sampleRate / block_)))),
      fft_(2 * block_) {
    for (auto& l : listeners_) l.sinkPower.assign(size_t(levelBlocks_) * 2, 0.0);
    for (auto& s : sources_) s.power.assign(size_t(levelBlocks_), 0.0);
    input_.assign(kMaxSources, std::vector<float>(size_t(block_)));
    history_.resize(kMaxSources);
    scene_ = std::make_unique<BlockScene>();
    active_.assign(kMaxSources, false);
    // -1 means no gain yet: the first block then starts at its own gain instead of ramping from
    // zero.
    sourceGain_.assign(kMaxSources, -1.0f);
    frame_ = AlignedBuffer<float>(size_t(fft_.size()));
    spectrum_ = AlignedBuffer<Complex>(size_t(fft_.bins()));
    for (int h = 0; h < kMaxListeners; ++h) {
        auto r = std::make_unique<ListenerRender>();
        for (auto& a : r->acc) a = AlignedBuffer<Complex>(size_t(fft_.bins()));
        r->time = AlignedBuffer<float>(size_t(fft_.size()));
        r->mix.assign(size_t(block_) * 2, 0.0f);
        render_.push_back(std::move(r));
    }
}

Renderer::~Renderer() {
    // SetDevice gave the device a pointer to this renderer, which is withdrawn before the members
    // go.
    if (device_) device_->Attach(nullptr);
}

// The cache lock is held through the load, so two callers naming the same path read the file once.
// A failed load is not stored, and the next call tries again. Reset takes the maps from the
// listeners but leaves this cache.
std::shared_ptr<const HeadMap> Renderer::loadHeadMap(const std::string& path, std::string* error) {
    std::lock_guard lock(cacheMutex_);
    auto it = headMaps_.find(path);
    if (it != headMaps_.end()) return it->second;
    auto map = HeadMap::Load(path, config_.sampleRate, fft_, error);
    if (map) headMaps_[path] = map;
    return map;
}

bool Renderer::PreloadDefaultHeadMap(std::string* error) {
    return loadHeadMap(config_.defaultHeadMap, error) != nullptr;
}

bool Renderer::OpenListener(int head, std::string* error) {
    if (!headOk(head)) return false;
    std::shared_ptr<const HeadMap> map;
    {
        std::lock_guard lock(mutex_);
        map = listeners_[size_t(head)].map;
    }
    // Loaded without mutex_, which the render thread needs for its blocks. The listener may get a
    // map in the meantime, so it is checked again under the lock and that map wins.
    if (!map) {
        map = loadHeadMap(config_.defaultHeadMap, error);
        if (!map) return false;
    }
    std::lock_guard lock(mutex_);
    auto& l = listeners_[size_t(head)];
    if (!l.map) l.map = map;
    // Opening a listener that is open leaves openCount alone, so its file and its convolution run
    // on without a break.
    if (!l.open) {
        l.open = true;
        ++l.openCount;
        std::fill(l.sinkPower.begin(), l.sinkPower.end(), 0.0);
        l.sinkDb = {-120.0f, -120.0f};
    }
    return true;
}

// Only the flag changes here, with -1 for all listeners. The render side sees it in its next scene
// and closes the file in followListenerOpen.
bool Renderer::CloseListener(int head) {
    std::lock_guard lock(mutex_);
    if (head == -1) {
        for (auto& l : listeners_) l.open = false;
        return true;
    }
    if (!headOk(head)) return false;
    listeners_[size_t(head)].open = false;
    return true;
}

bool Renderer::ListenerOpen(int head) const {
    std::lock_guard lock(mutex_);
    return headOk(head) && listeners_[size_t(head)].open;
}

// Silences everything but keeps poses, gains, head maps, waves and recorders, unlike Reset.
// Pending changes are dropped, or a later Commit could start again what is stopped here.
void Renderer::CloseAll() {
    std::lock_guard lock(mutex_);
    for (auto& l : listeners_) l.open = false;
    for (auto& [id, w] : waves_) w.playing = false;
    for (auto& s : sources_) s.live = 0;
    pending_.clear();
}

// Needs mutex_ held. The power ring is moved aside and put back because the constructor gives it
// its levelBlocks_ slots and publish writes into them by index; the other fields return to their
// defaults.
void Renderer::resetSourceLocked(int s) {
    auto& src = sources_[size_t(s)];
    std::vector<double> power = std::move(src.power);
    src = SourceCtl{};
    src.power = std::move(power);
}

// Puts the control state back to its defaults. The caches, the loaded live channels and the number
// counters stay, so the next wave's number goes on from the last one.
void Renderer::Reset() {
    std::lock_guard lock(mutex_);
    for (auto& l : listeners_) {
        l.open = false;
        l.pose = {};
        l.gainDb = 0;
        l.map.reset();
    }
    for (int s = 0; s < kMaxSources; ++s) resetSourceLocked(s);
    waves_.clear();
    recorders_.clear();
    propagation_ = false;
    speedOfSound_ = 343.0f;
    held_ = false;
    pending_.clear();
}

bool Renderer::SetListenerPose(int head, const Pose& pose) {
    if (!headOk(head)) return false;
    std::lock_guard lock(mutex_);
    // Captured by value, since the change may run after this call has returned, from Commit or
    // Hold. Those hold mutex_ just as this call does, so a change must not lock it itself.
    apply([this, head, pose] { listeners_[size_t(head)].pose = pose; });
    return true;
}

bool Renderer::ListenerPose(int head, Pose* out) const {
    if (!headOk(head)) return false;
    std::lock_guard lock(mutex_);
    *out = listeners_[size_t(head)].pose;
    return true;
}

bool Renderer::SourcePose(int source, Pose* out) const {
    if (!sourceOk(source)) return false;
    std::lock_guard lock(mutex_);
    *out = sources_[size_t(source)].pose;
    return true;
}

bool Renderer::SetListenerGain(int head, float db) {
    if (!headOk(head) || !std::isfinite(db)) return false;
    std::lock_guard lock(mutex_);
    apply([this, head, db] { listeners_[size_t(head)].gainDb = db; });
    return true;
}

bool Renderer::SetHeadMap(int head, const std::string& name, std::string* error) {
    if (!headOk(head)) return false;
    // head maps are named "<name>.ahm" by clients; SOFA files keep their own extension too
    std::string path = config_.defaultHeadMap;
    if (!isDefaultName(name)) {
        path = ResolveStoreName(config_.headMapDir, name, config_.allowAbsoluteNames, ".ahm");
        if (path.empty())
            path = ResolveStoreName(config_.headMapDir, name, config_.allowAbsoluteNames, ".sofa");
    }
    if (path.empty()) {
        if (error) *error = "no head map named " + name;
        return false;
    }
    auto map = loadHeadMap(path, error);
    if (!map) return false;
    std::lock_guard lock(mutex_);
    // The change carries the loaded map, so running it later reads no file under the lock.
    apply([this, head, map] { listeners_[size_t(head)].map = map; });
    return true;
}

std::string Renderer::HeadMapPath(int head) const {
    std::lock_guard lock(mutex_);
    if (!headOk(head) || !listeners_[size_t(head)].map) return {};
    return listeners_[size_t(head)].map->path();
}

namespace {
// Source -1 calls f for each source from 0 to max - 1. Another number outside that range is
// refused without a call.
template <class F> bool forSources(int source, int max, F f) {
    if (source == -1) {
        for (int s = 0; s < max; ++s) f(s);
        return true;
    }
    if (source < 0 || source >= max) return false;
    f(source);
    return true;
}
} // namespace

bool Renderer::SetSourcePose(int source, const Pose& pose) {
    if (!sourceOk(source)) return false;
    std::lock_guard lock(mutex_);
    apply([this, source, pose] { sources_[size_t(source)].pose = pose; });
    return true;
}

bool Renderer::SetSourceGain(int source, float db) {
    if (!std::isfinite(db)) return false;
    std::lock_guard lock(mutex_);
    return forSources(source, kMaxSources,
                      [&](int s) { apply([this, s, db] { sources_[size_t(s)].gainDb = db; }); });
}

bool Renderer::SetSourceRollOff(int source, float factor) {
    if (!std::isfinite(factor) || factor < 0) return false;
    std::lock_guard lock(mutex_);
    return forSources(source, kMaxSources, [&](int s) {
        apply([this, s, factor] { sources_[size_t(s)].rollOff = factor; });
    });
}

bool Renderer::SetSourceReferenceDistance(int source, float distance) {
    if (!std::isfinite(distance) || distance <= 0) return false;
    std::lock_guard lock(mutex_);
    return forSources(source, kMaxSources, [&](int s) {
        apply([this, s, distance] { sources_[size_t(s)].refDistance = distance; });
    });
}

bool Renderer::SetSourceDelay(int source, bool on) {
    std::lock_guard lock(mutex_);
    return forSources(source, kMaxSources,
                      [&](int s) { apply([this, s, on] { sources_[size_t(s)].delay = on; }); });
}

std::shared_ptr<const WaveData> Renderer::liveData(int channel, std::string* error) {
    std::string path;
    auto it = config_.liveChannels.find(channel);
    if (it != config_.liveChannels.end()) path = it->second;
    if (path.empty()) {
        if (error) *error = "no live channel " + std::to_string(channel);
        return nullptr;
    }
    return WaveData::Load(path, -1, config_.sampleRate, error);
}

bool Renderer::SelectLive(int source, int channel) {
    if (channel < 0) return false;
    // Channel 0 and the device's own inputs need no file. A higher channel is loaded on first use,
    // without mutex_, and if that fails the source keeps what it had.
    if (channel > 0 && channel > deviceInputs_.load()) {
        bool known;
        {
            std::lock_guard lock(mutex_);
            known = live_.count(channel) > 0;
        }
        if (!known) {
            auto data = liveData(channel, nullptr);
            if (!data) return false;
            std::lock_guard lock(mutex_);
            live_[channel].data = data;
        }
    }
    std::lock_guard lock(mutex_);
    return forSources(source, kMaxSources, [&](int s) {
        apply([this, s, channel] { sources_[size_t(s)].live = channel; });
    });
}

void Renderer::SetPropagation(bool on) {
    std::lock_guard lock(mutex_);
    apply([this, on] { propagation_ = on; });
}

void Renderer::SetSpeedOfSound(float unitsPerSecond) {
    if (!std::isfinite(unitsPerSecond) || unitsPerSecond <= 0) return;
    std::lock_guard lock(mutex_);
    apply([this, unitsPerSecond] { speedOfSound_ = unitsPerSecond; });
}

void Renderer::Hold(bool on) {
    std::lock_guard lock(mutex_);
    held_ = on;
    if (!on) {
        // The changes run in the order they came and under one lock, so a block renders with the
        // whole group or with none of it. Commit does the same without ending the hold.
        for (auto& change : pending_) change();
        pending_.clear();
    }
}

void Renderer::Commit() {
    std::lock_guard lock(mutex_);
    for (auto& change : pending_) change();
    pending_.clear();
}

WaveInfo Renderer::infoOf(int id, const WaveCtl& w) const {
    WaveInfo info;
    info.id = id;
    info.source = w.source;
    info.playing = w.playing;
    info.looping = w.looping;
    // A wave plays in frames at the render rate; callers are given the position in frames of the
    // file.
    info.position = w.data->ToFileFrames(w.position);
    info.length = w.data->fileFrames;
    info.loops = w.loops;
    info.fileRate = w.data->fileRate;
    info.channels = w.data->fileChannels;
    return info;
}

int Renderer::OpenWave(const std::string& name, int channel, WaveInfo* info, std::string* error) {
    std::string path = ResolveStoreName(config_.waveDir, name, config_.allowAbsoluteNames, ".wav");
    if (path.empty()) {
        if (error) *error = "no wave named " + name;
        return 0;
    }
    std::error_code ec;
    auto stamp = fs::last_write_time(path, ec).time_since_epoch().count();
    // The time stamp is part of the key, so a file rewritten on disk is loaded anew while waves
    // already open keep the samples they had.
    auto key = std::make_tuple(path, channel, int64_t(stamp));
    std::shared_ptr<const WaveData> data;
    {
        std::lock_guard lock(cacheMutex_);
        // The cache holds weak references, so samples are freed with the last wave that uses them.
        // Looking up a new key leaves an empty entry, which is erased again when the load fails.
        data = waveCache_[key].lock();
        if (!data) {
            data = WaveData::Load(path, channel, config_.sampleRate, error);
            if (!data) {
                waveCache_.erase(key);
                return 0;
            }
            waveCache_[key] = data;
        }
    }
    std::lock_guard lock(mutex_);
    int id = nextWave_++;
    // Starts over at 1 because 0 is the answer for failure.
    if (nextWave_ > 0x7FFF0000) nextWave_ = 1;
    WaveCtl& w = waves_[id];
    w.data = data;
    if (info) *info = infoOf(id, w);
    return id;
}

// Answers -1 for an unknown wave, -2 for a bad source and -3 for an unknown command or a missing
// value. Status answers its flags, 0 when the wave is not playing, and the remaining commands
// answer 1.
int Renderer::ControlWave(int id, int source, int command, const int* value, WaveInfo* info) {
    std::lock_guard lock(mutex_);
    auto it = waves_.find(id);
    if (it == waves_.end()) return -1;
    WaveCtl& w = it->second;
    int result = 1;
    std::function<void()> change;
    // The change looks the wave up again by number, as CloseWave may have erased it before the
    // change runs. A loop of -1 keeps the wave's loop setting, 0 clears it and 1 sets it.
    auto play = [this, id, source](int loop) {
        return [this, id, source, loop] {
            auto found = waves_.find(id);
            if (found == waves_.end()) return;
            // A source plays one wave at a time, so starting this one stops the others there.
            for (auto& [other, o] : waves_)
                if (other != id && o.playing && o.source == source) o.playing = false;
            WaveCtl& wave = found->second;
            wave.source = source;
            if (loop >= 0) wave.looping = loop != 0;
            // A paused wave goes on from where it stood; one at its end starts over.
            if (wave.position >= wave.data->frames()) wave.position = 0;
            wave.playing = true;
        };
    };
    auto onWave = [this, id](std::function<void(WaveCtl&)> f) {
        return [this, id, f] {
            auto found = waves_.find(id);
            if (found != waves_.end()) f(found->second);
        };
    };
    switch (command) {
    case kWaveSeek:
    case kWaveSeekMs: {
        if (!value) return -3;
        // The value is in frames of the file or in milliseconds, and a negative one counts as 0.
        // At 48 kHz, 1500 ms become 72000 render frames, then cut to the wave's length.
        int64_t frames =
            command == kWaveSeek
                ? w.data->ToRenderFrames(std::max(0, *value))
                : int64_t(std::llround(double(std::max(0, *value)) * config_.sampleRate / 1000.0));
        frames = std::min(frames, w.data->frames());
        change = onWave([frames](WaveCtl& x) { x.position = frames; });
        break;
    }
    case kWavePause:
    case kWaveStop:
        // Both commands keep the position, so a later play goes on from there.
        change = onWave([](WaveCtl& x) { x.playing = false; });
        break;
    case kWaveLoopOff:
        change = onWave([](WaveCtl& x) { x.looping = false; });
        break;
    case kWavePlay:
    case kWavePlayOnce:
    case kWavePlayLooped:
        if (!sourceOk(source)) return -2;
        change = play(command == kWavePlay ? -1 : command == kWavePlayLooped ? 1 : 0);
        break;
    case kWaveStatus:
        result = w.playing ? kStatusPlaying | (w.looping ? kStatusLooping : 0) : 0;
        break;
    case kWaveValid:
        break;
    default:
        return -3;
    }
    if (change) apply(std::move(change));
    if (info) *info = infoOf(id, w);
    return result;
}

bool Renderer::CloseWave(int id) {
    std::lock_guard lock(mutex_);
    return waves_.erase(id) > 0;
}

void Renderer::StopSourceWaves(int source) {
    std::lock_guard lock(mutex_);
    apply([this, source] {
        for (auto& [id, w] : waves_)
            if (source == -1 || w.source == source) w.playing = false;
    });
}

bool Renderer::GetWave(int id, WaveInfo* info) const {
    std::lock_guard lock(mutex_);
    auto it = waves_.find(id);
    if (it == waves_.end()) return false;
    if (info) *info = infoOf(id, it->second);
    return true;
}

bool Renderer::SourceLevel(int source, float* db) const {
    if (!sourceOk(source) || !db) return false;
    std::lock_guard lock(mutex_);
    *db = sources_[size_t(source)].levelDb;
    return true;
}

// Writes up to count values, the two ears first and -120 dB after them, and returns how many. A
// closed listener gives -1, a null out gives 0.
int Renderer::SinkLevels(int head, float* out, int count) const {
    std::lock_guard lock(mutex_);
    if (!headOk(head) || !listeners_[size_t(head)].open) return -1;
    int n = 0;
    for (; n < count && out; ++n)
        out[n] = n < 2 ? listeners_[size_t(head)].sinkDb[size_t(n)] : -120.0f;
    return n;
}

// With fewer than kRecorderConfigWords words, or a zero in word 11, this makes a recorder of a
// listener's mix: word 1 is the listener and word 2 the seconds, 60 when not positive and at most
// 600. Otherwise word 1 is the length in frames, word 5 picks a source's input (0), a source's
// path to a listener (1) or a mix (2), and the indices start at word 6.
int Renderer::CreateRecorder(const int32_t* config, int count, int* id) {
    if (!config || !id || count < 3) return 0;
    Recorder r;
    const int indices = count >= kRecorderConfigWords ? config[11] : 0;
    if (indices == 0) {
        r.head = config[1];
        if (!headOk(r.head)) return 0;
        size_t seconds =
            config[2] <= 0 ? kDefaultRecordSeconds : std::min(size_t(config[2]), kMaxRecordSeconds);
        r.maxFrames = size_t(double(seconds) * config_.sampleRate);
    } else {
        if (config[1] < 1) return 0;
        r.indexed = true;
        r.maxFrames =
            std::min(size_t(config[1]), size_t(double(kMaxRecordSeconds) * config_.sampleRate));
        const int kind = config[5];
        if (kind == 2 && indices == 1 && headOk(config[6])) {
            r.head = config[6];
        } else if (kind == 0 && indices == 1 && sourceOk(config[6])) {
            r.tap = Tap::Input;
            r.source = config[6];
            r.channels = 1;
        } else if (kind == 1 && (indices == 2 || indices == 3) && headOk(config[6]) &&
                   sourceOk(config[7]) && (indices == 2 || config[8] >= 0)) {
            r.tap = Tap::Path;
            r.head = config[6];
            r.source = config[7];
            r.wall = indices == 3 ? config[8] : -1;
        } else {
            return 0;
        }
    }
    std::lock_guard lock(mutex_);
    int rid = nextRecorder_++;
    recorders_[rid] = std::move(r);
    *id = rid;
    return 1;
}

bool Renderer::ControlRecorder(int id, int command) {
    std::lock_guard lock(mutex_);
    auto it = recorders_.find(id);
    if (it == recorders_.end()) return false;
    Recorder& r = it->second;
    // The two forms number their commands differently: 0 records on an indexed recorder and stops
    // the other kind, 1 does the reverse. Recording again appends to what is there; command 3
    // empties it.
    const bool record = r.indexed ? command == 0 : command == 1;
    const bool stop = r.indexed ? command == 1 : (command == 0 || command == 2);
    if (record || stop) {
        // the whole take's room now: a block rendered in a device's callback never grows it
        if (record) r.samples.reserve(r.maxFrames * size_t(r.channels));
        r.recording = record;
        return true;
    }
    if (command == 3) {
        // clear keeps the vector's capacity, so a running take goes on without allocating.
        r.samples.clear();
        return true;
    }
    return false;
}

bool Renderer::SaveRecording(int id, const std::string& name, std::string* error) {
    // Copied under the lock and written without it, so rendering may wait for the copy but not for
    // the disk.
    SoundData data;
    {
        std::lock_guard lock(mutex_);
        auto it = recorders_.find(id);
        if (it == recorders_.end()) {
            if (error) *error = "no recorder " + std::to_string(id);
            return false;
        }
        data.samples = it->second.samples;
        data.channels = it->second.channels;
    }
    // The name is a store name: folders by "\" or "/", nothing outside the wave folder.
    std::vector<std::string> parts;
    if (config_.waveDir.empty() || !SplitStoreName(name, &parts)) {
        if (error) *error = "refused recording name " + name;
        return false;
    }
    // A name without an extension gets one: "take" is saved as "take.wav".
    if (fs::path(parts.back()).extension().empty()) parts.back() += ".wav";
    vkplatform::UniqueFd fd =
        OpenInStore(config_.waveDir, parts, O_WRONLY | O_CREAT | O_TRUNC, 0644, true);
    if (!fd) {
        if (error) *error = "cannot write recording " + name + ": " + std::strerror(errno);
        return false;
    }
    data.sampleRate = config_.sampleRate;
    return WriteSoundFile(std::move(fd), data, false, error);
}

bool Renderer::DestroyRecorder(int id) {
    std::lock_guard lock(mutex_);
    return recorders_.erase(id) > 0;
}

int64_t Renderer::renderedFrames() const {
    std::lock_guard lock(mutex_);
    return rendered_;
}

void Renderer::SetDevice(std::shared_ptr<AudioDevice> device) {
    std::shared_ptr<AudioDevice> old;
    {
        std::lock_guard renderLock(renderMutex_);
        old = device_;
    }
    // Detached with renderMutex_ free. If the device waits here for its callback to end, a block
    // in that callback can still take the mutex and finish.
    if (old) old->Attach(nullptr);
    std::unique_lock renderLock(renderMutex_);
    device_ = device;
    if (device_ && !spool_ && !config_.outDir.empty()) {
        // from now on the files are written off the rendering thread; open ones start over
        spool_ = std::make_unique<MixSpool>(config_.outDir, config_.sampleRate, block_);
        for (int h = 0; h < kMaxListeners; ++h) {
            ListenerRender& lr = *render_[size_t(h)];
            lr.out.Close();
            if (lr.open) spool_->Open(h);
        }
    }
    const int inputs = device_ ? std::max(0, device_->LiveInputs()) : 0;
    deviceIn_.assign(size_t(inputs), std::vector<float>(size_t(block_), 0.0f));
    // The pointers lead into deviceIn_, so they are rebuilt whenever its buffers are.
    deviceInPtr_.clear();
    for (auto& in : deviceIn_) deviceInPtr_.push_back(in.data());
    // Atomic because SelectLive reads the count without renderMutex_.
    deviceInputs_.store(inputs);
    renderLock.unlock();
    // Attached last and without the lock: the device may ask for a block at once, and the spool
    // and input buffers are ready by now.
    if (device) device->Attach(this);
}

void Renderer::RenderFrames(int64_t frames) {
    // Renders whole blocks: 1000 frames at 480 a block take three blocks, 1440 frames.
    for (int64_t done = 0; done < frames; done += block_) RenderBlock();
}

void Renderer::RenderBlock() {
    std::lock_guard renderLock(renderMutex_);
    renderLocked(true);
}

// For a caller that must not wait: returns false, with nothing rendered, while another thread is
// rendering or SetDevice holds the lock.
bool Renderer::RenderBlockNoWait() {
    std::unique_lock renderLock(renderMutex_, std::try_to_lock);
    if (!renderLock.owns_lock()) return false;
    renderLocked(false);
    return true;
}

// Renders one block with renderMutex_ held. When wait is false and mutex_ is taken, the block goes
// on with the last scene and inputs, or leaves its levels unpublished, instead of waiting.
void Renderer::renderLocked(bool wait) {
    BlockScene& scene = *scene_;
    const int deviceInputs = int(deviceIn_.size());
    // Comes before takeScene, which copies these inputs into the sources, and so runs without
    // mutex_.
    if (deviceInputs > 0) device_->Capture(deviceInPtr_.data(), deviceInputs, block_);
    // the inputs kept from the last block have their gains already
    if (takeScene(scene, wait)) applySourceGains(scene);
    recordHistories(scene);
    for (int h = 0; h < kMaxListeners; ++h) renderListener(h, scene);
    if (device_) {
        std::array<const float*, kMaxListeners> mixes{};
        for (int h = 0; h < kMaxListeners; ++h)
            if (render_[size_t(h)]->open) mixes[size_t(h)] = render_[size_t(h)]->mix.data();
        device_->Deliver(mixes.data(), kMaxListeners, block_);
    }
    publish(scene, wait);
    // Advances with each block, published or not, because the delay histories are written and read
    // by this count.
    historyPos_ += block_;
}

// Takes the scene and this block's signals under the lock: copies and short loops only.
bool Renderer::takeScene(BlockScene& scene, bool wait) {
    // Set before the lock is tried: a block that keeps the old scene still has its own frame
    // count, from which publish picks the level slot.
    scene.now = historyPos_;
    std::unique_lock lock(mutex_, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return false;
    scene.sourcePower.fill(0);
    for (auto& p : scene.sinkPower) p = {0, 0};
    for (int h = 0; h < kMaxListeners; ++h) {
        auto& l = listeners_[size_t(h)];
        scene.listeners[size_t(h)] = {l.open, l.openCount, l.pose, DbToGain(l.gainDb), l.map};
    }
    for (int s = 0; s < kMaxSources; ++s) {
        auto& src = sources_[size_t(s)];
        scene.sources[size_t(s)] = {src.pose, DbToGain(src.gainDb), src.rollOff, src.refDistance,
                                    src.delay};
        // Cleared for each new scene, because mixWavesLocked adds to these buffers and a source
        // without input must be silent.
        std::fill(input_[size_t(s)].begin(), input_[size_t(s)].end(), 0.0f);
        active_[size_t(s)] = false;
    }
    // While held the output stands still: no wave moves on and no input is heard.
    if (!held_) {
        mixWavesLocked();
        mixLiveInputsLocked(scene.now);
    }
    scene.propagation = propagation_;
    scene.speed = speedOfSound_;
    pathTaps_.fill(0);
    // One bit per source in each listener's word, so several recorders of one path share a single
    // extra rendering. Source 3 sets the value 8; the word has room for sources 0 to 63.
    for (const auto& [id, r] : recorders_)
        if (r.tap == Tap::Path && r.recording) pathTaps_[size_t(r.head)] |= uint64_t(1) << r.source;
    return true;
}

// Each playing wave's next block into its source's input.
void Renderer::mixWavesLocked() {
    const int B = block_;
    for (auto& [id, w] : waves_) {
        if (!w.playing || !sourceOk(w.source)) continue;
        const int64_t n = w.data->frames();
        // With no frames the loop below would never fill the block, and a looped wave would keep
        // it spinning.
        if (n <= 0) {
            w.playing = false;
            continue;
        }
        float* dst = input_[size_t(w.source)].data();
        const float* src = w.data->samples.data();
        int at = 0;
        // A looped wave of 300 frames at position 250 fills a 480-frame block with 50, then 300,
        // then 130 frames. It ends at position 130 with loops up by 2.
        while (at < B) {
            if (w.position >= n) {
                if (!w.looping) {
                    w.playing = false;
                    w.position = 0;
                    break;
                }
                w.position = 0;
                ++w.loops;
            }
            int take = int(std::min<int64_t>(B - at, n - w.position));
            for (int i = 0; i < take; ++i) dst[at + i] += src[w.position + i];
            at += take;
            w.position += take;
        }
        // Catches a wave whose last frame ends the block exactly, so it reads as stopped now and
        // not one block later.
        if (!w.looping && w.position >= n) {
            w.playing = false;
            w.position = 0;
        }
        // Set even if the wave has just ended, since part of this block holds its sound.
        active_[size_t(w.source)] = true;
    }
}

// Live inputs into the sources that no wave feeds: the device's channels, then the stand-in
// channels looped from their files.
void Renderer::mixLiveInputsLocked(int64_t now) {
    const int B = block_;
    const int deviceInputs = int(deviceIn_.size());
    for (int s = 0; s < kMaxSources; ++s) {
        int ch = sources_[size_t(s)].live;
        // Channels count from 1 and 0 means no live input, so channel 1 is deviceIn_[0].
        if (ch <= 0 || active_[size_t(s)]) continue;
        if (ch <= deviceInputs) {
            std::copy_n(deviceIn_[size_t(ch - 1)].data(), B, input_[size_t(s)].data());
            active_[size_t(s)] = true;
            continue;
        }
        auto it = live_.find(ch);
        if (it == live_.end() || !it->second.data || it->second.data->frames() == 0) continue;
        const auto& d = *it->second.data;
        int64_t n = d.frames();
        float* dst = input_[size_t(s)].data();
        // Picked by the running frame count, so the loop keeps no position of its own and sources
        // on the same channel get the same samples.
        for (int i = 0; i < B; ++i) dst[i] = d.samples[size_t((now + i) % n)];
        active_[size_t(s)] = true;
    }
}

// Source gain (ramped over the block) and the source levels.
void Renderer::applySourceGains(BlockScene& scene) {
    const int B = block_;
    for (int s = 0; s < kMaxSources; ++s) {
        float g1 = scene.sources[size_t(s)].gain;
        float g0 = sourceGain_[size_t(s)] < 0 ? g1 : sourceGain_[size_t(s)];
        // Stored for silent sources too, so one that starts later begins at its present gain
        // without a ramp from an old one.
        sourceGain_[size_t(s)] = g1;
        if (!active_[size_t(s)]) continue;
        float* x = input_[size_t(s)].data();
        double sum = 0;
        for (int i = 0; i < B; ++i) {
            // The ramp avoids a click and lands on the new gain with the last frame: from 0.5 to 1
            // over 4 frames the factors are 0.625, 0.75, 0.875 and 1.
            x[i] *= g0 + (g1 - g0) * float(i + 1) / float(B);
            sum += double(x[i]) * double(x[i]);
        }
        scene.sourcePower[size_t(s)] = sum / B;
    }
}

// Source histories for propagation delays.
void Renderer::recordHistories(const BlockScene& scene) {
    for (int s = 0; s < kMaxSources; ++s) {
        bool wants = scene.propagation || scene.sources[size_t(s)].delay;
        auto& hist = history_[size_t(s)];
        // Allocated when a source first needs a delay. From then on each block is written, even
        // with delays off, so that switching them on again finds recent input.
        if (wants && hist.empty()) hist.assign(kHistoryFrames, 0.0f);
        if (hist.empty()) continue;
        for (int i = 0; i < block_; ++i)
            hist[size_t((historyPos_ + i) & (kHistoryFrames - 1))] = input_[size_t(s)][size_t(i)];
    }
}

// Opens the listener's render state (and output file) when the listener opened or reopened,
// closes it when the listener closed.
void Renderer::followListenerOpen(int h, const BlockScene& scene) {
    ListenerRender& lr = *render_[size_t(h)];
    const auto& l = scene.listeners[size_t(h)];
    if (l.open && (!lr.open || lr.openCount != l.openCount)) {
        lr.open = true;
        lr.openCount = l.openCount;
        // Taken over as it is, so the first block does not ramp from the gain of an earlier
        // opening.
        lr.gain = l.gain;
        for (auto& p : lr.pairs) { // a fresh start in the buffers it had: nothing to allocate
            std::vector<Complex> fdl = std::move(p.fdl);
            std::vector<float> prev = std::move(p.prev);
            p = Pair{};
            // Emptied but not freed: renderPair finds depth 0 and an empty prev and fills both
            // with zeros, within the room they had.
            fdl.clear();
            prev.clear();
            p.fdl = std::move(fdl);
            p.prev = std::move(prev);
        }
        lr.out.Close();
        if (spool_) {
            spool_->Open(h);
        } else if (!config_.outDir.empty()) {
            std::error_code ec;
            fs::create_directories(config_.outDir, ec);
            lr.out.Open(
                (fs::path(config_.outDir) / ("listener" + std::to_string(h) + ".wav")).string(),
                config_.sampleRate, 2, nullptr);
        }
    } else if (!l.open && lr.open) {
        lr.open = false;
        lr.out.Close();
        if (spool_) spool_->Close(h);
    }
}

void Renderer::renderListener(int h, BlockScene& scene) {
    followListenerOpen(h, scene);
    ListenerRender& lr = *render_[size_t(h)];
    if (!lr.open) return;
    const auto& l = scene.listeners[size_t(h)];
    std::fill(lr.mix.begin(), lr.mix.end(), 0.0f);
    if (l.map) {
        for (auto& a : lr.acc) a.zero();
        bool fading = false;
        const uint64_t taps = pathTaps_[size_t(h)];
        // One slot per listener and source, set up when a path is first recorded; a slot gets its
        // samples when its own pair is first tapped.
        if (taps && pathOut_.empty()) {
            pathOut_.assign(size_t(kMaxListeners) * kMaxSources, {});
            for (auto& a : pathAcc_) a = AlignedBuffer<Complex>(size_t(fft_.bins()));
        }
        for (int s = 0; s < kMaxSources; ++s) {
            tapOut_ = nullptr;
            if (taps >> s & 1) { // this pair alone too, for its path recorders
                auto& o = pathOut_[size_t(h) * kMaxSources + size_t(s)];
                o.assign(size_t(block_) * 2, 0.0f);
                tapOut_ = o.data();
            }
            // The |= form calls renderPair for each source, where a short-circuiting || would stop
            // at the first one that fades.
            fading |= renderPair(lr, l.pose, l.map, s, scene);
        }
        tapOut_ = nullptr;
        mixToTime(lr, fading);
    }
    // Applied to the finished mix, so the blocks that path recorders take from pathOut_ do not
    // carry the listener's gain.
    scene.sinkPower[size_t(h)] = applyListenerGain(lr, l.gain);
    if (spool_)
        spool_->Write(h, lr.mix.data());
    else if (lr.out.isOpen())
        lr.out.Write(lr.mix.data(), size_t(block_));
}

// One source for one listener: distance gain and delay, the input block's spectrum into the
// pair's delay line, and the accumulation with the head map's measurement for its direction
// (with the previous measurement too while the measurement changes). True while cross-fading.
bool Renderer::renderPair(ListenerRender& lr, const Pose& head,
                          const std::shared_ptr<const HeadMap>& mapRef, int s,
                          const BlockScene& scene) {
    const int B = block_;
    const int bins = fft_.bins();
    const HeadMap* map = mapRef.get();
    Pair& p = lr.pairs[size_t(s)];
    // A source is rendered on after its input ends until its tail has passed: the partitions, one
    // more block and the delay. With depth 8 and a delay of 1000 frames at 480 a block, it is
    // skipped once silent exceeds 8 + 1 + 2 = 11.
    if (active_[size_t(s)])
        p.silent = 0;
    else if (p.silent > p.depth + 1 + int(std::max(0.0, p.delay)) / B)
        return false;
    else
        ++p.silent;
    const int parts = map->partitions();
    // Within one opening the delay line only grows, and growing clears the past input. A map with
    // fewer partitions leaves it as it is, and accumulate then reads just the newest spectra.
    if (p.depth < parts) {
        p.depth = parts;
        p.newest = 0;
        p.fdl.assign(size_t(parts) * size_t(bins), Complex{});
    }
    if (p.prev.empty()) p.prev.assign(size_t(B), 0.0f);

    const auto& src = scene.sources[size_t(s)];
    Vec3 local = ToHeadFrame(head, {src.pose[0], src.pose[1], src.pose[2]});
    double dist = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
    float g1 = 1.0f;
    // Full gain up to refDistance, then a falling power of the ratio: at 4 times that distance a
    // roll-off of 1 gives 0.25 and one of 2 gives 0.0625.
    if (src.rollOff > 0 && dist > src.refDistance)
        g1 = float(std::pow(double(src.refDistance) / dist, double(src.rollOff)));
    float g0 = p.gain < 0 ? g1 : p.gain;
    p.gain = g1;

    float* x = frame_.data();
    // The frame is the previous block followed by the current one, as overlap-save convolution
    // needs; toTime keeps the second half of the result.
    std::copy(p.prev.begin(), p.prev.end(), x);
    float* cur = x + B;
    delayedInput(p, s, dist, scene, cur);
    for (int i = 0; i < B; ++i) cur[i] *= g0 + (g1 - g0) * float(i + 1) / float(B);
    // Kept with delay and gain applied, so the next frame's first half repeats exactly what this
    // frame's second half held.
    std::copy(cur, cur + B, p.prev.begin());

    p.newest = (p.newest + 1) % p.depth;
    fft_.Forward(x, spectrum_.data());
    std::copy_n(spectrum_.data(), bins, p.fdl.data() + size_t(p.newest) * size_t(bins));

    int index = map->Nearest(float(local[0]), float(local[1]), float(local[2]));
    // Also steady when there is no earlier measurement to fade from. A new map counts as a change
    // even at the same index, since its filters differ.
    bool steady = p.index < 0 || (p.map.get() == map && p.index == index);
    auto add = [&](std::array<AlignedBuffer<Complex>, 6>& acc) {
        if (steady) {
            accumulate(p, *map, index, acc[0].data(), acc[1].data());
        } else {
            accumulate(p, *p.map, p.index, acc[2].data(), acc[3].data());
            accumulate(p, *map, index, acc[4].data(), acc[5].data());
        }
    };
    add(lr.acc);
    // lr.acc sums the listener's sources together, so a recorded path is accumulated a second time
    // into buffers of its own. lr.time is scratch here; mixToTime overwrites it later.
    if (tapOut_) {
        for (auto& a : pathAcc_) a.zero();
        add(pathAcc_);
        toTime(pathAcc_, !steady, lr.time, tapOut_);
    }
    // Keeps this map alive, as the next block may have to fade out of it after the listener has
    // been given another.
    p.map = mapRef;
    p.index = index;
    return !steady;
}

// The source's input of this block into `cur`: from its history, delayed by the distance
// (ramped from the last block's delay), or as it is.
void Renderer::delayedInput(Pair& p, int s, double dist, const BlockScene& scene, float* cur) {
    const int B = block_;
    const auto& hist = history_[size_t(s)];
    if (!(scene.propagation || scene.sources[size_t(s)].delay) || hist.empty()) {
        // Makes the next delayed block start at its own delay instead of gliding from an outdated
        // one.
        p.delay = -1;
        std::copy_n(input_[size_t(s)].data(), B, cur);
        return;
    }
    // A distance of 3.43 at speed 343 and 48 kHz is 480 frames. The upper limit stays two blocks
    // short of the ring, because this block's input has already overwritten the oldest frames.
    double d1 = std::clamp(dist / double(scene.speed) * config_.sampleRate, 0.0,
                           double(kHistoryFrames - 2 * B));
    double d0 = p.delay < 0 ? d1 : p.delay;
    p.delay = d1;
    for (int i = 0; i < B; ++i) {
        // The delay glides from frame to frame, so a moving source shifts in pitch instead of
        // jumping at block borders.
        double d = d0 + (d1 - d0) * double(i + 1) / B;
        double t = double(historyPos_ + i) - d;
        double fl = std::floor(t);
        float frac = float(t - fl);
        int64_t k = int64_t(fl);
        float a = hist[size_t(k & (kHistoryFrames - 1))];
        // With no delay k + 1 can lie one frame past the newest input, but frac is 0 then and b
        // has no weight. Otherwise the two are blended: t = 99.25 takes three quarters of frame 99
        // and one quarter of frame 100.
        float b = hist[size_t((k + 1) & (kHistoryFrames - 1))];
        cur[i] = a + (b - a) * frac;
    }
}

// The pair's delay line times one measurement's partitions, added to the two ears' sums.
void Renderer::accumulate(const Pair& p, const HeadMap& m, int meas, Complex* left,
                          Complex* right) {
    const int bins = fft_.bins();
    int n = std::min(m.partitions(), p.depth);
    // Partition q meets the input of q blocks ago. With depth 4 and newest 1, q = 0, 1, 2, 3 read
    // slots 1, 0, 3, 2.
    for (int q = 0; q < n; ++q) {
        const Complex* xq =
            p.fdl.data() + size_t((p.newest - q + p.depth) % p.depth) * size_t(bins);
        multiplyAdd(left, xq, m.Spectrum(meas, 0, q), bins);
        multiplyAdd(right, xq, m.Spectrum(meas, 1, q), bins);
    }
}

// Back to time: the last B samples of each inverse transform are the output; while a pair
// cross-fades, the old measurement's sum fades out and the new one's in.
void Renderer::mixToTime(ListenerRender& lr, bool fading) {
    toTime(lr.acc, fading, lr.time, lr.mix.data());
}

// The sums `acc` back to time, stereo interleaved into `out`.
void Renderer::toTime(std::array<AlignedBuffer<Complex>, 6>& acc, bool fading,
                      AlignedBuffer<float>& time, float* out) {
    const int B = block_;
    for (int e = 0; e < 2; ++e) {
        fft_.Inverse(acc[size_t(e)].data(), time.data());
        // The first half holds the wrap-around of the circular convolution and is left out.
        for (int i = 0; i < B; ++i) out[size_t(i) * 2 + size_t(e)] = time[size_t(B + i)];
        // Steady pairs are in sums 0 and 1 at full weight. Pairs that change share the other four
        // sums, so a listener's mix takes at most six inverse transforms however many sources
        // move.
        if (!fading) continue;
        for (int k = 0; k < 2; ++k) {
            fft_.Inverse(acc[size_t(2 + 2 * k + e)].data(), time.data());
            for (int i = 0; i < B; ++i) {
                // The two weights add up to 1 in each frame. For B = 4 the new measurement gets
                // 0.125, 0.375, 0.625 and 0.875.
                float r = (float(i) + 0.5f) / float(B);
                float w = k == 0 ? 1.0f - r : r;
                out[size_t(i) * 2 + size_t(e)] += w * time[size_t(B + i)];
            }
        }
    }
}

// The listener's gain, ramped over the block; the power of each ear.
std::array<double, 2> Renderer::applyListenerGain(ListenerRender& lr, float gain) {
    const int B = block_;
    float lg0 = lr.gain, lg1 = gain;
    lr.gain = lg1;
    double pw[2] = {0, 0};
    for (int i = 0; i < B; ++i) {
        float g = lg0 + (lg1 - lg0) * float(i + 1) / float(B);
        for (int e = 0; e < 2; ++e) {
            float& v = lr.mix[size_t(i) * 2 + size_t(e)];
            v *= g;
            // Summed after the gain, so the level is that of the mix as it is delivered.
            pw[e] += double(v) * double(v);
        }
    }
    return {pw[0] / B, pw[1] / B};
}

// Publishes the levels, feeds the recorders and counts the block.
void Renderer::publish(const BlockScene& scene, bool wait) {
    const int B = block_;
    std::unique_lock lock(mutex_, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return; // counted with the next block

    // With ten slots and 480-frame blocks, frame 5280 is block 11 and goes to slot 1, replacing
    // the value from ten blocks before.
    size_t slot = size_t((scene.now / B) % levelBlocks_);
    for (int s = 0; s < kMaxSources; ++s) {
        auto& src = sources_[size_t(s)];
        src.power[slot] = scene.sourcePower[size_t(s)];
        src.levelDb = PowerToDb(meanOf(src.power));
    }
    for (int h = 0; h < kMaxListeners; ++h) {
        auto& l = listeners_[size_t(h)];
        // A closed listener's ring is left as it is; OpenListener clears it for the next opening.
        if (!render_[size_t(h)]->open) continue;
        for (int e = 0; e < 2; ++e) {
            l.sinkPower[slot * 2 + size_t(e)] = scene.sinkPower[size_t(h)][size_t(e)];
            double sum = 0;
            for (int b = 0; b < levelBlocks_; ++b) sum += l.sinkPower[size_t(b) * 2 + size_t(e)];
            l.sinkDb[size_t(e)] = PowerToDb(sum / levelBlocks_);
        }
    }
    for (auto& [id, r] : recorders_) {
        if (!r.recording) continue;
        const size_t ch = size_t(r.channels);
        // A take with 100 frames left gets 100 of a 480-frame block. Once it is full, room is 0
        // and nothing more is added, though recording stays set; the inner min keeps the unsigned
        // difference from wrapping.
        size_t room = r.maxFrames - std::min(r.maxFrames, r.samples.size() / ch);
        size_t take = std::min(room, size_t(B)) * ch;
        const float* from = nullptr;
        if (r.tap == Tap::Input) {
            // The input as applySourceGains left it: with the source's gain, but without distance,
            // delay or head map.
            from = input_[size_t(r.source)].data();
        } else if (!render_[size_t(r.head)]->open) {
            if (!r.indexed) continue; // a take of the mix waits for its listener
        } else if (r.tap == Tap::Mix) {
            from = render_[size_t(r.head)]->mix.data();
        } else if (pathTaps_[size_t(r.head)] >> r.source & 1) {
            from = pathOut_[size_t(r.head) * kMaxSources + size_t(r.source)].data();
        }
        // what is not rendered (a closed listener, a path started in this block) is silence
        if (from)
            r.samples.insert(r.samples.end(), from, from + take);
        else
            r.samples.insert(r.samples.end(), take, 0.0f);
    }
    // Set from the position and not counted up, so blocks whose publishing was skipped are
    // included.
    rendered_ = historyPos_ + B;
}

} // namespace vkrender

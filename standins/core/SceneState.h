// Scene kept by the stand-in rendering engines: listeners, sources, their poses, gains and
// properties, the event clock and a parameter store. Thread-safe.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace vkstandin {

using Pose = std::array<float, 6>;

struct PropertyValue {
    int count = 0;
    std::string text;
    std::vector<int32_t> ints;
    std::vector<float> floats;
};

struct Listener {
    bool open = false;
    int driver = 0;
    int flags = 0;
    int sources = 0;
    Pose pose{};
    std::map<int, PropertyValue> properties;
};

struct Source {
    Pose pose{};
    float gainDb = 0.0f;
    int channel = 0;
    float directivity[2] = {0, 0};
    std::map<int, PropertyValue> properties;
};

// A wave open on the server, with a simulated play position.
struct WaveInfo {
    int number = 0;
    std::string name;
    int mode = 0;
    int source = -1;
    float sampleRate = 48000.0f;
    double length = 10.0;  // seconds; no file is read, every wave lasts this long
    double position = 0.0; // seconds into the wave, now
    bool playing = false;
    bool paused = false;
    bool loop = false;
    int loopsDone = 0;
};

// Wave control commands: 1 play (value: 0 once, else loop), 2 stop, 3 pause, 4 resume,
// 5 rewind, 6 loop on, 7 status (also without a wave: the number of open waves), 8 status,
// 10 seek (value: milliseconds), 12 loop off.
namespace WaveCommand {
enum : int {
    Play = 1,
    Stop = 2,
    Pause = 3,
    Resume = 4,
    Rewind = 5,
    LoopOn = 6,
    Status = 7,
    Query = 8,
    Seek = 10,
    LoopOff = 12
};
}

// A recorder made with a twelve-word configuration; commands: 1 start, 2 stop.
struct RecorderInfo {
    int id = 0;
    std::vector<int32_t> configuration;
    bool recording = false;
    int lastCommand = 0;
    std::vector<std::string> saved; // names it was saved under
};

// A stored server parameter (Execute class 1 and friends).
struct ParameterValue {
    std::string text;
    std::vector<double> reals;
    std::vector<int32_t> ints;
};

class SceneState {
public:
    static constexpr int kMaxHeads = 16;
    static constexpr int kMaxSources = 64;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit SceneState(Clock clock = {});

    // Listener operations; results follow the server's codes (> 0 success).
    int Init(int driver, int head, int sources, int flags);
    int Close(int driver, int head);
    void CloseAll();
    void Reset();
    int LocateHead(int head, const Pose& pose);
    int LocateSource(int source, const Pose& pose);
    int Amplify(int source, float gainDb);
    int SelectSource(int source, int channel);
    int DirectSource(int source, float a, float b);
    int DefineHead(int head, int type, const PropertyValue& v);
    int DefineSource(int source, int type, const PropertyValue& v);
    int DefineMedium(int medium, int type, const PropertyValue& v);
    int DefineRouter(int router, int type, const PropertyValue& v);
    // Reads back a defined property; false when never defined.
    bool HeadProperty(int head, int type, PropertyValue* out) const;
    bool SourceProperty(int source, int type, PropertyValue* out) const;
    bool MediumProperty(int type, PropertyValue* out) const;
    bool RouterProperty(int router, int type, PropertyValue* out) const;

    bool GetListener(int head, Listener* out) const;
    bool GetSource(int source, Source* out) const;
    int OpenListeners() const;
    int GrantedSources() const;

    // Event clock, running in real time from the value set.
    void SetClock(double seconds);
    double GetClock() const;

    // Parameter store keyed by address, class and parameter.
    using ParamKey = std::tuple<std::vector<int32_t>, int, int>;
    void SetParameter(const ParamKey& key, const ParameterValue& v);
    bool GetParameter(const ParamKey& key, ParameterValue* out) const;

    // Command texts of objects (by address): the last text sent, and its command number.
    void SetCommandText(const std::vector<int32_t>& address, int command, const std::string& text);
    bool CommandText(const std::vector<int32_t>& address, std::string* text) const;

    // Objects made by name under an address: identifiers from 1, per address.
    int CreateNamed(const std::vector<int32_t>& address, const std::string& name);
    std::vector<int32_t> NamedIds(const std::vector<int32_t>& address) const;
    // True when the address has anything stored: parameters, a command text or named objects.
    bool Known(const std::vector<int32_t>& address) const;

    // Waves; numbers from 1. Control and status answer false for an unknown number.
    int OpenWave(const std::string& name, int mode, float sampleRate, bool loop);
    bool ControlWave(int number, int source, int command, const int* value, WaveInfo* out);
    bool Wave(int number, WaveInfo* out) const;
    bool CloseWave(int number);
    int OpenWaves() const;

    // Recorders; identifiers from 1.
    int CreateRecorder(const std::vector<int32_t>& configuration);
    bool ControlRecorder(int id, int command);
    bool SaveRecording(int id, const std::string& name);
    bool DestroyRecorder(int id);
    bool Recorder(int id, RecorderInfo* out) const;

private:
    struct WaveEntry {
        WaveInfo info;
        double base = 0.0; // position when `since` was taken
        std::chrono::steady_clock::time_point since;
    };
    void advance(WaveEntry& w, std::chrono::steady_clock::time_point now) const;

    bool sourceIndexOk(int source) const { return source >= 0 && source < kMaxSources; }

    mutable std::mutex mutex_;
    Clock clock_;
    std::array<Listener, kMaxHeads> listeners_;
    std::array<Source, kMaxSources> sources_;
    std::map<int, PropertyValue> medium_;
    std::map<std::pair<int, int>, PropertyValue> routers_;
    std::map<ParamKey, ParameterValue> parameters_;
    std::map<std::vector<int32_t>, std::pair<int, std::string>> commandTexts_;
    std::map<std::vector<int32_t>, std::vector<std::pair<int32_t, std::string>>> named_;
    mutable std::map<int, WaveEntry> waves_;
    int nextWave_ = 1;
    std::map<int, RecorderInfo> recorders_;
    int nextRecorder_ = 1;
    double clockBase_ = 0.0;
    std::chrono::steady_clock::time_point clockSet_;
};

} // namespace vkstandin

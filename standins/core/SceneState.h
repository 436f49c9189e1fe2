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

    // Parameter store keyed by address, class and parameter. Parameters, command texts and
    // names share one bound: a value above the value bound, or one that would take the store
    // past its total, is refused (false, or 0 for CreateNamed) and nothing changes.
    static constexpr size_t kDefaultValueBytes = 1u << 20, kDefaultTotalBytes = 16u << 20;
    void SetParameterLimits(size_t valueBytes, size_t totalBytes);
    size_t ParameterBytes() const;
    using ParamKey = std::tuple<std::vector<int32_t>, int, int>;
    bool SetParameter(const ParamKey& key, const ParameterValue& v);
    bool GetParameter(const ParamKey& key, ParameterValue* out) const;

    // Command texts of objects (by address): the last text sent, and its command number.
    bool SetCommandText(const std::vector<int32_t>& address, int command, const std::string& text);
    bool CommandText(const std::vector<int32_t>& address, std::string* text) const;

    // Objects made by name under an address: identifiers from 1, per address.
    int CreateNamed(const std::vector<int32_t>& address, const std::string& name);
    std::vector<int32_t> NamedIds(const std::vector<int32_t>& address) const;
    // True when the address has anything stored: parameters, a command text or named objects.
    bool Known(const std::vector<int32_t>& address) const;

private:
    bool sourceIndexOk(int source) const { return source >= 0 && source < kMaxSources; }
    // Under mutex_: takes an entry of `added` bytes (its value `value` of them) in place of one
    // of `removed`; false when the value or the store's total would pass its bound.
    bool storeFits(size_t value, size_t added, size_t removed);

    mutable std::mutex mutex_;
    Clock clock_;
    std::array<Listener, kMaxHeads> listeners_;
    std::array<Source, kMaxSources> sources_;
    std::map<int, PropertyValue> medium_;
    std::map<std::pair<int, int>, PropertyValue> routers_;
    std::map<ParamKey, ParameterValue> parameters_;
    std::map<std::vector<int32_t>, std::pair<int, std::string>> commandTexts_;
    std::map<std::vector<int32_t>, std::vector<std::pair<int32_t, std::string>>> named_;
    size_t valueBytes_ = kDefaultValueBytes, totalBytes_ = kDefaultTotalBytes;
    size_t storedBytes_ = 0;
    double clockBase_ = 0.0;
    std::chrono::steady_clock::time_point clockSet_;
};

} // namespace vkstandin

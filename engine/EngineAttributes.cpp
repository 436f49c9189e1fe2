// The engine as the object of class 1: its own attributes and controls, the engine defaults
// with the default placement of sources, and global spatialisation.
#include "AttributeDictionary.h"
#include "AttributeIds.h"
#include "CritSecLock.h"
#include "EngineHelpers.h"
#include "MLEngine.h"
#include "MLLEngine.h"
#include "MLWallEngines.h"
#include "TSSEngine.h"

#include <QsaVaneUni.h>

#include <vector>

using namespace enginehelp;

namespace {

// Medium attributes: define_medium(0, type, 1, {value}), stored when it answers 1 or more.
struct MediumRow {
    int id;
    int type;
};
// An id added here also needs a case in MediumField, because SetFloat stores the accepted value
// straight through the pointer that method returns.
constexpr MediumRow kMediumRows[] = {
    {vkattr::SpreadingRollOff, 0},   {vkattr::SpeedOfSound, 6},
    {vkattr::AbsorptionDistance, 1}, {vkattr::AbsorptionCoefficient, 5},
    {vkattr::Temperature, 3},        {vkattr::Humidity, 2},
    {vkattr::Pressure, 4},
};

// Reverberator parameters on the server's reverb address.
struct ReverbRow {
    int id;
    int param;
};
constexpr ReverbRow kReverbInts[] = {{vkattr::ReverbEnable, 0},
                                     {vkattr::ReverbNumDelayLines, 1},
                                     {vkattr::ReverbInputLocMask, 5},
                                     {vkattr::ReverbOutputLocMask, 6}};
constexpr ReverbRow kReverbDoubles[] = {
    {vkattr::ReverbT60Low, 2}, {vkattr::ReverbT60High, 3}, {vkattr::ReverbTransFreq, 4}};
constexpr ReverbRow kReverbArrays[] = {{vkattr::ReverbDelayMatrixAndLens, 7},
                                       {vkattr::ReverbFBFilterTapsBQ, 8},
                                       {vkattr::ReverbInputFilterTapsBQ, 9}};

// Null means the id is not in this table; callers then try the next table or their switch, or
// refuse it.
template <class Row, size_t N> const Row* find(const Row (&rows)[N], int id) {
    for (const Row& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

// Guards the float and int accessors, so an id of another class or value type is refused before it
// reaches the server.
bool typed(int attr, int type) {
    return AttributeObjectClass(attr) == kClassEngine && AttributeValueType(attr) == type;
}

} // namespace

float* MLEngine::MediumField(int id) {
    switch (id) {
    case vkattr::SpreadingRollOff:
        return &spreadingRollOff_;
    case vkattr::SpeedOfSound:
        return &speedOfSound_;
    case vkattr::AbsorptionDistance:
        return &absorptionDistance_;
    case vkattr::AbsorptionCoefficient:
        return &absorptionCoefficient_;
    case vkattr::Temperature:
        return &temperature_;
    case vkattr::Humidity:
        return &humidity_;
    case vkattr::Pressure:
        return &pressure_;
    default:
        return nullptr;
    }
}

// For CtrlIsStarted the result is the answer itself, so false there means stopped, while for other
// controls it means refused or failed.
bool MLEngine::Control(int attr) {
    switch (attr) {
    case vkattr::CtrlStop:
        return Stop();
    case vkattr::CtrlStart:
        return Init();
    case vkattr::CtrlIsStarted:
        return started_;
    case vkattr::CtrlUpdateAudio:
        return CommitAudio();
    case vkattr::CtrlResetToDefaults:
        return ResetToDefaults();
    case vkattr::CtrlTrackerInitialize:
        RefreshStationMasks();
        return true;
    case vkattr::CtrlTrackerReset: {
        // The &= calls SetInt for each object even after a refusal, so one failure does not keep
        // the rest from being set to -1; ok still ends false.
        bool ok = true;
        for (int i = 0; i < NumSources(); ++i) ok &= SetInt(i, vkattr::SrcTrackerSensor, -1);
        for (int i = 0; i < NumListeners(); ++i) ok &= SetInt(i, vkattr::TrackerSensor, -1);
        return ok;
    }
    case vkattr::CtrlTestAvane:
        return server_->test_avane(0) >= 1;
    case vkattr::CtrlResetWaveCache:
        for (auto& s : sources_) s->ForgetWave(); // their handles close with the cache
        waveCache_->Clear(true);
        return true;
    default:
        return false;
    }
}

bool MLEngine::SetString(int attr, const char* text, int length) {
    if (attr != vkattr::OpenPreloadWavefile && attr != vkattr::ClosePreloadWavefile) return false;
    std::string value = TextOf(text, length);
    // Empty text succeeds without touching the cache; GetString answers with empty text, so what
    // was read can be set again.
    if (value.empty()) return true;
    WavefileSignalDesc d;
    if (!d.Parse(value.c_str())) return false;
    return attr == vkattr::OpenPreloadWavefile ? waveCache_->Acquire(d) != nullptr
                                               : waveCache_->Release(d);
}

bool MLEngine::GetString(int attr, char* buffer, int size) {
    if (attr != vkattr::OpenPreloadWavefile && attr != vkattr::ClosePreloadWavefile) return false;
    return CopyText(std::string(), buffer, size);
}

bool MLEngine::SetArray(int attr, const float* values, int count) {
    const ReverbRow* r = find(kReverbArrays, attr);
    // A null pointer passes only with a count of 0, which sends an empty array.
    if (!r || count < 0 || (count > 0 && !values)) return false;
    std::vector<double> d(values, values + count);
    return server_->SetDoubleArray(server_->MakeAddress12(), r->param, d.data(), count);
}

// On entry count is the room in values, on success the number of values read. Both stay untouched
// on failure.
bool MLEngine::GetArray(int attr, float* values, int* count) {
    const ReverbRow* r = find(kReverbArrays, attr);
    if (!r || !values || !count || *count <= 0) return false;
    std::vector<double> d(static_cast<size_t>(*count));
    int got = 0;
    // The server's count is checked before anything is copied: with room for 4, an answer of 6
    // gives false instead of writing past the end.
    if (!server_->GetDoubleArray(server_->MakeAddress12(), r->param, d.data(), *count, &got) ||
        got < 0 || got > *count)
        return false;
    for (int i = 0; i < got; ++i) values[i] = float(d[size_t(i)]);
    *count = got;
    return true;
}

bool MLEngine::SetPose(int, float, float, float, float, float, float) {
    return false;
}
bool MLEngine::SetVector(int, float, float, float) {
    return false;
}
bool MLEngine::GetPose(int, float*, float*, float*, float*, float*, float*) {
    return false;
}
bool MLEngine::GetVector(int, float*, float*, float*) {
    return false;
}

bool MLEngine::SetFloat(int attr, float value) {
    if (!typed(attr, kValueFloat)) return false;
    if (const MediumRow* m = find(kMediumRows, attr)) {
        // The server is asked first and the field changes only when it accepts, so GetFloat, which
        // reads the field, does not report a refused value.
        if (server_->define_medium(0, m->type, 1, &value) < 1) return false;
        *MediumField(attr) = value;
        return true;
    }
    if (const ReverbRow* r = find(kReverbDoubles, attr))
        return server_->SetDouble(server_->MakeAddress12(), r->param, double(value));
    switch (attr) {
    case vkattr::DopplerFactor:
        if (!started_) return false;
        dopplerFactor_ = value;
        for (int i = 0; i < NumSources(); ++i) Refresh(i, vkattr::SrcDopplerFactor);
        return true;
    case vkattr::GroundReflectionGain: {
        // The flag travels with the gain, so a new gain keeps the reflection on or off as it is:
        // while it is off, -3 is sent as {0, -3}.
        struct {
            int32_t flag;
            float gain;
        } v{groundReflection_ ? 1 : 0, value};
        if (server_->define_medium(0, 11, 8, &v) < 1) return false;
        groundReflectionGain_ = value;
        return true;
    }
    case vkattr::ZeroTimeDelayDistance:
        if (!server_->SetDouble(server_->MakeAddress4(0), 3, double(value))) return false;
        zeroTimeDelayDistance_ = value;
        return true;
    default:
        return false;
    }
}

bool MLEngine::GetFloat(int attr, float* out) {
    if (!out || !typed(attr, kValueFloat)) return false;
    // The comma assigns first and then returns true, so a value of 0 is not taken for a failure.
    // Medium values come from the engine's own fields, the reverb values below from the server on
    // each call.
    if (float* f = MediumField(attr)) return *out = *f, true;
    if (const ReverbRow* r = find(kReverbDoubles, attr)) {
        double v = 0;
        if (!server_->GetDouble(server_->MakeAddress12(), r->param, &v)) return false;
        return *out = float(v), true;
    }
    switch (attr) {
    case vkattr::DopplerFactor:
        return *out = dopplerFactor_, true;
    case vkattr::GroundReflectionGain:
        return *out = groundReflectionGain_, true;
    case vkattr::ZeroTimeDelayDistance:
        return *out = zeroTimeDelayDistance_, true;
    default:
        return false;
    }
}

bool MLEngine::SetInt(int attr, int value) {
    if (!typed(attr, kValueInt)) return false;
    if (const ReverbRow* r = find(kReverbInts, attr))
        return server_->SetInt(server_->MakeAddress12(), r->param, value);
    switch (attr) {
    // Counts, driver, units and head map are only noted here, and a running engine keeps what it
    // has. A count out of range leaves the earlier request in place.
    case vkattr::NumListeners:
        if (value < 0 || value > kMaxListeners) return false;
        requestedListeners_ = value;
        return true;
    case vkattr::NumSources:
        if (value < 0 || value > kMaxSources) return false;
        requestedSources_ = value;
        return true;
    case vkattr::Driver:
        requestedDriver_ = value;
        return true;
    // GetInt answers from currentUnits_, so a read after this may still give the old unit.
    case vkattr::Units:
        requestedUnits_ = value;
        return true;
    case vkattr::InitAHMID:
        requestedHeadMap_ = value;
        return true;
    // Accepted and ignored: a replayed data file contains lines for values such as NumPaths, and
    // refusing them would make LoadData report a failure.
    case vkattr::Status:
    case vkattr::TimerPeriod:
    case vkattr::NumTrackers:
    case vkattr::NumPaths:
        return true;
    case vkattr::HoldAudio:
        // Stored even while stopped, when the server is not told; ResetToDefaults sends the stored
        // state again.
        holdAudio_ = value != 0;
        return !started_ || server_->hold_audio(value != 0 ? 1 : 0) >= 1;
    case vkattr::NumWalls:
        return SetNumWalls(value);
    case vkattr::GlobalSpatialize:
        return SetGlobalSpatialize(value != 0);
    case vkattr::LocalizationMode:
        if (!started_) return false;
        // SetGlobalSpatialize later picks its way of switching off by this mode. The sources' own
        // answers are not checked.
        localizationMode_ = value;
        for (int i = 0; i < NumSources(); ++i) SetInt(i, vkattr::SrcLocalizationMode, value);
        return true;
    case vkattr::AbsorptionFilterEnable:
        if (!server_->SetFlag(server_->MakeAddress4(0), 4, value != 0)) return false;
        absorptionFilter_ = value != 0;
        return true;
    case vkattr::HoldEngine: {
        CritSecLock guard(&lock_);
        // The timer starts before the flag goes up, both under lock_, so whoever takes the lock
        // finds a held engine with its timer already started. Setting 1 again starts it anew.
        if (value != 0) holdTimer_.Start();
        holdEngine_ = value != 0;
        return true;
    }
    case vkattr::DopplerEnable:
        if (!started_) return false;
        for (int i = 0; i < NumSources(); ++i) SetInt(i, vkattr::SrcDopplerEnable, value);
        return true;
    case vkattr::GroundReflectionEnable:
        return SetGroundReflection(value);
    case vkattr::CurrentSoundSrc:
        if (value >= NumSources()) return false;
        currentSoundSource_ = value;
        return true;
    case vkattr::ManualSOSEnable:
        manualSpeedOfSound_ = value != 0;
        return true;
    case vkattr::WallsInCubeMode:
        wallsInCubeMode_ = value != 0;
        return true;
    // This id, not TimerPeriod, sets timerPeriod_; TimerPeriod ignores what is set and reads as 0.
    case vkattr::HeartBeatRate:
        timerPeriod_ = value;
        return true;
    default:
        return false;
    }
}

bool MLEngine::GetInt(int attr, int* out) {
    if (!out || !typed(attr, kValueInt)) return false;
    if (const ReverbRow* r = find(kReverbInts, attr))
        return server_->GetInt(server_->MakeAddress12(), r->param, out);
    switch (attr) {
    // the counts granted while started, else the request for the next start
    case vkattr::NumListeners:
        return *out = started_ ? NumListeners() : requestedListeners_, true;
    case vkattr::NumSources:
        return *out = started_ ? NumSources() : requestedSources_, true;
    case vkattr::Driver:
        return *out = requestedDriver_, true;
    case vkattr::Units:
        return *out = currentUnits_, true;
    case vkattr::InitAHMID:
        return *out = requestedHeadMap_, true;
    case vkattr::Status:
        return *out = status_, true;
    case vkattr::HoldAudio:
        return *out = holdAudio_, true;
    case vkattr::TimerPeriod:
        return *out = 0, true;
    case vkattr::NumTrackers:
        return *out = 512, true;
    case vkattr::NumWalls:
        return *out = NumWalls(), true;
    case vkattr::NumPaths:
        return *out = NumPaths(), true;
    case vkattr::GlobalSpatialize:
        return *out = globalSpatialize_, true;
    case vkattr::LocalizationMode:
        return *out = localizationMode_, true;
    case vkattr::AbsorptionFilterEnable:
        return *out = absorptionFilter_, true;
    case vkattr::HoldEngine:
        return *out = holdEngine_, true;
    case vkattr::DopplerEnable: {
        if (!started_) return false;
        // Gives 1 only if each source answers nonzero: 1, 1, 0 gives 0, an unreadable source
        // counts as off, and with no sources the result is 1.
        int all = 1;
        for (int i = 0; i < NumSources(); ++i) {
            int v = 0;
            if (!GetInt(i, vkattr::SrcDopplerEnable, &v) || v == 0) all = 0;
        }
        return *out = all, true;
    }
    case vkattr::GroundReflectionEnable:
        return *out = groundReflection_, true;
    case vkattr::CurrentSoundSrc:
        return *out = currentSoundSource_, true;
    case vkattr::ManualSOSEnable:
        return *out = manualSpeedOfSound_, true;
    case vkattr::WallsInCubeMode:
        return *out = wallsInCubeMode_, true;
    case vkattr::HeartBeatRate:
        return *out = timerPeriod_.load(), true;
    default:
        return false;
    }
}

bool MLEngine::SetGlobalSpatialize(bool on) {
    if (!started_) return false;
    const int n = NumSources();
    auto all = [&](int spatialize) {
        for (int i = 0; i < n; ++i) SetInt(i, vkattr::Spatialize, spatialize);
    };
    if (on) {
        if (server_->define_source(-1, 3, -1, nullptr) != 1) return false;
        globalSpatialize_ = true;
        all(1);
        return true;
    }
    // Switching off depends on the localization mode: modes 0 and 1 make server calls here, mode 2
    // only clears the sources' Spatialize, and mode 3 also moves them. Any other mode is refused
    // with nothing changed.
    switch (localizationMode_) {
    case 0:
        if (server_->define_source(-1, 3, 0, nullptr) != 1) return false;
        globalSpatialize_ = false;
        all(0);
        return true;
    case 1:
        // odd sources to one ear, even sources to the other
        for (int parity : {1, 0})
            for (int i = parity; i < n; i += 2) {
                // Parity 1 gives {-15, -120} and parity 0 gives {-120, -15}; three sources are
                // handled in the order 1, 0, 2. The server's answers are not checked, so this mode
                // still returns true.
                float gains[2] = {parity ? -15.0f : -120.0f, parity ? -120.0f : -15.0f};
                server_->define_source(i, 3, 2, gains);
                SetInt(i, vkattr::Spatialize, 0);
            }
        globalSpatialize_ = false;
        return true;
    case 2:
        globalSpatialize_ = false;
        all(0);
        return true;
    case 3: {
        // two virtual loudspeakers at +-30 degrees, 2 metres away
        const float distance = currentUnits_ >= 0 && currentUnits_ <= 4 ? ToUnits(2.0f) : 2.0f;
        for (int i = 0; i < n; ++i) {
            const bool odd = i % 2 == 1;
            SetVector(i, vkattr::OrbitParamsDeg, odd ? 30.0f : -30.0f, 0, distance);
            // Each orientation lies half a turn from its azimuth: 30 goes with -150 and -30 with
            // 150. All odd sources share one spot and all even ones the other, so earlier
            // positions are lost.
            SetVector(i, vkattr::OrientationDeg, odd ? -150.0f : 150.0f, 0, 0);
            SetInt(i, vkattr::Spatialize, 0);
        }
        globalSpatialize_ = false;
        CommitAudio();
        return true;
    }
    default:
        return false;
    }
}

bool MLEngine::ResetToDefaults() {
    CritSecLock guard(&lock_);
    if (!started_) return false;
    SetInt(vkattr::GlobalSpatialize, 1);
    SetInt(vkattr::LocalizationMode, 2);
    SetFloat(vkattr::DopplerFactor, 1.0f);
    SetInt(vkattr::DopplerEnable, 1);
    SetFloat(vkattr::SpreadingRollOff, 0.8f);
    // Speeds and distances are given in metres and converted, so the defaults mean the same in
    // each unit the engine runs in.
    SetFloat(vkattr::SpeedOfSound, ToUnits(340));
    SetFloat(vkattr::AbsorptionDistance, ToUnits(1.524f));
    SetFloat(vkattr::AbsorptionCoefficient, 0);
    SetInt(vkattr::AbsorptionFilterEnable, 1);
    SetFloat(vkattr::Temperature, 23);
    SetFloat(vkattr::Humidity, 0);
    SetFloat(vkattr::Pressure, 1);
    SetInt(vkattr::HoldAudio, holdAudio_ ? 1 : 0);
    // Comes before the gain, because setting the gain sends the current reflection flag along with
    // it.
    SetInt(vkattr::GroundReflectionEnable, 0);
    SetFloat(vkattr::GroundReflectionGain, -3);
    SetFloat(vkattr::ZeroTimeDelayDistance, 0);
    SetInt(vkattr::WallsInCubeMode, 0);
    SetInt(vkattr::ReverbEnable, 0);
    PlaceSources();
    return true;
}

void MLEngine::PlaceSources() {
    const int n = NumSources();
    const float distance = ToUnits(1.0f);
    for (int i = 0; i < n; ++i) {
        // Each source is reset before it is placed, so the reset cannot undo the new position.
        Control(i, vkattr::CtrlSrcResetToDefaults);
        // A single source keeps the place its reset gave it; leaving here also keeps n - 1 below
        // from being 0.
        if (n == 1) return;
        float a = 0;
        if (n % 2 == 0 && n <= 18) {
            // Pairs mirrored about 0: sources 0, 2 and 4 get 30, 90 and 150 degrees, 6, 8 and 10
            // get 20, 80 and 140, and 12, 14 and 16 get 40, 100 and 160; each odd source takes the
            // negative of the one before. Beyond 18 the angles would repeat, hence the limit.
            a = float(60 * ((i / 2) % 3) + 40 - 10 * ((i / 6 + 1) % 3));
            if (i % 2 == 1) a = -a;
        } else {
            // An odd count, or more than 18, is spread evenly from 90 to -90 degrees: 3 sources
            // get 90, 0 and -90, and 5 are 45 apart.
            a = 90.0f - float(i) * 180.0f / float(n - 1);
        }
        SetVector(i, vkattr::OrbitParamsDeg, a, 0, distance);
        SetVector(i, vkattr::OrientationDeg, a + 180.0f, 0, 0);
    }
}

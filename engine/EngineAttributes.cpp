// The engine as the object of class 1: its own attributes and controls, the engine defaults
// with the default placement of sources, and global spatialisation.
#include "AttributeDictionary.h"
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
constexpr MediumRow kMediumRows[] = {
    {150, 0}, {151, 6}, {152, 1}, {153, 5}, {155, 3}, {156, 2}, {157, 4},
};

// Reverberator parameters on the server's reverb address.
struct ReverbRow {
    int id;
    int param;
};
constexpr ReverbRow kReverbInts[] = {{168, 0}, {169, 1}, {173, 5}, {174, 6}};
constexpr ReverbRow kReverbDoubles[] = {{170, 2}, {171, 3}, {172, 4}};
constexpr ReverbRow kReverbArrays[] = {{175, 7}, {176, 8}, {177, 9}};

template <class Row, size_t N> const Row* find(const Row (&rows)[N], int id) {
    for (const Row& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

bool typed(int attr, int type) {
    return AttributeObjectClass(attr) == kClassEngine && AttributeValueType(attr) == type;
}

} // namespace

float* MLEngine::MediumField(int id) {
    switch (id) {
    case 150:
        return &spreadingRollOff_;
    case 151:
        return &speedOfSound_;
    case 152:
        return &absorptionDistance_;
    case 153:
        return &absorptionCoefficient_;
    case 155:
        return &temperature_;
    case 156:
        return &humidity_;
    case 157:
        return &pressure_;
    default:
        return nullptr;
    }
}

bool MLEngine::Control(int attr) {
    switch (attr) {
    case 135:
        return Stop();
    case 136:
        return Init();
    case 137:
        return started_;
    case 138:
        return CommitAudio();
    case 139:
        return ResetToDefaults();
    case 142:
        RefreshStationMasks();
        return true;
    case 143: {
        bool ok = true;
        for (int i = 0; i < NumSources(); ++i) ok &= SetInt(i, 413, -1);
        for (int i = 0; i < NumListeners(); ++i) ok &= SetInt(i, 259, -1);
        return ok;
    }
    case 179:
        return server_->test_avane(0) >= 1;
    case 180:
        for (auto& s : sources_) s->ForgetWave(); // their handles close with the cache
        waveCache_->Clear(true);
        return true;
    default:
        return false;
    }
}

bool MLEngine::SetString(int attr, const char* text, int length) {
    if (attr != 158 && attr != 159) return false;
    std::string value = TextOf(text, length);
    if (value.empty()) return true;
    WavefileSignalDesc d;
    if (!d.Parse(value.c_str())) return false;
    return attr == 158 ? waveCache_->Acquire(d) != nullptr : waveCache_->Release(d);
}

bool MLEngine::GetString(int attr, char* buffer, int size) {
    if (attr != 158 && attr != 159) return false;
    return CopyText(std::string(), buffer, size);
}

bool MLEngine::SetArray(int attr, const float* values, int count) {
    const ReverbRow* r = find(kReverbArrays, attr);
    if (!r || count < 0 || (count > 0 && !values)) return false;
    std::vector<double> d(values, values + count);
    return server_->SetDoubleArray(server_->MakeAddress12(), r->param, d.data(), count);
}

bool MLEngine::GetArray(int attr, float* values, int* count) {
    const ReverbRow* r = find(kReverbArrays, attr);
    if (!r || !values || !count || *count <= 0) return false;
    std::vector<double> d(static_cast<size_t>(*count));
    int got = 0;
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
        if (server_->define_medium(0, m->type, 1, &value) < 1) return false;
        *MediumField(attr) = value;
        return true;
    }
    if (const ReverbRow* r = find(kReverbDoubles, attr))
        return server_->SetDouble(server_->MakeAddress12(), r->param, double(value));
    switch (attr) {
    case 149:
        if (!started_) return false;
        dopplerFactor_ = value;
        for (int i = 0; i < NumSources(); ++i) Refresh(i, 416);
        return true;
    case 163: {
        struct {
            int32_t flag;
            float gain;
        } v{groundReflection_ ? 1 : 0, value};
        if (server_->define_medium(0, 11, 8, &v) < 1) return false;
        groundReflectionGain_ = value;
        return true;
    }
    case 164:
        if (!server_->SetDouble(server_->MakeAddress4(0), 3, double(value))) return false;
        zeroTimeDelayDistance_ = value;
        return true;
    default:
        return false;
    }
}

bool MLEngine::GetFloat(int attr, float* out) {
    if (!out || !typed(attr, kValueFloat)) return false;
    if (float* f = MediumField(attr)) return *out = *f, true;
    if (const ReverbRow* r = find(kReverbDoubles, attr)) {
        double v = 0;
        if (!server_->GetDouble(server_->MakeAddress12(), r->param, &v)) return false;
        return *out = float(v), true;
    }
    switch (attr) {
    case 149:
        return *out = dopplerFactor_, true;
    case 163:
        return *out = groundReflectionGain_, true;
    case 164:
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
    case 129:
        if (value < 0 || value > kMaxListeners) return false;
        requestedListeners_ = value;
        return true;
    case 130:
        if (value < 0 || value > kMaxSources) return false;
        requestedSources_ = value;
        return true;
    case 131:
        requestedDriver_ = value;
        return true;
    case 132:
        requestedUnits_ = value;
        return true;
    case 133:
        requestedHeadMap_ = value;
        return true;
    case 134:
    case 141:
    case 144:
    case 146:
        return true;
    case 140:
        holdAudio_ = value != 0;
        return !started_ || server_->hold_audio(value != 0 ? 1 : 0) >= 1;
    case 145:
        return SetNumWalls(value);
    case 147:
        return SetGlobalSpatialize(value != 0);
    case 148:
        if (!started_) return false;
        localizationMode_ = value;
        for (int i = 0; i < NumSources(); ++i) SetInt(i, 424, value);
        return true;
    case 154:
        if (!server_->SetFlag(server_->MakeAddress4(0), 4, value != 0)) return false;
        absorptionFilter_ = value != 0;
        return true;
    case 160: {
        CritSecLock guard(&lock_);
        if (value != 0) holdTimer_.Start();
        holdEngine_ = value != 0;
        return true;
    }
    case 161:
        if (!started_) return false;
        for (int i = 0; i < NumSources(); ++i) SetInt(i, 425, value);
        return true;
    case 162:
        return SetGroundReflection(value);
    case 165:
        if (value >= NumSources()) return false;
        currentSoundSource_ = value;
        return true;
    case 166:
        manualSpeedOfSound_ = value != 0;
        return true;
    case 167:
        wallsInCubeMode_ = value != 0;
        return true;
    case 178:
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
    case 129:
        return *out = started_ ? NumListeners() : requestedListeners_, true;
    case 130:
        return *out = started_ ? NumSources() : requestedSources_, true;
    case 131:
        return *out = requestedDriver_, true;
    case 132:
        return *out = currentUnits_, true;
    case 133:
        return *out = requestedHeadMap_, true;
    case 134:
        return *out = status_, true;
    case 140:
        return *out = holdAudio_, true;
    case 141:
        return *out = 0, true;
    case 144:
        return *out = 512, true;
    case 145:
        return *out = NumWalls(), true;
    case 146:
        return *out = NumPaths(), true;
    case 147:
        return *out = globalSpatialize_, true;
    case 148:
        return *out = localizationMode_, true;
    case 154:
        return *out = absorptionFilter_, true;
    case 160:
        return *out = holdEngine_, true;
    case 161: {
        if (!started_) return false;
        int all = 1;
        for (int i = 0; i < NumSources(); ++i) {
            int v = 0;
            if (!GetInt(i, 425, &v) || v == 0) all = 0;
        }
        return *out = all, true;
    }
    case 162:
        return *out = groundReflection_, true;
    case 165:
        return *out = currentSoundSource_, true;
    case 166:
        return *out = manualSpeedOfSound_, true;
    case 167:
        return *out = wallsInCubeMode_, true;
    case 178:
        return *out = timerPeriod_.load(), true;
    default:
        return false;
    }
}

bool MLEngine::SetGlobalSpatialize(bool on) {
    if (!started_) return false;
    const int n = NumSources();
    auto all = [&](int spatialize) {
        for (int i = 0; i < n; ++i) SetInt(i, 408, spatialize);
    };
    if (on) {
        if (server_->define_source(-1, 3, -1, nullptr) != 1) return false;
        globalSpatialize_ = true;
        all(1);
        return true;
    }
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
                float gains[2] = {parity ? -15.0f : -120.0f, parity ? -120.0f : -15.0f};
                server_->define_source(i, 3, 2, gains);
                SetInt(i, 408, 0);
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
            SetVector(i, 392, odd ? 30.0f : -30.0f, 0, distance);
            SetVector(i, 390, odd ? -150.0f : 150.0f, 0, 0);
            SetInt(i, 408, 0);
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
    SetInt(147, 1);
    SetInt(148, 2);
    SetFloat(149, 1.0f);
    SetInt(161, 1);
    SetFloat(150, 0.8f);
    SetFloat(151, ToUnits(340));
    SetFloat(152, ToUnits(1.524f));
    SetFloat(153, 0);
    SetInt(154, 1);
    SetFloat(155, 23);
    SetFloat(156, 0);
    SetFloat(157, 1);
    SetInt(140, holdAudio_ ? 1 : 0);
    SetInt(162, 0);
    SetFloat(163, -3);
    SetFloat(164, 0);
    SetInt(167, 0);
    SetInt(168, 0);
    PlaceSources();
    return true;
}

void MLEngine::PlaceSources() {
    const int n = NumSources();
    const float distance = ToUnits(1.0f);
    for (int i = 0; i < n; ++i) {
        Control(i, 385);
        if (n == 1) return;
        float a = 0;
        if (n % 2 == 0 && n <= 18) {
            a = float(60 * ((i / 2) % 3) + 40 - 10 * ((i / 6 + 1) % 3));
            if (i % 2 == 1) a = -a;
        } else {
            a = 90.0f - float(i) * 180.0f / float(n - 1);
        }
        SetVector(i, 392, a, 0, distance);
        SetVector(i, 390, a + 180.0f, 0, 0);
    }
}

// A source configuration of the interactive client applied to the engine, and read back.
#include "CritSecLock.h"
#include "MLEngine.h"
#include "SourceConfig.h"

#include <cstring>

namespace {
// The holds of a configuration, released on every way out.
class Holds {
public:
    explicit Holds(MLEngine& e) : e_(e) {
        e_.SetInt(0, 140, 1);
        e_.SetInt(0, 160, 1);
    }
    ~Holds() {
        e_.SetInt(0, 140, 0);
        e_.SetInt(0, 160, 0);
    }
    Holds(const Holds&) = delete;
    Holds& operator=(const Holds&) = delete;

private:
    MLEngine& e_;
};
} // namespace

bool MLEngine::ApplyConfig(const SourceConfig& c) {
    CritSecLock guard(&lock_);
    const SourceConfigListener* l = c.listener.get();
    if (!l && c.numSources > 0) return false;
    if (c.numSources < 0 || c.numSources > kMaxSources) return false;
    if (started_ && c.units != currentUnits_) Stop();
    if (!started_) {
        requestedSources_ = c.numSources;
        requestedListeners_ = 1;
        requestedUnits_ = c.units;
        requestedHeadMap_ = c.headMapId == 6 ? 0 : c.headMapId;
        if (!Init()) return false;
    }
    Holds holds(*this);
    SetInt(0, 147, c.globalSpatialize);
    SetFloat(0, 150, c.spreadingRollOff);
    SetInt(0, 154, c.absorptionFilter);
    SetFloat(0, 152, c.absorptionDistance);
    SetFloat(0, 164, c.zeroTimeDelayDistance);
    SetInt(0, 162, c.groundReflection);
    SetFloat(0, 163, c.groundReflectionGain);
    SetFloat(0, 149, c.dopplerFactor);
    SetFloat(0, 151, c.speedOfSound);
    SetInt(0, 166, c.manualSpeedOfSound);
    SetFloat(0, 156, c.humidity);
    SetFloat(0, 157, c.pressure);
    SetFloat(0, 155, c.temperature);
    if (!l) return false;

    SetInt(0, 258, c.headMapId);
    SetString(0, 266, l->headMapFile.c_str(), int(l->headMapFile.size()));
    SetInt(0, 267, l->filterLength);
    SetInt(0, 278, l->manualFilterLength);
    SetString(0, 276, l->eqFile.c_str(), int(l->eqFile.size()));
    SetInt(0, 281, l->eqEnable);
    SetFloat(0, 265, l->amplitude);
    const float* p = l->pose;
    SetPose(0, 262, p[0], p[1], p[2], p[3], p[4], p[5]);
    SetInt(0, 259, l->trackerSensor);
    SetVector(0, 268, l->auralOffset[0], l->auralOffset[1], l->auralOffset[2]);
    SetFloat(0, 269, l->interAuralDistance);
    SetArray(0, 275, l->headSize, 4);
    SetFloat(0, 270, l->headShadowScale);
    SetFloat(0, 271, l->itdScale);
    SetFloat(0, 277, l->interAuralLevel);
    SetInt(0, 273, l->renderingModel);
    SetFloat(0, 272, l->nearFieldScale);

    for (int i = 0; i < NumSources(); ++i) {
        const SourceConfigSource* s = c.GetSource(i);
        if (!s) continue;
        SetVector(i, 396, s->orbitOrigin[0], s->orbitOrigin[1], s->orbitOrigin[2]);
        SetVector(i, 392, s->orbitParams[0], s->orbitParams[1], s->orbitParams[2]);
        SetVector(i, 391, s->orientation[0], s->orientation[1], s->orientation[2]);
        SetFloat(i, 394, s->orbitSpeed);
        SetFloat(i, 406, s->amplitude);
        SetInt(i, 409, s->inputChannel);
        SetInt(i, 408, s->spatialize);
        SetInt(i, 413, s->trackerSensor);
        SetInt(i, 395, s->orbitDirection);
        WavefileSignalDesc wave = s->wave;
        const char* text = wave.Format();
        SetString(i, 411, text, int(std::strlen(text)));
        SetInt(i, 412, s->controlWave);
        SetInt(i, 417, s->radiationPoints);
        const int points = std::min<int>(s->radiationPoints, int(s->radiationProfile.size()));
        SetArray(i, 423, s->radiationProfile.data(), points < 0 ? 0 : points);
        SetFloat(i, 398, s->orbitTilt);
        SetFloat(i, 401, s->orbitTwist);
        SetFloat(i, 402, s->orbitSkew);
        SetFloat(i, 418, s->spreadingRollOff);
        SetFloat(i, 419, s->zeroDbDistance);
        SetFloat(i, 420, s->panGainLeft);
        SetFloat(i, 421, s->panGainRight);
        SetInt(i, 424, s->localizationMode);
        SetFloat(i, 427, s->groundReflectionGain);
        SetInt(i, 414, s->timeDelay);
        SetInt(i, 425, s->dopplerEnable);
        SetFloat(i, 416, s->dopplerFactor);
        SetInt(i, 428, s->interpolator);
        SetInt(i, 429, s->headLink);
    }
    return true;
}

bool MLEngine::GetConfig(SourceConfig& c) {
    CritSecLock guard(&lock_);
    c.SetNumSources(NumSources());
    c.units = currentUnits_;
    c.driver = currentDriver_;
    int id = 0;
    char file[257] = {};
    if (NumListeners() > 0) {
        GetInt(0, 258, &id);
        GetString(0, 266, file, int(sizeof file));
    }
    c.SetHeadMap(id, file);
    return true;
}

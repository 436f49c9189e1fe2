// A source configuration of the interactive client applied to the engine, and read back.
#include "AttributeIds.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "SourceConfig.h"

#include <cstring>

namespace {
// The holds of a configuration, released on every way out.
class Holds {
public:
    // HoldAudio reaches the server only while the engine is started, so this object must be made
    // after Init.
    explicit Holds(MLEngine& e) : e_(e) {
        e_.SetInt(0, vkattr::HoldAudio, 1);
        e_.SetInt(0, vkattr::HoldEngine, 1);
    }
    // Both end at 0, whatever they were before; a hold set by the caller does not outlast
    // ApplyConfig.
    ~Holds() {
        e_.SetInt(0, vkattr::HoldAudio, 0);
        e_.SetInt(0, vkattr::HoldEngine, 0);
    }
    Holds(const Holds&) = delete;
    Holds& operator=(const Holds&) = delete;

private:
    MLEngine& e_;
};
} // namespace

// Brings the engine to the configured units, then applies global, listener and source settings in
// that order. True means all steps were reached; the answers of the single setters are not
// checked.
bool MLEngine::ApplyConfig(const SourceConfig& c) {
    CritSecLock guard(&lock_);
    const SourceConfigListener* l = c.listener.get();
    if (!l && c.numSources > 0) return false;
    if (c.numSources < 0 || c.numSources > kMaxSources) return false;
    // New units need a fresh start, so a running engine is stopped and the block below starts it
    // with the new requests. With equal units it keeps running with the sources it already has.
    if (started_ && c.units != currentUnits_) Stop();
    if (!started_) {
        requestedSources_ = c.numSources;
        requestedListeners_ = 1;
        requestedUnits_ = c.units;
        // Head map 6 is requested as 0 for the start; the real id follows below with the
        // listener's settings, just before its file name.
        requestedHeadMap_ = c.headMapId == 6 ? 0 : c.headMapId;
        if (!Init()) return false;
    }
    // Declared after guard, so it is destroyed first and the holds are released while lock_ is
    // still held.
    Holds holds(*this);
    // Must precede the source loop: it writes Spatialize for each source and may move them, which
    // would overwrite the sources' own settings.
    SetInt(0, vkattr::GlobalSpatialize, c.globalSpatialize);
    SetFloat(0, vkattr::SpreadingRollOff, c.spreadingRollOff);
    SetInt(0, vkattr::AbsorptionFilterEnable, c.absorptionFilter);
    SetFloat(0, vkattr::AbsorptionDistance, c.absorptionDistance);
    SetFloat(0, vkattr::ZeroTimeDelayDistance, c.zeroTimeDelayDistance);
    SetInt(0, vkattr::GroundReflectionEnable, c.groundReflection);
    SetFloat(0, vkattr::GroundReflectionGain, c.groundReflectionGain);
    SetFloat(0, vkattr::DopplerFactor, c.dopplerFactor);
    SetFloat(0, vkattr::SpeedOfSound, c.speedOfSound);
    SetInt(0, vkattr::ManualSOSEnable, c.manualSpeedOfSound);
    SetFloat(0, vkattr::Humidity, c.humidity);
    SetFloat(0, vkattr::Pressure, c.pressure);
    SetFloat(0, vkattr::Temperature, c.temperature);
    // Without a listener only a configuration of 0 sources gets this far: its global settings stay
    // applied, but the answer is false.
    if (!l) return false;

    SetInt(0, vkattr::ListenerAHMID, c.headMapId);
    SetString(0, vkattr::ListenerAHMFile, l->headMapFile.c_str(), int(l->headMapFile.size()));
    SetInt(0, vkattr::HRTFFilterLength, l->filterLength);
    SetInt(0, vkattr::ManualHRTFLengthEnable, l->manualFilterLength);
    SetString(0, vkattr::EQFFile, l->eqFile.c_str(), int(l->eqFile.size()));
    SetInt(0, vkattr::EQFEnable, l->eqEnable);
    SetFloat(0, vkattr::Amplitude, l->amplitude);
    const float* p = l->pose;
    SetPose(0, vkattr::ListenerLocationRad, p[0], p[1], p[2], p[3], p[4], p[5]);
    SetInt(0, vkattr::TrackerSensor, l->trackerSensor);
    SetVector(0, vkattr::AuralOffset, l->auralOffset[0], l->auralOffset[1], l->auralOffset[2]);
    SetFloat(0, vkattr::InterAuralDistance, l->interAuralDistance);
    SetArray(0, vkattr::HeadSize, l->headSize, 4);
    SetFloat(0, vkattr::HeadShadowScale, l->headShadowScale);
    SetFloat(0, vkattr::ITDScale, l->itdScale);
    SetFloat(0, vkattr::InterauralLevel, l->interAuralLevel);
    SetInt(0, vkattr::RenderingModel, l->renderingModel);
    SetFloat(0, vkattr::NearFieldDistScale, l->nearFieldScale);

    for (int i = 0; i < NumSources(); ++i) {
        const SourceConfigSource* s = c.GetSource(i);
        // The loop runs over the engine's sources, not the configuration's; those without an entry
        // keep their settings.
        if (!s) continue;
        SetVector(i, vkattr::OrbitOrigin, s->orbitOrigin[0], s->orbitOrigin[1], s->orbitOrigin[2]);
        // Orbit parameters are set in degrees but the orientation below in radians.
        SetVector(i, vkattr::OrbitParamsDeg, s->orbitParams[0], s->orbitParams[1],
                  s->orbitParams[2]);
        SetVector(i, vkattr::OrientationRad, s->orientation[0], s->orientation[1],
                  s->orientation[2]);
        SetFloat(i, vkattr::OrbitSpeed, s->orbitSpeed);
        SetFloat(i, vkattr::SrcAmplitude, s->amplitude);
        SetInt(i, vkattr::InputChannel, s->inputChannel);
        SetInt(i, vkattr::Spatialize, s->spatialize);
        SetInt(i, vkattr::SrcTrackerSensor, s->trackerSensor);
        SetInt(i, vkattr::OrbitDirection, s->orbitDirection);
        // The copy stays in scope until SetString returns, so text remains valid even if it points
        // into the copy.
        WavefileSignalDesc wave = s->wave;
        const char* text = wave.Format();
        SetString(i, vkattr::WavefileSignalDesc, text, int(std::strlen(text)));
        SetInt(i, vkattr::ControlWavefile, s->controlWave);
        SetInt(i, vkattr::RadiationProfilePts, s->radiationPoints);
        // Keeps the read inside the stored profile: 10 points with 4 stored values send 4, and a
        // negative count sends 0. RadiationProfilePts above still gets the configured number.
        const int points = std::min<int>(s->radiationPoints, int(s->radiationProfile.size()));
        SetArray(i, vkattr::RadiationProfile, s->radiationProfile.data(), points < 0 ? 0 : points);
        SetFloat(i, vkattr::OrbitTiltDeg, s->orbitTilt);
        SetFloat(i, vkattr::OrbitTwistDeg, s->orbitTwist);
        SetFloat(i, vkattr::OrbitSkew, s->orbitSkew);
        SetFloat(i, vkattr::SrcSpreadingRollOff, s->spreadingRollOff);
        SetFloat(i, vkattr::ZerodBDist, s->zeroDbDistance);
        SetFloat(i, vkattr::PanGainLeft, s->panGainLeft);
        SetFloat(i, vkattr::PanGainRight, s->panGainRight);
        SetInt(i, vkattr::SrcLocalizationMode, s->localizationMode);
        SetFloat(i, vkattr::SrcGroundReflectionGain, s->groundReflectionGain);
        SetInt(i, vkattr::TimeDelay, s->timeDelay);
        SetInt(i, vkattr::SrcDopplerEnable, s->dopplerEnable);
        SetFloat(i, vkattr::SrcDopplerFactor, s->dopplerFactor);
        SetInt(i, vkattr::InterpolatorSelection, s->interpolator);
        SetInt(i, vkattr::HeadLink, s->headLink);
    }
    return true;
}

// Reads back the source count, units, driver and the head map of listener 0; other settings are
// not queried.
bool MLEngine::GetConfig(SourceConfig& c) {
    CritSecLock guard(&lock_);
    c.SetNumSources(NumSources());
    c.units = currentUnits_;
    c.driver = currentDriver_;
    int id = 0;
    char file[257] = {};
    if (NumListeners() > 0) {
        GetInt(0, vkattr::ListenerAHMID, &id);
        GetString(0, vkattr::ListenerAHMFile, file, int(sizeof file));
    }
    c.SetHeadMap(id, file);
    return true;
}

// The engine configuration record of the interactive client's source configuration: engine
// values, the listener's part and one part per source, read and filled by the engine.
#pragma once

#include "WavefileSignalDesc.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct SourceConfigListener {
    int index = -1;
    float amplitude = 0;               // Amplitude
    float pose[6] = {};                // ListenerLocationRad: x, y, z, yaw, pitch, roll (radians)
    int trackerSensor = -1;            // TrackerSensor
    std::string headMapFile;           // ListenerAHMFile
    std::string eqFile;                // EQFFile
    int eqEnable = 0;                  // EQFEnable
    int filterLength = 128;            // HRTFFilterLength
    int manualFilterLength = 0;        // ManualHRTFLengthEnable
    float nearFieldScale = 1;          // NearFieldDistScale
    float auralOffset[3] = {};         // AuralOffset
    float interAuralDistance = 15.24f; // InterAuralDistance
    float headSize[4] = {1.0f, 0.5f, 1.0f, 0.5f}; // HeadSize
    float headShadowScale = 1;                    // HeadShadowScale
    float itdScale = 1;                           // ITDScale
    float interAuralLevel = 1;                    // InterauralLevel
    int renderingModel = 0;                       // RenderingModel
};

// The options block of a wave signal, as the server opens the wave with it.
using SignalOptions = QsaWaveOpenDesc;
// A fresh block: channel 0, not persistent, best interpolation, preloaded in automatic sample
// type and rate, no loop.
SignalOptions DefaultSignalOptions();

struct SourceConfigSource {
    static constexpr int kMaxRadiationPoints = 32;

    int index = -1;            // the source's index once a line named it
    float amplitude = 0;       // SrcAmplitude
    float orbitOrigin[3] = {}; // OrbitOrigin
    float orientation[3] = {}; // OrientationRad (radians)
    int trackerSensor = -1;    // SrcTrackerSensor
    std::string name;          // kept, not applied
    float orbitParams[3] = {}; // OrbitParamsDeg (degrees, degrees, distance)
    int mute = 0;              // kept, not applied
    int spatialize = 1;        // Spatialize
    int inputChannel = 0;      // InputChannel
    WavefileSignalDesc wave;   // WavefileSignalDesc as its composed text
    int controlWave = 1;       // ControlWavefile
    int radiationPoints = 0;   // RadiationProfilePts
    std::array<float, kMaxRadiationPoints> radiationProfile{}; // RadiationProfile
    float orbitSpeed = 0;                                      // OrbitSpeed
    int orbitDirection = 0;                                    // OrbitDirection
    float orbitTilt = 0;                                       // OrbitTiltDeg (degrees)
    float orbitTwist = 0;                                      // OrbitTwistDeg (degrees)
    float orbitSkew = 0;                                       // OrbitSkew
    int wiggle = 0;                                            // kept, not applied
    float wiggleFactor = 0;                                    // kept, not applied
    float spreadingRollOff = 1;                                // SrcSpreadingRollOff
    float zeroDbDistance = 25.4f;                              // ZerodBDist
    float panGainLeft = 0, panGainRight = 0;                   // PanGainLeft, 421
    int localizationMode = 0;                                  // SrcLocalizationMode
    float groundReflectionGain = 0.316f;                       // SrcGroundReflectionGain
    int timeDelay = 1;                                         // TimeDelay
    int dopplerEnable = 0;                                     // SrcDopplerEnable
    float dopplerFactor = 1;                                   // SrcDopplerFactor
    int interpolator = 0;                                      // InterpolatorSelection
    int headLink = -1;                                         // HeadLink
};

class SourceConfig {
public:
    SourceConfig() = default;
    SourceConfig(const SourceConfig& other);
    SourceConfig& operator=(const SourceConfig& other);

    // The most sources a scene may ask for: the editor's source count goes to 128 (a server
    // grants at most 64 of them).
    static constexpr int kMaxSources = 128;

    // A new listener record and n new source records, all with their defaults; nothing
    // changes when there are n already. False, with nothing changed or allocated, for n < 0 or
    // above kMaxSources, and false when n records cannot be made.
    bool SetNumSources(int n);
    // Head-map id and file in the listener record (empty or null clears the file); false
    // without a listener record.
    bool SetHeadMap(int id, const char* file);
    // The source record of an index; null outside 0 to count - 1.
    const SourceConfigSource* GetSource(int index) const;
    SourceConfigSource* GetSource(int index);
    SourceConfigListener* Listener() const { return listener.get(); }
    // A tracker drives the listener or a source.
    bool HasTracking() const;
    // Frees the listener and the source records.
    void Clear();

    // Engine values, in record order
    int globalSpatialize = 1;          // GlobalSpatialize
    float spreadingRollOff = 0.8f;     // SpreadingRollOff
    int groundReflection = 0;          // GroundReflectionEnable
    float groundReflectionGain = -3;   // GroundReflectionGain
    int absorptionFilter = 1;          // AbsorptionFilterEnable
    float dopplerFactor = 1;           // DopplerFactor
    float zeroTimeDelayDistance = 0;   // ZeroTimeDelayDistance
    float absorptionDistance = 1.524f; // AbsorptionDistance
    float speedOfSound = 340;          // SpeedOfSound
    int manualSpeedOfSound = 1;        // ManualSOSEnable
    float humidity = 0;                // Humidity
    float pressure = 1;                // Pressure
    float temperature = 23;            // Temperature
    int numSources = 0;
    int units = 4;     // 0 inches to 4 metres
    int headMapId = 0; // 6: a head map given by file
    int driver = 0;
    int trackingMode = 0; // kept, not applied
    // False: a keyword file's tracking settings are passed over.
    bool useTrackingSettings = true;
    std::unique_ptr<SourceConfigListener> listener;
    std::vector<std::unique_ptr<SourceConfigSource>> sources;
};

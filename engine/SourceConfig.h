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
    float amplitude = 0;                          // 265
    float pose[6] = {};                           // 262: x, y, z, yaw, pitch, roll (radians)
    int trackerSensor = -1;                       // 259
    std::string headMapFile;                      // 266
    std::string eqFile;                           // 276
    int eqEnable = 0;                             // 281
    int filterLength = 128;                       // 267
    int manualFilterLength = 0;                   // 278
    float nearFieldScale = 1;                     // 272
    float auralOffset[3] = {};                    // 268
    float interAuralDistance = 15.24f;            // 269
    float headSize[4] = {1.0f, 0.5f, 1.0f, 0.5f}; // 275
    float headShadowScale = 1;                    // 270
    float itdScale = 1;                           // 271
    float interAuralLevel = 1;                    // 277
    int renderingModel = 0;                       // 273
};

// The options block of a wave signal, as the server opens the wave with it.
using SignalOptions = QsaWaveOpenDesc;
// A fresh block: channel 0, not persistent, best interpolation, preloaded in automatic sample
// type and rate, no loop.
SignalOptions DefaultSignalOptions();

struct SourceConfigSource {
    static constexpr int kMaxRadiationPoints = 32;

    int index = -1;            // the source's index once a line named it
    float amplitude = 0;       // 406
    float orbitOrigin[3] = {}; // 396
    float orientation[3] = {}; // 391 (radians)
    int trackerSensor = -1;    // 413
    std::string name;          // kept, not applied
    float orbitParams[3] = {}; // 392 (degrees, degrees, distance)
    int mute = 0;              // kept, not applied
    int spatialize = 1;        // 408
    int inputChannel = 0;      // 409
    WavefileSignalDesc wave;   // 411 as its composed text
    int controlWave = 1;       // 412
    int radiationPoints = 0;   // 417
    std::array<float, kMaxRadiationPoints> radiationProfile{}; // 423
    float orbitSpeed = 0;                                      // 394
    int orbitDirection = 0;                                    // 395
    float orbitTilt = 0;                                       // 398 (degrees)
    float orbitTwist = 0;                                      // 401 (degrees)
    float orbitSkew = 0;                                       // 402
    int wiggle = 0;                                            // kept, not applied
    float wiggleFactor = 0;                                    // kept, not applied
    float spreadingRollOff = 1;                                // 418
    float zeroDbDistance = 25.4f;                              // 419
    float panGainLeft = 0, panGainRight = 0;                   // 420, 421
    int localizationMode = 0;                                  // 424
    float groundReflectionGain = 0.316f;                       // 427
    int timeDelay = 1;                                         // 414
    int dopplerEnable = 0;                                     // 425
    float dopplerFactor = 1;                                   // 416
    int interpolator = 0;                                      // 428
    int headLink = -1;                                         // 429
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
    int globalSpatialize = 1;          // 147
    float spreadingRollOff = 0.8f;     // 150
    int groundReflection = 0;          // 162
    float groundReflectionGain = -3;   // 163
    int absorptionFilter = 1;          // 154
    float dopplerFactor = 1;           // 149
    float zeroTimeDelayDistance = 0;   // 164
    float absorptionDistance = 1.524f; // 152
    float speedOfSound = 340;          // 151
    int manualSpeedOfSound = 1;        // 166
    float humidity = 0;                // 156
    float pressure = 1;                // 157
    float temperature = 23;            // 155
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

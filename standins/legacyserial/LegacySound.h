// What the legacy serial face asks of the server's sound: the calls that change what is heard
// and the answers that are the sound's (levels, waves). The face keeps the scene itself; a face
// without a sound keeps the scene only.
#pragma once

#include "SceneState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vkstandin {

// A defined value as a legacy frame carries it, decoded.
struct LegacyValue {
    int count = 0;
    bool hasValues = false; // the frame carried values
    bool hasText = false;
    std::string text;
    std::vector<float> floats;
};

// A wave's state as the status answer of ctrl_wave carries it.
struct LegacyWaveStatus {
    int channels = 0;
    int flags = 0;        // 4 playing, 2 looping
    uint32_t rate = 0;    // the rate the wave plays at
    int32_t length = 0;   // frames of the file
    int32_t position = 0; // frames of the file
    int32_t loops = 0;    // times a looped wave came round
    int32_t positionMs = 0;
};

class LegacySound {
public:
    virtual ~LegacySound() = default;

    // Scene and sound together: the granted sources or the failure code the scene gives.
    virtual int Init(int driver, int head, int sources, int flags) = 0;
    virtual int SelectSource(int source, int channel) = 0;

    // Carried into the sound after the scene took them. DefineHead is asked first: false when
    // a head map was named that does not load (the scene is then left as it was).
    virtual bool DefineHead(int head, int type, const LegacyValue& value) = 0;
    virtual void DefineSource(int source, int type, const LegacyValue& value) = 0;
    virtual void DefineMedium(int medium, int type, const LegacyValue& value) = 0;
    virtual void Closed(int head) = 0; // -1: every listener
    virtual void LocateHead(int head, const Pose& pose) = 0;
    virtual void LocateSource(int source, const Pose& pose) = 0;
    virtual void Amplify(int source, float db) = 0;
    virtual void Update() = 0;
    virtual void Hold(bool on) = 0;

    // A source's level in dB; false for no such source.
    virtual bool Level(int source, float* db) const = 0;
    virtual int SinkCount() const = 0;
    // The levels in dB of at most `count` sinks; false for a listener that is not open.
    virtual bool SinkLevels(int head, int count, std::vector<float>& levels) const = 0;

    // A wave number above 0, or 0 when the wave cannot be opened.
    virtual int OpenWave(const std::string& name) = 0;
    // Wave -1 addresses every wave of the source. The result of the command (the status flags
    // for the status command); 0 or below on failure. `status` is filled on success.
    virtual int ControlWave(int source, int wave, int command, const int32_t* value,
                            LegacyWaveStatus* status) = 0;
    virtual void CloseWave(int wave) = 0;
};

} // namespace vkstandin

// The engine object of one sound source: pose, gain, wave file, directivity and rendering
// options, and the source's own motion (an orbit in a tilted, twisted and skewed frame, a
// wiggle, a running wave position, and tracking with a mute box).
#pragma once

#include "ASyncTrakSlave.h"
#include "MixLaner.h"
#include "WavefileSignalDesc.h"

#include <string>
#include <vector>

class MLEngine;
class QsaVaneUni;

// Role of a source (no operations of its own).
class TrackedSoundSrc {};

class TSSEngine : public IndexedAttributes, public TrackedSoundSrc {
public:
    TSSEngine(int index, MLEngine* engine);
    ~TSSEngine() override;

    int Index() const override { return index_; }
    virtual bool TrackAndOrbit(double seconds);
    virtual bool AdvanceTime(double seconds);

    bool Control(int attr) override;
    bool SetString(int attr, const char* text, int length) override;
    bool SetArray(int attr, const float* values, int count) override;
    bool SetPose(int attr, float x, float y, float z, float yaw, float pitch, float roll) override;
    bool SetVector(int attr, float a, float b, float c) override;
    bool SetFloat(int attr, float value) override;
    bool SetInt(int attr, int value) override;
    bool GetString(int attr, char* buffer, int size) override;
    bool GetArray(int attr, float* values, int* count) override;
    bool GetPose(int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                 float* roll) override;
    bool GetVector(int attr, float* a, float* b, float* c) override;
    bool GetFloat(int attr, float* out) override;
    bool GetInt(int attr, int* out) override;

    bool ResetToDefaults();
    bool UpdateTracking();
    bool StepOrbit(double dt);
    bool SetSpatialize(bool on);
    bool MuteBoxValid() const { return muteBoxValid_; }
    // The wave cache closed every wave: the handle is gone.
    void ForgetWave();

private:
    bool SendPose();
    bool DefineSource(int type, int count, void* values);
    bool DefineOne(int type, float value) { return DefineSource(type, 1, &value); }
    void RecomputeOrbit();
    void BuildOrbitMatrices();
    bool SetOrbitParams(float azimuth, float elevation, float distance);
    void GetOrbitParams(float out[3]);
    bool AttachWave(const WavefileSignalDesc& d);
    bool SetWaveText(const char* text, int length);
    void ReadMuteBox();
    bool Tracked(unsigned component);
    bool WaveCommand(int command, const int* value);

    int index_;
    MLEngine* engine_;
    QsaVaneUni* server_;
    ASyncTrakSlave reader_{0, 1};
    std::string name_, groupName_, modelName_;
    float x_ = 0, y_ = 0, z_ = 0;
    euler orientation_{};
    bool mute_ = false;
    float amplitude_ = 0;
    int inputChannel_ = 0;
    QsaWaveHandle* wave_ = nullptr;
    WavefileSignalDesc heldDesc_; // the description the handle was acquired with
    WavefileSignalDesc waveDesc_;
    int trackerSensor_ = -1;
    bool spatialize_ = true;
    int localizationMode_ = 1;
    float panLeft_ = 0, panRight_ = 0;
    int waveState_ = 2;
    int wavePosition_ = 0;
    int timeDelay_ = 1;
    int filteringPriority_ = 4;
    float dopplerFactor_ = 1;
    bool dopplerEnable_ = false;
    std::vector<float> radiationProfile_;
    int radiationPoints_ = 0;
    float spreadingRollOff_ = 1;
    float zeroDbDistance_ = 0;
    float absorptionFactor_ = 1;
    float orbitOrigin_[3] = {};
    float twist_ = 0, tilt_ = 0, thirdAngle_ = 0;
    float skew_ = 1;
    float orbitSpeed_ = 0;
    int orbitDirection_ = 0;
    bool wiggle_ = false;
    float wiggleFrequency_ = 10, wiggleFactor_ = 5;
    float groundReflectionGain_ = 0;
    int interpolator_ = 0;
    int headLink_ = -1;
    float extraDelay_ = 0;
    bool gathering_ = false; // a tick's moves are sent as one pose
    bool posePending_ = false;
    bool muteBoxValid_ = false;
    float muteMin_[3] = {}, muteMax_[3] = {};
    double worldToOrbit_[16] = {};
    double orbitToWorld_[16] = {};
};

// The engine objects of walls (reflecting surfaces) and paths (from each source to each
// listener, direct or by one wall), on typed parameter calls at server addresses.
#pragma once

#include "MixLaner.h"

#include <QsaVaneTypes.h>

#include <vector>

class MLEngine;
class QsaVaneUni;

// Empty role types: they add no state or operations to the engine classes that inherit them.
class MLWall {};
class MLPath {};

// Attribute access to one wall. Pose, amplitude, mute, material, filter type and filter switch are
// answered from the fields below; descriptions and absorption data are read from the server.
class MLWEngine : public IndexedAttributes, public MLWall {
public:
    MLWEngine(int index, MLEngine* engine);

    int Index() const override { return index_; }
    bool Control(int attr) override;
    bool SetString(int attr, const char* text, int length) override;
    bool SetArray(int attr, const float* values, int count) override;
    bool SetPose(int attr, float x, float y, float z, float yaw, float pitch, float roll) override;
    bool SetVector(int, float, float, float) override { return false; }
    bool SetFloat(int attr, float value) override;
    bool SetInt(int attr, int value) override;
    bool GetString(int attr, char* buffer, int size) override;
    bool GetArray(int attr, float* values, int* count) override;
    bool GetPose(int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                 float* roll) override;
    bool GetVector(int, float*, float*, float*) override { return false; }
    bool GetFloat(int attr, float* out) override;
    bool GetInt(int attr, int* out) override;

    // Returns true only if each default was accepted; a failed step does not stop the later ones.
    bool ResetToDefaults();

private:
    // The address for the wall's gain, material, filter and absorption parameters. The pose goes
    // to a different address, built in SetPose.
    ServerAddress W() const;
    int index_;
    MLEngine* engine_;
    // Taken from the engine and not deleted here, so it must outlive this object.
    QsaVaneUni* server_;
    // x, y, z, then yaw, pitch and roll in radians.
    double pose_[6] = {};
    // In decibels and unaffected by mute_.
    float amplitude_ = 0;
    bool mute_ = false;
    bool filterEnable_ = true;
    int materialId_ = 0, filterType_ = 0;
    std::vector<double> absorption_;
};

// Attribute access to one path. The constructor fixes its listener, source and wall for good, and
// the text, pose and vector calls are refused.
class MLPEngine : public IndexedAttributes, public MLPath {
public:
    MLPEngine(int index, MLEngine* engine);

    int Index() const override { return index_; }
    bool Control(int attr) override;
    bool SetString(int, const char*, int) override { return false; }
    bool SetArray(int attr, const float* values, int count) override;
    bool SetPose(int, float, float, float, float, float, float) override { return false; }
    bool SetVector(int, float, float, float) override { return false; }
    bool SetFloat(int attr, float value) override;
    bool SetInt(int attr, int value) override;
    bool GetString(int, char*, int) override { return false; }
    bool GetArray(int attr, float* values, int* count) override;
    bool GetPose(int, float*, float*, float*, float*, float*, float*) override { return false; }
    bool GetVector(int, float*, float*, float*) override { return false; }
    bool GetFloat(int attr, float* out) override;
    bool GetInt(int attr, int* out) override;

    bool ResetToDefaults();
    int Listener() const { return listener_; }
    int Source() const { return source_; }
    int FirstWall() const { return firstWall_; }

private:
    int index_;
    MLEngine* engine_;
    QsaVaneUni* server_;
    // A firstWall_ of -1 means the direct path; these starting values also remain when the engine
    // has no listeners or no sources.
    int listener_ = 0, source_ = 0, firstWall_ = -1;
    float amplitude_ = 0;
    bool mute_ = false;
    // Built once in the constructor: gain_ takes the amplitude, reverb_ the reverb gains and the
    // wet/dry value.
    ServerAddress gain_{}, reverb_{};
};

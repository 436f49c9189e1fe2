// The engine object of one listener: head-map, equaliser and head settings, the pose, and
// tracking of a head-tracker station on every engine tick.
#pragma once

#include "ASyncTrakSlave.h"
#include "MixLaner.h"

#include <string>

class MLEngine;
class QsaVaneUni;

// Role of a listener (no operations of its own).
class MLListener {};

class MLLEngine : public IndexedAttributes, public MLListener {
public:
    MLLEngine(int index, MLEngine* engine);
    ~MLLEngine() override = default;

    int Index() const override { return index_; }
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
    // Moves the listener to its tracker station; never fails the tick.
    bool UpdateTracking();
    int TrackerSensor() const { return trackerSensor_; }

private:
    bool SendPose();
    bool DefineHead(int type, int count, void* values);
    bool Tracked(unsigned component);

    int index_;
    MLEngine* engine_;
    QsaVaneUni* server_;
    ASyncTrakSlave reader_{0, 1};
    std::string headMapFile_, eqFile_;
    float amplitude_ = 0;
    int trackerSensor_ = -1;
    int headMapId_ = 0;
    int filterLength_ = 128;
    bool manualFilterLength_ = false;
    float x_ = 0, y_ = 0, z_ = 0;
    euler orientation_{};
    float auralOffset_[3] = {};
    float interAuralDistance_ = 0;
    float headSize_[4] = {};
    float headShadowScale_ = 1, itdScale_ = 1, interAuralLevel_ = 1, nearFieldScale_ = 1;
    int renderingModel_ = 0, displayType_ = 0;
    int freqConvolution_ = 0;
};

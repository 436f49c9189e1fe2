// The engine as its users see it (MixLaner), the attribute access of one engine object
// (AttributeInterface), engine start and stop notifications, and the value buffer of the
// by-type operations (AttributeData).
#pragma once

#include "ValueVisit.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

class QsaVaneUni;
class ProgressMeter;
class SourceConfig;
class MixLaner;

// One leading word written as 0, then the value by the attribute's value type: a text (room
// for 512 characters when read), three floats, six floats, one float or one int.
struct AttributeData {
    static constexpr int kTextRoom = 512;
    int32_t word;
    union {
        char text[kTextRoom + 1];
        float floats[6];
        int32_t intValue;
    };
};
static_assert(offsetof(AttributeData, text) == 4 && offsetof(AttributeData, floats) == 4);
constexpr unsigned kAttributeDataVector = 16;
constexpr unsigned kAttributeDataPose = 28;
constexpr unsigned kAttributeDataScalar = 8;
// The room a float-valued type takes in the record.
template <int N> constexpr unsigned AttributeDataRoom(FloatValues<N>) {
    return N == 1 ? kAttributeDataScalar : N == 3 ? kAttributeDataVector : kAttributeDataPose;
}

class MLNotification {
public:
    virtual ~MLNotification() = default;
    virtual void EngineStarted(MixLaner* engine) = 0;
    virtual void EngineStopped(MixLaner* engine) = 0;
};

class AttributeInterface {
public:
    virtual ~AttributeInterface() = default;
    virtual bool Control(int attr) = 0;
    virtual bool SetString(int attr, const char* text, int length) = 0;
    virtual bool SetArray(int attr, const float* values, int count) = 0;
    virtual bool SetPose(int attr, float x, float y, float z, float yaw, float pitch,
                         float roll) = 0;
    virtual bool SetVector(int attr, float a, float b, float c) = 0;
    virtual bool SetFloat(int attr, float value) = 0;
    virtual bool SetInt(int attr, int value) = 0;
    virtual bool GetString(int attr, char* buffer, int size) = 0;
    // count: the capacity on entry, the number of values on return.
    virtual bool GetArray(int attr, float* values, int* count) = 0;
    virtual bool GetPose(int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                         float* roll) = 0;
    virtual bool GetVector(int attr, float* a, float* b, float* c) = 0;
    virtual bool GetFloat(int attr, float* out) = 0;
    virtual bool GetInt(int attr, int* out) = 0;
};

// An engine object with an index (listener, source, wall, path).
class IndexedAttributes : public AttributeInterface {
public:
    virtual int Index() const = 0;
};

class MixLaner {
public:
    virtual ~MixLaner() = default;
    virtual bool IsStationActive(int instrument, int station) = 0;
    virtual bool IsStarted() = 0;
    virtual float ToUnits(float metres) = 0;
    virtual float FromUnits(float length) = 0;
    virtual bool SaveData(const char* path) = 0;
    virtual bool LoadData(const char* path, ProgressMeter* sink) = 0;
    virtual bool ApplyConfig(const SourceConfig& config) = 0;
    virtual bool GetConfig(SourceConfig& config) = 0;
    virtual void AddNotification(MLNotification* n) = 0;
    virtual void RemoveNotification(MLNotification* n) = 0;
    virtual bool AdvanceTime(double seconds) = 0;
    virtual bool SetMotionEnabled(bool enabled) = 0;
    virtual bool GetMotionEnabled(bool* out) = 0;
    virtual std::recursive_mutex* GetLock() = 0;
    virtual QsaVaneUni* GetServer() = 0;
    virtual float GetSampleRate() = 0;
    virtual bool ResetSampleRate() = 0;
    virtual bool Control(int object, int attr) = 0;
    virtual bool SetValue(int object, int attr, const AttributeData* value) = 0;
    virtual bool SetString(int object, int attr, const char* text, int length) = 0;
    virtual bool SetArray(int object, int attr, const float* values, int count) = 0;
    virtual bool SetPose(int object, int attr, float x, float y, float z, float yaw, float pitch,
                         float roll) = 0;
    virtual bool SetVector(int object, int attr, float a, float b, float c) = 0;
    virtual bool SetFloat(int object, int attr, float value) = 0;
    virtual bool SetInt(int object, int attr, int value) = 0;
    virtual bool GetValue(int object, int attr, AttributeData* out, unsigned* size) = 0;
    virtual bool GetString(int object, int attr, char* buffer, int size) = 0;
    virtual bool GetArray(int object, int attr, float* values, int* count) = 0;
    virtual bool GetPose(int object, int attr, float* x, float* y, float* z, float* yaw,
                         float* pitch, float* roll) = 0;
    virtual bool GetVector(int object, int attr, float* a, float* b, float* c) = 0;
    virtual bool GetFloat(int object, int attr, float* out) = 0;
    virtual bool GetInt(int object, int attr, int* out) = 0;
    virtual bool Refresh(int object, int attr) = 0;

    // A status of the engine as a message for the user, with the server's texts.
    bool GetStatusText(int status, char* buffer, int size);

protected:
    // The by-type dispatch every implementation shares: SetValue, GetValue and Refresh in
    // terms of the typed operations.
    bool SetValueByType(int object, int attr, const AttributeData* value);
    bool GetValueByType(int object, int attr, AttributeData* out, unsigned* size);
    bool RefreshByType(int object, int attr);
};

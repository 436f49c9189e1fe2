// The attribute engine: owns the scene (listeners, sources, walls, paths), keeps every
// attribute, turns changes into calls on the server connection and, on its timer thread,
// moves what moves by itself and commits the gathered changes once per tick.
#pragma once

#include "MLWaveCache.h"
#include "MemberThread.h"
#include "MixLaner.h"
#include "VkPerfTest.h"

#include "platform/MonotonicClock.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class AttributeValue;
class QsaVaneUni;
class MLLEngine;
class TSSEngine;
class MLWEngine;
class MLPEngine;

class MLEngine : public MixLaner, public AttributeInterface {
public:
    static constexpr int kDevices = 16;
    static constexpr int kDefaultPeriodMs = 20;
    static constexpr int kMaxPeriodMs = 1000;
    static constexpr int kTimerPriority = 3; // SCHED_FIFO, below the sampling thread's 4
    // What one engine makes at most; larger requests are refused before anything is made.
    static constexpr int kMaxListeners = 16;
    // Sources as the editor's source count goes (1 to 128): a server that grants fewer answers so.
    static constexpr int kMaxSources = 128;
    static constexpr int kMaxWalls = 64;
    static constexpr int kMaxPaths = 8192; // listeners x (walls + 1) x sources

    // clock: the counter the timer thread measures its ticks with (tests replace it).
    explicit MLEngine(QsaVaneUni* server,
                      const vk::MonotonicClock& clock = vk::SystemMonotonicClock());
    ~MLEngine() override;
    MLEngine(const MLEngine&) = delete;
    MLEngine& operator=(const MLEngine&) = delete;

    // MixLaner
    bool IsStationActive(int instrument, int station) override;
    bool IsStarted() override { return started_; }
    float ToUnits(float metres) override;
    float FromUnits(float length) override;
    bool SaveData(const char* path) override;
    bool LoadData(const char* path, ProgressMeter* sink) override;
    bool ApplyConfig(const SourceConfig& config) override;
    bool GetConfig(SourceConfig& config) override;
    void AddNotification(MLNotification* n) override;
    void RemoveNotification(MLNotification* n) override;
    bool AdvanceTime(double seconds) override;
    bool SetMotionEnabled(bool enabled) override;
    bool GetMotionEnabled(bool* out) override;
    std::recursive_mutex* GetLock() override { return &lock_; }
    QsaVaneUni* GetServer() override { return server_; }
    float GetSampleRate() override;
    bool ResetSampleRate() override;
    bool Control(int object, int attr) override;
    bool SetValue(int object, int attr, const AttributeData* value) override;
    bool SetString(int object, int attr, const char* text, int length) override;
    bool SetArray(int object, int attr, const float* values, int count) override;
    bool SetPose(int object, int attr, float x, float y, float z, float yaw, float pitch,
                 float roll) override;
    bool SetVector(int object, int attr, float a, float b, float c) override;
    bool SetFloat(int object, int attr, float value) override;
    bool SetInt(int object, int attr, int value) override;
    bool GetValue(int object, int attr, AttributeData* out, unsigned* size) override;
    bool GetString(int object, int attr, char* buffer, int size) override;
    bool GetArray(int object, int attr, float* values, int* count) override;
    bool GetPose(int object, int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                 float* roll) override;
    bool GetVector(int object, int attr, float* a, float* b, float* c) override;
    bool GetFloat(int object, int attr, float* out) override;
    bool GetInt(int object, int attr, int* out) override;
    bool Refresh(int object, int attr) override;

    virtual bool SetTrackingTarget(MixLaner* target);
    virtual MixLaner* GetTrackingTarget();

    // AttributeInterface: the engine's own attributes (class 1)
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

    // The engine's work, also reached through its controls.
    bool Init();
    bool Stop();
    bool Tick(double dt);
    bool CommitAudio();
    bool ResetToDefaults();
    void RefreshStationMasks();
    void RebuildPaths();
    bool SetGlobalSpatialize(bool on);

    // A record of one attribute read from the engine, and one applied to it.
    bool ReadAttribute(int id, int object, AttributeValue& record);
    bool ApplyValue(const AttributeValue& record);
    // Why the last start failed, as a message for the user.
    bool StartFailureText(char* buffer, int size);

    // For the object engines.
    void SetChangesPending() { changesPending_ = true; }
    bool ChangesPending() const { return changesPending_; }
    float TrackerUnitScale(unsigned trackerUnits);
    MLWaveCache& WaveCache() { return *waveCache_; }
    // The object of an attribute by the addressing rules; null when absent.
    AttributeInterface* FindObject(int object, int attr);

    int NumListeners() const { return int(listeners_.size()); }
    int NumWalls() const;
    int NumPaths() const;
    int NumSources() const { return int(sources_.size()); }
    int Status() const { return status_; }
    // The period of the timer in ms as it stands (derived at a start when not above 0).
    int TimerPeriod() const { return timerPeriod_.load(); }
    // Ticks the timer thread has run (for tests and tools).
    uint64_t TickCount() const { return ticks_.load(); }

private:
    void TimerThread();
    void DerivePeriod();
    void Notify(bool started);
    bool CloseOpened(int opened);
    bool AlreadyHolds(const AttributeValue& record);
    float* MediumField(int id);
    void PlaceSources();
    bool SetNumWalls(int n);
    bool SetGroundReflection(int value);
    AttributeInterface* FindWallOrPath(int object, int attr);
    void ClearWallsAndPaths();

    QsaVaneUni* server_;
    const vk::MonotonicClock& clock_;
    std::recursive_mutex lock_;
    MixLaner* trackingTarget_ = nullptr;
    std::unique_ptr<MLWaveCache> waveCache_;
    std::vector<std::unique_ptr<MLLEngine>> listeners_;
    std::vector<std::unique_ptr<TSSEngine>> sources_;
    std::vector<std::unique_ptr<MLWEngine>> walls_;
    std::vector<std::unique_ptr<MLPEngine>> paths_;
    std::deque<MLNotification*> notifications_;

    int currentDriver_ = 0;
    int currentUnits_ = 0;
    int status_ = 0;
    int requestedListeners_ = 0;
    int requestedSources_ = 0;
    int requestedDriver_ = 0;
    int requestedUnits_ = 0;
    int requestedHeadMap_ = 0;
    std::atomic<bool> started_{false};
    bool globalSpatialize_ = true;
    std::atomic<bool> changesPending_{true};
    unsigned stationMasks_[kDevices] = {};
    float zeroTimeDelayDistance_ = 0;
    float dopplerFactor_ = 1.0f;
    int localizationMode_ = 2;
    float spreadingRollOff_ = 0.8f;
    float speedOfSound_ = 34000;
    bool manualSpeedOfSound_ = true;
    bool wallsInCubeMode_ = false;
    float absorptionDistance_ = 0;
    float absorptionCoefficient_ = 1.0f;
    bool absorptionFilter_ = true;
    float temperature_ = 20, humidity_ = 20, pressure_ = 1.0f;
    bool holdAudio_ = false;
    bool holdEngine_ = false;
    bool motionEnabled_ = false;
    bool groundReflection_ = false;
    float groundReflectionGain_ = -3;
    VkPerfTest holdTimer_;
    double holdOffset_ = 0;
    float sampleRate_ = 0;
    bool sampleRateAsked_ = false;
    int currentSoundSource_ = 0;
    std::atomic<int> timerPeriod_{-1};
    std::atomic<uint64_t> ticks_{0};
    MemberThread timer_; // last: stopped before anything the tick uses goes
};

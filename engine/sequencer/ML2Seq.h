// The sequencer: the engine as every client of the launcher process holds it. It passes each
// change on to the attribute engine, marks per-object change masks, and offers the transport of
// the current sequence, play modes, MIDI time code, the play list and its cache, event editing
// and selection, and a tracker offset.
//
// Messages that a window would show in a box (caption, text) go to the message sink; the
// default sink writes "caption: text" to standard error. The sink may be called on a player
// thread.
#pragma once

#include "MixLaner.h"
#include "SequenceCache.h"
#include "VkStats.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class AttributeValue;
class EventListClock;
class MLEngine;
class SeqSelection;
class SeqRecorder;
class Sequence;

class ML2Seq : public MixLaner, public MLNotification {
public:
    static constexpr int kFlags = 18; // 0 to 15 sources, 16 the engine, 17 all
    using MessageSink = std::function<void(const char* caption, const char* text)>;

    explicit ML2Seq(MLEngine* engine);
    ~ML2Seq() override;
    ML2Seq(const ML2Seq&) = delete;
    ML2Seq& operator=(const ML2Seq&) = delete;

    // MixLaner
    bool IsStationActive(int instrument, int station) override;
    bool IsStarted() override;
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
    std::recursive_mutex* GetLock() override;
    QsaVaneUni* GetServer() override;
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

    // Recording: the recorder's operations.
    bool RecordArray(int attr, int object, const float* values, int count);
    bool RecordString(int attr, int object, const char* text, int length);
    bool RecordPose(int attr, int object, float x, float y, float z, float yaw, float pitch,
                    float roll);
    bool RecordVector(int attr, int object, float a, float b, float c);
    bool RecordFloat(int attr, int object, float value);
    bool RecordInt(int attr, int object, int value);
    bool RecordControl(int attr, int object);
    bool RecordValue(int attr, int object, const AttributeData* value);

    // Played events: never recorded.
    bool PlayArray(int attr, int object, const float* values, int count);
    bool PlayString(int attr, int object, const char* text, int length);
    bool PlayPose(int attr, int object, float x, float y, float z, float yaw, float pitch,
                  float roll);
    bool PlayVector(int attr, int object, float a, float b, float c);
    bool PlayFloat(int attr, int object, float value);
    bool PlayInt(int attr, int object, int value);
    bool PlayControl(int attr, int object);

    bool SetRecordFlag(unsigned index, bool on);
    bool GetRecordFlag(unsigned index, bool* out);
    int TakeChangeMaskA(unsigned index);
    int TakeChangeMaskB(unsigned index);
    bool RecordSnapshot();
    void MarkPlayedA(unsigned index);
    void MarkPlayedB(unsigned index);
    void MarkChangedA(unsigned index);
    void MarkChangedB(unsigned index);

    bool Play();
    bool Pause();
    bool Stop();
    bool Rewind();
    void ClearSequence();
    bool IsPlaying();
    bool IsPaused();
    int GetPlayState();
    bool CloseSequence();
    bool LoadSequence(const char* path, int next, ProgressMeter* progress);
    bool SaveSequence(const char* path);
    int GetEventCount();
    AttributeValue* GetEvent(int index);
    VkStats* GetLatencyStats();
    bool CopyLatencyStats(VkStats* out);
    double GetClockTime();
    double GetEndTime();
    bool Seek(double seconds);
    bool SetServerRecording(const char* base, bool inputsAndPaths);
    const char* GetServerRecordingBase();
    bool SetRecording(bool on);
    bool IsRecording();
    bool SetPlayMode(int mode);
    int GetPlayMode();
    // Device 0 or more opens that MIDI input; a negative device closes the time code.
    bool OpenMidiTimeCode(int device);
    const std::list<SequenceRef>& GetPlaylist();
    SequenceRef* AddSequence(const char* path, int next);
    // Read under the engine lock: a player may change it at the end of an entry.
    SequenceRef* GetCurrentRef();
    int GetNextIndex(const SequenceRef& ref);
    int GetPlaylistIndex(const SequenceRef& ref);
    SequenceRef* GetPlaylistRef(int n);
    bool CloseAll();
    bool OpenSequence(const char* path);
    bool SelectSequence(const SequenceRef& ref);
    bool SelectSequenceByName(const char* name);
    // The reference of the current sequence (as GetCurrentRef).
    SequenceRef* GetCurrentSequence();
    // The current sequence itself; null without one.
    Sequence* CurrentSequence();
    bool LoadPlaylist(const char* path, ProgressMeter* progress);
    bool SavePlaylist(const char* path);
    bool GetPreload();
    void SetPreload(bool on);
    bool SelectAll(bool select);
    bool SelectByTime(bool select, double low, double high, bool clearFirst);
    bool SelectByObject(bool select, int low, int high, bool clearFirst);
    bool SelectByAttribute(bool select, int low, int high, bool clearFirst);
    bool DeleteSelected();
    bool ShiftSelected(double seconds);
    SeqSelection* GetSelection();
    void SetTrackerOffset(int offset);
    int GetTrackerOffset();

    // MLNotification
    void EngineStarted(MixLaner* engine) override;
    void EngineStopped(MixLaner* engine) override;

    // The clock every current sequence shares.
    EventListClock* Clock() { return clock_.get(); }
    MLEngine* Engine() { return engine_; }
    void SetMessageSink(MessageSink sink);
    void ShowMessage(const char* caption, const char* text);
    int SourceCount() const { return sourceCount_; }

private:
    bool PlaySet(int attr, int object, const std::function<bool()>& set);
    // The object index a change made through the facade is recorded under, -1 for none.
    int recordIndex(int object, int attr) const;

    MLEngine* engine_;
    std::atomic<bool> recordFlags_[kFlags] = {};
    std::atomic<int> maskA_[kFlags] = {};
    std::atomic<int> maskB_[kFlags] = {};
    SequenceRef currentRef_;
    // Changed by a player at the end of a play-list entry too; the reference under the lock.
    std::atomic<Sequence*> current_{nullptr};
    Sequence* cur() const { return current_.load(); }
    std::unique_ptr<EventListClock> clock_;
    std::unique_ptr<SequenceCache> cache_;
    std::unique_ptr<SeqRecorder> recorder_;
    int playMode_ = 0;
    std::atomic<int> trackerOffset_{0};
    std::atomic<int> sourceCount_{0};
    std::mutex sinkLock_;
    MessageSink sink_;
};

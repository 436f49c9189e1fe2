// One time-ordered list of attribute changes and the player that plays it into the engine
// through the sequencer: a command queue, a player thread paced by the shared 1 ms play timer,
// the clock that follows the server's event clock, change masks rebuilt by seeking, and the
// selection used for editing.
//
// Locks: the engine lock (the sequencer's GetLock) before the queue lock. Transport calls wait
// a bounded time for the player to take their command and answer false when it does not.
#pragma once

#include "AttributeIds.h"
#include "BiDirEvent.h"
#include "MemberThread.h"
#include "SeekSlot.h"
#include "SeqClockTarget.h"
#include "SeqSelection.h"
#include "VkStats.h"
#include "WavefileSignalDesc.h"

#include "platform/WaitableTimer.h"

#include <atomic>
#include <bitset>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class AttributeValue;
class EventListClock;
class ML2Seq;
class ProgressMeter;
class QsaVaneUni;

class Sequence {
public:
    enum Command { kPlay = 0, kStop = 1, kPause = 2, kSeek = 3, kEnd = 4 };
    static constexpr double kRewound = -0.001;
    // One bit for each attribute id up to the last.
    static constexpr int kAttributeBits = vkattr::PathReverbOutputWetDry + 1;
    static constexpr int kEngineObject = 16;
    // Longest wait of a transport call for the player to take its command.
    static constexpr int kTransportWaitMs = 2000;
    // Commands beyond this many waiting are refused.
    static constexpr size_t kMaxQueued = 256;

    Sequence(ML2Seq* facade, int id, const char* name);
    ~Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    // Content. AddEvent expects the engine lock held; the others take it.
    bool AddEvent(AttributeValue* event);
    bool MergeEvents(const std::vector<AttributeValue*>& events);
    void SortEvents();
    void Clear();
    int GetEventCount();
    // Null when the index is out of range.
    AttributeValue* GetEvent(int index);
    double GetEndTime();
    void SetPath(const char* path);
    const std::string& GetPath() const { return path_; }
    const std::string& GetName() const { return name_; }
    const std::string& GetFileName() const { return fileName_; }
    int GetId() const { return id_; }
    double GetClockTime();
    bool SetClock(EventListClock* clock);
    EventListClock* GetClock() const { return clock_; }
    bool Prepare();
    // The event list itself; under the engine lock.
    const std::vector<AttributeValue*>& Events() const { return events_; }
    int ObjectCount() const { return objectCount_; }
    // Whether the sequence set the attribute of the object before the clock time of the last
    // seek (its change masks); the masks grow to take an object beyond them. Engine lock held.
    bool ChangedBefore(int object, int attribute);
    int SourceCount() const { return sourceCount_; }

    // Transport.
    bool PostCommand(int code, double time, int waitMs);
    int GetState();
    bool Play();
    bool Stop();
    bool Pause();
    bool Rewind();
    bool Deactivate();
    // Commands waiting, the one the player is working on included.
    size_t Queued();

    // Editing (engine lock taken).
    bool SelectMatching(bool select, const SeqSelectFilter& filter, bool clearFirst);
    bool SelectByTime(bool select, double low, double high, bool clearFirst);
    bool SelectByObject(bool select, int low, int high, bool clearFirst);
    bool SelectByAttribute(bool select, int low, int high, bool clearFirst);
    bool SelectAll(bool select);
    bool DeleteSelected();
    bool ShiftSelected(double seconds);
    SeqSelection* GetSelection() { return &selection_; }

    // Server preparation.
    bool LoadWavefiles(ProgressMeter* progress);
    bool ReleaseWavefiles();
    void SetServerRecording(const char* base, bool inputsAndPaths);
    // After the stop: whether the clock reached the end of the last server take and the server
    // holds every recording of it in its store; false with the reason otherwise. True when no
    // take was prepared.
    bool ServerTakeSaved(std::string* why);
    const char* GetServerRecordingBase() const { return recordingBase_.c_str(); }
    const std::set<WavefileSignalDesc>& Wavefiles() const { return wavefiles_; }

    // Files. ReadFile makes no sequence: the events of the file at path (its extension, size
    // and every line checked), false with the message to progress.
    static bool ReadFile(const char* path, std::vector<AttributeValue>& events,
                         ProgressMeter* progress);
    bool Read(const char* path, ProgressMeter* progress);
    // Copies of events in place of the sequence's, from the file at path (may be null).
    bool Adopt(const std::vector<AttributeValue>& events, const char* path);
    bool Write(const char* path);

    VkStats* GetLatencyStats() { return &latency_; }
    // The lateness of every event played since the last start of play, in seconds of the wall
    // clock from the moment play began (the statistics above count by the polled event clock).
    std::vector<double> Lateness();

private:
    struct Cmd {
        int code;
        double time;
        bool fromSlot; // a seek whose target is the seek slot's latest
    };
    // What the time code asks of the sequence, from the MIDI thread: nothing here waits.
    class ClockFace : public SeqClockTarget {
    public:
        explicit ClockFace(Sequence& s) : s_(s) {}
        double GetClockTime() override { return s_.GetClockTime(); }
        bool Pause() override;
        bool PostSeek(double t) override;
        bool Play() override;
        bool Stop() override;
        bool Rewind() override;

    private:
        bool postOnce(int code, double time);
        Sequence& s_;
    };

    void PlayerThread();
    void runCommand(const Cmd& c);
    void popCommand();
    // The state once a seek taken in state `before` is done.
    void settleAfterSeek(int before);
    bool commandQueued();
    bool postNoWait(int code, double time) { return PostCommand(code, time, 0); }
    void PlayToEnd();
    bool PlayLoop();
    bool DispatchUntil(double t);
    bool ApplyEvent(const AttributeValue& event);
    // Renders the sequence on the server into its recordings; the recorders it makes go to
    // `made`. False with a message to `progress` on failure.
    bool recordOnServer(QsaVaneUni* server, std::vector<int>& made, ProgressMeter* progress);
    // Lets go of the recorders of the last server recording, destroying those whose end time
    // the clock never reached; engine lock held.
    void destroyServerRecorders();
    // A server recording never released (the sequence goes without ReleaseWavefiles): the
    // events the server still holds for it are cleared, so that they play into nothing that
    // comes later, and its recorders destroyed. Engine lock held.
    void dropServerTake();
    // Engine lock held.
    void stopClock();
    bool OnStop();
    bool OnPause();
    bool OnSeek(double t);
    bool OnEnd();
    bool Seek(double x);
    void ResetMasks();
    void ResetSourceControls();
    bool skipLive(int attribute) const;
    static bool replacesEarlier(int attribute);
    void message(const char* caption, const char* text);
    void attachClock(EventListClock* clock);
    std::recursive_mutex* lock();

    ML2Seq* facade_;
    std::vector<AttributeValue*> events_;
    std::set<WavefileSignalDesc> wavefiles_;
    std::string path_, name_, fileName_;
    std::string recordingBase_;
    bool recordInputsAndPaths_ = false;
    std::vector<int> serverRecorders_;         // made by the last successful server preparation
    std::vector<std::string> serverTakeNames_; // the store names of its recordings
    double serverTakeEnd_ = 0;                 // the end time their stop, save and destroy wait for
    bool serverTakeDue_ = false;               // the clock played up to that end time
    int id_;
    int objectCount_ = 0;
    EventListClock* clock_ = nullptr;
    bool ownsClock_ = true;

    std::mutex queueLock_;
    std::deque<Cmd> queue_;
    int state_ = kStop;
    BiDirEvent queueEvent_{true}; // first side: idle
    SeekSlot seekSlot_;
    ClockFace face_{*this};

    int driver_ = 12;
    int listenerCount_ = 1;
    int sourceCount_ = 1;
    int wallCount_ = 0;
    int units_ = 0;

    std::vector<std::bitset<kAttributeBits>> masks_;
    int cursor_ = 0;
    VkStats latency_;
    std::vector<double> lateness_;
    std::chrono::steady_clock::time_point playStart_{};
    double playFrom_ = 0;
    std::shared_ptr<vk::WaitableTimer> timer_;
    double position_ = kRewound;
    SeqSelection selection_{this};
    std::atomic<std::thread::id> playerId_{};
    MemberThread player_; // last: the thread uses everything above
};

// Records attribute changes into a sequence while it plays (overdub): the scene's state at the
// start, reconciled with what the sequence itself sets there, then every change made through
// the facade with its clock time; merged into the sequence as one take when recording stops.
#pragma once

#include "BiDirEvent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AttributeValue;
class EventListClock;
class ML2Seq;
class Sequence;

class SeqRecorder {
public:
    using Events = std::vector<std::unique_ptr<AttributeValue>>;
    // Whether the sequence set an attribute of an object before the start time.
    using SetBefore = std::function<bool(int object, int attribute)>;

    explicit SeqRecorder(ML2Seq* facade);
    virtual ~SeqRecorder();
    SeqRecorder(const SeqRecorder&) = delete;
    SeqRecorder& operator=(const SeqRecorder&) = delete;

    // Start and Stop wait for the target's player: call them without the engine lock.
    virtual bool Start(Sequence* sequence);
    virtual bool Stop();
    // Ends recording and discards what was recorded.
    virtual bool Cancel();
    virtual bool IsRecording();
    virtual bool RecordArray(int attr, int object, const float* values, int count);
    virtual bool RecordString(int attr, int object, const char* text, int length);
    virtual bool RecordPose(int attr, int object, float x, float y, float z, float yaw, float pitch,
                            float roll);
    virtual bool RecordVector(int attr, int object, float a, float b, float c);
    virtual bool RecordFloat(int attr, int object, float value);
    virtual bool RecordInt(int attr, int object, int value);
    virtual bool RecordControl(int attr, int object);

    double StartTime() const { return startTime_; }
    double StopTime() const { return stopTime_; }

    // What a start keeps of its two snapshots, paired by position: copies of the live values,
    // each at time 0 or at the start time (or left out) by whether the replayed value is the
    // same and whether the sequence set it before. The time-0 values come first, each group in
    // snapshot order; live values past the end of the replayed ones are put at the start time.
    static Events MergeSnapshots(const Events& live, const Events& replayed, double startTime,
                                 const SetBefore& setBefore);

private:
    bool record(std::unique_ptr<AttributeValue> event);
    bool beginCapture();
    bool finish();

    ML2Seq* facade_;
    Sequence* target_ = nullptr;
    Events recording_;
    Events snapshot_;
    EventListClock* clock_ = nullptr;
    std::atomic<bool> on_{false};
    BiDirEvent capture_{false};
    double startTime_ = 0;
    double stopTime_ = 0;
};

/*
 * Collects attribute changes as events and merges them into a sequence as one take. The Record
 * methods build an event and pass it to record, which gives it a time and files it in the snapshot
 * during a capture or in the recording while recording is on. Start captures the scene before and
 * after a seek of the target, and what MergeSnapshots keeps of the two becomes the head of the
 * take. finish adds closing events, stops the target and hands the take over.
 */
#include "SeqRecorder.h"
#include "AttributeIds.h"

#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "CritSecLock.h"
#include "EventListClock.h"
#include "ML2Seq.h"
#include "Sequence.h"

#include <cstring>

namespace {
constexpr int kWaveStopped = 2;
constexpr size_t kSnapshotRoom = 525;
} // namespace

SeqRecorder::SeqRecorder(ML2Seq* facade) : facade_(facade) {}

SeqRecorder::~SeqRecorder() = default;

bool SeqRecorder::record(std::unique_ptr<AttributeValue> e) {
    // A capture is asked about first because Start takes both snapshots while on_ is still false.
    if (capture_.IsSet()) {
        e->time = startTime_;
        snapshot_.push_back(std::move(e));
        return true;
    }
    // Not recording counts as success: the event is simply dropped.
    if (!on_) return true;
    if (!clock_) return false;
    e->time = clock_->GetTime();
    recording_.push_back(std::move(e));
    return true;
}

bool SeqRecorder::RecordArray(int attr, int object, const float* values, int count) {
    auto e = std::make_unique<AttributeValue>(attr, object);
    e->SetArray(count, values);
    return record(std::move(e));
}
bool SeqRecorder::RecordString(int attr, int object, const char* text, int length) {
    auto e = std::make_unique<AttributeValue>(attr, object);
    // Reads up to the first NUL or length bytes, whichever comes first, so the text need not be
    // terminated. A negative length counts as 0.
    const std::string t =
        text ? std::string(text, strnlen(text, size_t(std::max(length, 0)))) : std::string();
    e->SetText(t.c_str());
    return record(std::move(e));
}
bool SeqRecorder::RecordPose(int attr, int object, float x, float y, float z, float yaw,
                             float pitch, float roll) {
    auto e = std::make_unique<AttributeValue>(attr, object);
    e->SetPose(x, y, z, yaw, pitch, roll);
    return record(std::move(e));
}
bool SeqRecorder::RecordVector(int attr, int object, float a, float b, float c) {
    auto e = std::make_unique<AttributeValue>(attr, object);
    e->SetVector(a, b, c);
    return record(std::move(e));
}
bool SeqRecorder::RecordFloat(int attr, int object, float value) {
    auto e = std::make_unique<AttributeValue>(attr, object);
    e->SetFloat(value);
    return record(std::move(e));
}
bool SeqRecorder::RecordInt(int attr, int object, int value) {
    auto e = std::make_unique<AttributeValue>(attr, object);
    e->intValue = value;
    return record(std::move(e));
}
bool SeqRecorder::RecordControl(int attr, int object) {
    return record(std::make_unique<AttributeValue>(attr, object));
}

bool SeqRecorder::IsRecording() {
    return on_;
}

// Files whatever reaches record during RecordSnapshot. The lock is held until the capture is over;
// it is recursive, so calls made meanwhile on this thread can take it again.
bool SeqRecorder::beginCapture() {
    CritSecLock g(facade_->GetLock());
    if (capture_.IsSet()) return false;
    snapshot_.clear();
    snapshot_.reserve(kSnapshotRoom);
    capture_.Set();
    const bool ok = facade_->RecordSnapshot();
    capture_.Reset();
    return ok;
}

SeqRecorder::Events SeqRecorder::MergeSnapshots(const Events& live, const Events& replayed,
                                                double startTime, const SetBefore& setBefore) {
    Events atZero, atStart;
    for (size_t i = 0; i < live.size(); ++i) {
        const AttributeValue& v = *live[i];
        bool zero = false, start = false;
        if (i >= replayed.size()) {
            start = true;
        } else {
            // With a start time of 5, a value that is the same in both snapshots and not set by
            // the sequence goes to time 0. If the sequence did set it, it is left out, since the
            // replay yields it anyway. A live 0.5 against a replayed 0.8 that the sequence set
            // goes to 5, where the live value takes over.
            const bool same = v.SameValue(*replayed[i]);
            const bool before = setBefore(v.object, v.attribute);
            if (same)
                zero = !before;
            else if (before || v.attribute == vkattr::ControlWavefile ||
                     v.attribute == vkattr::OrbitDirection)
                start = true;
            else
                zero = true;
        }
        if (!zero && !start) continue;
        auto e = std::make_unique<AttributeValue>(v);
        e->time = zero ? 0 : startTime;
        (zero ? atZero : atStart).push_back(std::move(e));
    }
    for (auto& e : atStart) atZero.push_back(std::move(e));
    return atZero;
}

bool SeqRecorder::Start(Sequence* sequence) {
    if (!sequence || on_) return false;
    {
        CritSecLock g(facade_->GetLock());
        clock_ = sequence->GetClock();
        startTime_ = sequence->GetClockTime();
        target_ = sequence;
        recording_.clear();
    }
    // The lock is released before this call: Pause waits for the player, and the player needs the
    // lock to pause.
    sequence->Pause();
    if (!beginCapture()) return false;
    Events live;
    {
        CritSecLock g(facade_->GetLock());
        // Moved out, because the next capture clears snapshot_.
        live.swap(snapshot_);
    }
    sequence->Pause();
    // Seeking to the present time makes the sequence apply its own events up to here. That gives
    // the second snapshot its values and fills the masks ChangedBefore reads.
    sequence->PostCommand(Sequence::kSeek, sequence->GetClockTime(), Sequence::kTransportWaitMs);
    if (!beginCapture()) return false;
    {
        CritSecLock g(facade_->GetLock());
        Events merged = MergeSnapshots(live, snapshot_, startTime_, [&](int object, int attr) {
            return target_->ChangedBefore(object, attr);
        });
        for (auto& e : merged) recording_.push_back(std::move(e));
        snapshot_.clear();
    }
    sequence->Play();
    // Until this is set, record drops changes that arrive outside a capture.
    on_ = true;
    return true;
}

// The recorded sources' wave files and orbits are read before the target stops: its stop
// resets them, and the take is to stop them where the recording stopped.
bool SeqRecorder::finish() {
    // Switched off first, so that changes caused by the stop below do not join the take.
    on_ = false;
    {
        CritSecLock g(facade_->GetLock());
        stopTime_ = clock_ ? clock_->GetTime() : 0;
        int sources = 0;
        if (!facade_->GetInt(0, vkattr::NumSources, &sources)) sources = 0;
        for (int i = 0; i < sources; ++i) {
            bool flag = false;
            if (!facade_->GetRecordFlag(unsigned(i), &flag) || !flag) continue;
            int wave = kWaveStopped;
            facade_->GetInt(i, vkattr::ControlWavefile, &wave);
            // A wave file of source 2 still running at 12.5 adds a ControlWavefile event with
            // value 2 for object 2 at 12.5.
            if (wave != kWaveStopped) {
                auto e = std::make_unique<AttributeValue>(vkattr::ControlWavefile, i, stopTime_);
                e->intValue = kWaveStopped;
                recording_.push_back(std::move(e));
            }
            int orbit = 0;
            if (!facade_->GetInt(i, vkattr::OrbitDirection, &orbit)) orbit = 0;
            if (orbit != 0) {
                auto e = std::make_unique<AttributeValue>(vkattr::OrbitDirection, i, stopTime_);
                e->intValue = 0;
                recording_.push_back(std::move(e));
            }
        }
    }
    // Called without the lock, as Stop waits for a player that takes the lock in OnStop.
    target_->Stop();
    CritSecLock g(facade_->GetLock());
    // Bare pointers are enough: MergeEvents copies each event, and recording_ owns them until it
    // is cleared below.
    std::vector<AttributeValue*> take;
    for (auto& e : recording_) take.push_back(e.get());
    const bool ok = target_->MergeEvents(take);
    recording_.clear();
    return ok;
}

bool SeqRecorder::Stop() {
    if (!on_) return true;
    const bool ok = finish();
    CritSecLock g(facade_->GetLock());
    clock_ = nullptr;
    target_ = nullptr;
    return ok;
}

// Leaves the transport alone: a target that is playing plays on.
bool SeqRecorder::Cancel() {
    on_ = false;
    CritSecLock g(facade_->GetLock());
    recording_.clear(); // nothing of a cancelled take is merged later
    clock_ = nullptr;
    target_ = nullptr;
    return true;
}

/*
 * Puts a sequence layer in front of an engine. Calls from outside pass through the setters, which
 * record a change when its source or the engine level is armed, mark it as changed and forward it.
 * Events of a playing sequence come in through the Play calls, which mark them as played and go to
 * the engine directly, except that a start goes through Control. The cache holds the sequences,
 * one of which is current and runs on the shared clock. The engine lock guards recording, marks
 * and the swap of the current sequence, while transport calls are made without taking it here.
 */
#include "ML2Seq.h"
#include "AttributeIds.h"
#include "SeqRecorder.h"

#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "CritSecLock.h"
#include "EventListClock.h"
#include "MLEngine.h"
#include "ProgressMeter.h"
#include "Sequence.h"
#include "ValueVisit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Slots 0 to 15 of the flags and masks belong to single sources, 16 to the engine level and 17 to
// all of them together.
constexpr int kEngineIndex = 16, kAllIndex = 17;
} // namespace

// The clock comes first because the sequence is handed a plain pointer to it. An entry added
// without a path serves as the first current sequence. The recorder comes last, and until it
// exists each Record call just answers false.
ML2Seq::ML2Seq(MLEngine* engine) : engine_(engine) {
    clock_ = std::make_unique<EventListClock>(engine_->GetServer(), engine_->GetLock());
    cache_ = std::make_unique<SequenceCache>(this);
    SequenceRef* first = cache_->AddSequence(nullptr, -1, nullptr);
    currentRef_ = *first;
    current_ = cache_->GetSequence(currentRef_);
    if (cur()) {
        cur()->SetClock(clock_.get());
        cur()->Prepare();
    }
    engine_->AddNotification(this);
    // An engine that already runs has its source count read now instead of at its next start.
    if (engine_->IsStarted()) EngineStarted(engine_);
    recorder_ = std::make_unique<SeqRecorder>(this);
}

// The order matters: the current sequence is deactivated while recorder, clock and cache still
// exist, then the clock is detached before the cache drops the sequences. The clock itself goes
// last, since sequences hold plain pointers to it.
ML2Seq::~ML2Seq() {
    if (cur()) cur()->Deactivate();
    recorder_.reset();
    current_ = nullptr;
    // the time code reaches no sequence once they go
    clock_->CloseMidiTimeCode();
    clock_->Attach(nullptr, 0);
    cache_->Clear();
    {
        CritSecLock g(engine_->GetLock());
        engine_->RemoveNotification(this);
        sourceCount_ = 0;
    }
    cache_.reset();
    clock_.reset();
}

void ML2Seq::SetMessageSink(MessageSink sink) {
    std::lock_guard<std::mutex> g(sinkLock_);
    sink_ = std::move(sink);
}

// The sink runs with sinkLock_ held, so SetMessageSink cannot swap it out in the middle of a call.
// The mutex is not recursive: a sink must not call ShowMessage or SetMessageSink itself.
void ML2Seq::ShowMessage(const char* caption, const char* text) {
    std::lock_guard<std::mutex> g(sinkLock_);
    if (sink_)
        sink_(caption, text);
    else
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

// ---- forwarded

bool ML2Seq::IsStationActive(int i, int s) {
    return engine_->IsStationActive(i, s);
}
bool ML2Seq::IsStarted() {
    return engine_->IsStarted();
}
float ML2Seq::ToUnits(float m) {
    return engine_->ToUnits(m);
}
float ML2Seq::FromUnits(float l) {
    return engine_->FromUnits(l);
}
bool ML2Seq::SaveData(const char* path) {
    return engine_->SaveData(path);
}
bool ML2Seq::LoadData(const char* path, ProgressMeter* sink) {
    return engine_->LoadData(path, sink);
}
bool ML2Seq::ApplyConfig(const SourceConfig& c) {
    return engine_->ApplyConfig(c);
}
bool ML2Seq::GetConfig(SourceConfig& c) {
    return engine_->GetConfig(c);
}
void ML2Seq::AddNotification(MLNotification* n) {
    engine_->AddNotification(n);
}
void ML2Seq::RemoveNotification(MLNotification* n) {
    engine_->RemoveNotification(n);
}
bool ML2Seq::AdvanceTime(double s) {
    // A step of zero succeeds without reaching the engine.
    return s == 0 ? true : engine_->AdvanceTime(s);
}
bool ML2Seq::SetMotionEnabled(bool on) {
    return engine_->SetMotionEnabled(on);
}
bool ML2Seq::GetMotionEnabled(bool* out) {
    return engine_->GetMotionEnabled(out);
}
std::recursive_mutex* ML2Seq::GetLock() {
    return engine_->GetLock();
}
QsaVaneUni* ML2Seq::GetServer() {
    return engine_->GetServer();
}
float ML2Seq::GetSampleRate() {
    return engine_->GetSampleRate();
}
bool ML2Seq::ResetSampleRate() {
    return engine_->ResetSampleRate();
}

bool ML2Seq::GetString(int o, int a, char* b, int n) {
    return engine_->GetString(o, a, b, n);
}
bool ML2Seq::GetArray(int o, int a, float* v, int* n) {
    return engine_->GetArray(o, a, v, n);
}
bool ML2Seq::GetPose(int o, int a, float* x, float* y, float* z, float* yaw, float* pitch,
                     float* roll) {
    return engine_->GetPose(o, a, x, y, z, yaw, pitch, roll);
}
bool ML2Seq::GetVector(int o, int a, float* x, float* y, float* z) {
    return engine_->GetVector(o, a, x, y, z);
}
bool ML2Seq::GetFloat(int o, int a, float* out) {
    return engine_->GetFloat(o, a, out);
}
bool ML2Seq::GetInt(int o, int a, int* out) {
    return engine_->GetInt(o, a, out);
}

// ---- setters: recorded when armed, marked, forwarded

bool ML2Seq::Control(int object, int attr) {
    {
        // The lock covers the recording only and is released before the engine gets the control.
        // Unlike the value setters, this sets no changed marks.
        CritSecLock g(GetLock());
        const int index = recordIndex(object, attr);
        if (index >= 0) RecordControl(attr, index);
    }
    return engine_->Control(object, attr);
}

bool ML2Seq::SetValue(int object, int attr, const AttributeData* v) {
    CritSecLock g(GetLock());
    return SetValueByType(object, attr, v);
}

// A change is recorded under the changed source's index when that source is armed, under the
// engine level for the other attributes when the engine level is armed. The audio updates and
// holds with which a playing sequence paces the engine are not changes of the scene: a take
// never holds them.
int ML2Seq::recordIndex(int object, int attr) const {
    if (attr == vkattr::CtrlUpdateAudio || attr == vkattr::HoldAudio || attr == vkattr::HoldEngine)
        return -1;
    // A source attribute never falls back to the engine level: with only slot 16 armed, a change
    // to source 3 gives -1. Objects outside 0 to 15 give -1 too, as they have no slot of their
    // own.
    if (AttributeObjectClass(attr) == kClassSource)
        return object >= 0 && object < kEngineIndex && recordFlags_[object] ? object : -1;
    return recordFlags_[kEngineIndex] ? kEngineIndex : -1;
}

// Body of the typed setters, which must name their parameters o and a. The record expression can
// use index, which exists only inside the if. One lock spans recording, marking and the engine
// call, so a take holds changes in the order the engine got them. The marks go to the engine slot
// whichever source changed, and they are set even when the engine then refuses the value.
#define VK_SETTER(record, forward)                                                                 \
    CritSecLock g(GetLock());                                                                      \
    if (const int index = recordIndex(o, a); index >= 0) record;                                   \
    MarkChangedA(kEngineIndex);                                                                    \
    MarkChangedB(kEngineIndex);                                                                    \
    return forward;

bool ML2Seq::SetString(int o, int a, const char* t, int n) {
    VK_SETTER(RecordString(a, index, t, n), engine_->SetString(o, a, t, n))
}
bool ML2Seq::SetArray(int o, int a, const float* v, int n) {
    VK_SETTER(RecordArray(a, index, v, n), engine_->SetArray(o, a, v, n))
}
bool ML2Seq::SetPose(int o, int a, float x, float y, float z, float yaw, float pitch, float roll) {
    VK_SETTER(RecordPose(a, index, x, y, z, yaw, pitch, roll),
              engine_->SetPose(o, a, x, y, z, yaw, pitch, roll))
}
bool ML2Seq::SetVector(int o, int a, float x, float y, float z) {
    VK_SETTER(RecordVector(a, index, x, y, z), engine_->SetVector(o, a, x, y, z))
}
bool ML2Seq::SetFloat(int o, int a, float v) {
    VK_SETTER(RecordFloat(a, index, v), engine_->SetFloat(o, a, v))
}
bool ML2Seq::SetInt(int o, int a, int v) {
    VK_SETTER(RecordInt(a, index, v), engine_->SetInt(o, a, v))
}
#undef VK_SETTER

// On entry *size is the room in bytes at out, on success it is what was filled. The attribute's
// value type picks the reader.
bool ML2Seq::GetValue(int object, int attr, AttributeData* out, unsigned* size) {
    if (!out || !size) return false;
    CritSecLock g(GetLock());
    float* f = out->floats;
    // The room is checked before anything is read, so a buffer that is too small stays untouched
    // and *size keeps its value.
    auto fill = [&](unsigned need, auto read) {
        if (*size < need || !read()) return false;
        out->word = 0;
        *size = need;
        return true;
    };
    const Overloaded visit{
        [&](TextValue) {
            // Text starts 4 bytes in and needs room for at least one character. With *size 20,
            // GetString is offered 16 bytes.
            if (*size < 5) return false;
            out->word = 0;
            if (!GetString(object, attr, out->text, int(*size - 4))) return false;
            *size = unsigned(strnlen(out->text, *size - 4));
            return true;
        },
        [&]<int N>(FloatValues<N> kind) {
            return fill(AttributeDataRoom(kind),
                        [&] { return GetFloats(kind, *this, f, object, attr); });
        },
        [&](IntValue) {
            return fill(kAttributeDataScalar, [&] { return GetInt(object, attr, &out->intValue); });
        },
        [](auto) { return false; },
    };
    // A control has no value to read, so it ends in the catch-all visitor and gives false.
    return VisitValueType(AttributeValueType(attr), visit);
}

// Counts as a change for both masks but is not recorded, since it carries no new value.
bool ML2Seq::Refresh(int object, int attr) {
    CritSecLock g(GetLock());
    MarkChangedA(kEngineIndex);
    MarkChangedB(kEngineIndex);
    return engine_->Refresh(object, attr);
}

// ---- recording

bool ML2Seq::RecordArray(int a, int o, const float* v, int n) {
    // The Record and Play calls take the attribute first and the object second, the reverse of the
    // setters and the engine. Both are ints, so the compiler does not notice a swap. For
    // recording, the second number is the slot from recordIndex, 16 for the engine level, and not
    // always an engine object.
    return recorder_ && recorder_->RecordArray(a, o, v, n);
}
bool ML2Seq::RecordString(int a, int o, const char* t, int n) {
    return recorder_ && recorder_->RecordString(a, o, t, n);
}
bool ML2Seq::RecordPose(int a, int o, float x, float y, float z, float yaw, float pitch,
                        float roll) {
    return recorder_ && recorder_->RecordPose(a, o, x, y, z, yaw, pitch, roll);
}
bool ML2Seq::RecordVector(int a, int o, float x, float y, float z) {
    return recorder_ && recorder_->RecordVector(a, o, x, y, z);
}
bool ML2Seq::RecordFloat(int a, int o, float v) {
    return recorder_ && recorder_->RecordFloat(a, o, v);
}
bool ML2Seq::RecordInt(int a, int o, int v) {
    return recorder_ && recorder_->RecordInt(a, o, v);
}
bool ML2Seq::RecordControl(int a, int o) {
    return recorder_ && recorder_->RecordControl(a, o);
}
bool ML2Seq::RecordValue(int attr, int object, const AttributeData* v) {
    if (!v) return false;
    const float* f = v->floats;
    const Overloaded visit{
        [&](TextValue) {
            // The length is bounded by the text room, so text that fills it without a terminator
            // is not read past its end.
            return RecordString(attr, object, v->text,
                                int(strnlen(v->text, AttributeData::kTextRoom)));
        },
        [&](FloatValues<3>) { return RecordVector(attr, object, f[0], f[1], f[2]); },
        [&](FloatValues<6>) {
            return RecordPose(attr, object, f[0], f[1], f[2], f[3], f[4], f[5]);
        },
        [&](FloatValues<1>) { return RecordFloat(attr, object, f[0]); },
        [&](IntValue) { return RecordInt(attr, object, v->intValue); },
        [&](ControlValue) { return RecordControl(attr, object); },
        [](auto) { return false; },
    };
    return VisitValueType(AttributeValueType(attr), visit);
}
// Writes the present scene into the take as ordinary events, so that a replay starts from the same
// state. The lock is held throughout, which keeps changes made through the setters from falling in
// between.
bool ML2Seq::RecordSnapshot() {
    CritSecLock g(GetLock());
    if (!engine_->IsStarted()) return false;
    // Arms the engine level and leaves it armed after the snapshot.
    SetRecordFlag(kEngineIndex, true);
    // Reads from object but records under index: the two differ for the engine level, which is
    // read from object 0 and recorded as 16. An attribute that cannot be read is left out and the
    // rest still go in.
    auto take = [&](int object, int index, const std::vector<int>& attrs) {
        for (int attr : attrs) {
            AttributeData value{};
            unsigned size = sizeof value;
            if (GetValue(object, attr, &value, &size)) RecordValue(attr, index, &value);
        }
    };
    if (recordFlags_[kEngineIndex]) {
        take(0, kEngineIndex,
             {vkattr::Driver, vkattr::NumListeners, vkattr::Units, vkattr::NumSources});
        // The start follows the engine settings, so a replay in this order sets the source count
        // before it starts the engine.
        RecordControl(vkattr::CtrlStart, kEngineIndex);
    }
    // The names are looked up once, on the first snapshot, and the ids are kept for later ones.
    static const std::vector<int> kMotion = {
        AttributeIdFromName("OrientationDeg"), AttributeIdFromName("OrbitDirection"),
        AttributeIdFromName("OrbitSpeed"),     AttributeIdFromName("OrbitOrigin"),
        AttributeIdFromName("OrbitTiltDeg"),   AttributeIdFromName("OrbitTwistDeg"),
        AttributeIdFromName("OrbitSkew"),      AttributeIdFromName("SrcLocation"),
        AttributeIdFromName("SrcAmplitude"),   AttributeIdFromName("Mute")};
    static const std::vector<int> kSettings = [] {
        std::vector<int> ids;
        for (const char* n : {"SourceName",
                              "WiggleFrequency",
                              "WiggleFactor",
                              "Wiggle",
                              "Spatialize",
                              "WavefileName",
                              "InputChannel",
                              "SrcTrackerSensor",
                              "TimeDelay",
                              "FilteringPriority",
                              "SrcDopplerFactor",
                              "RadiationProfilePts",
                              "SrcSpreadingRollOff",
                              "ZerodBDist",
                              "PanGainLeft",
                              "PanGainRight",
                              "RadiationProfile",
                              "GroupName",
                              "SrcGroundReflectionGain",
                              "InterpolatorSelection",
                              "HeadLink",
                              "AbsorptionFactor",
                              "SourceAFMName"})
            ids.push_back(AttributeIdFromName(n));
        return ids;
    }();
    // Only the first 16 sources have a record flag: of 20 running sources, 0 to 15 are considered.
    const int sources = std::min<int>(sourceCount_, kEngineIndex);
    // Two passes, so the motion of every armed source is recorded before the settings of the first
    // one.
    for (int i = 0; i < sources; ++i)
        if (recordFlags_[i]) take(i, i, kMotion);
    for (int i = 0; i < sources; ++i)
        if (recordFlags_[i]) take(i, i, kSettings);
    return true;
}
bool ML2Seq::SetRecording(bool on) {
    Sequence* s = cur();
    if (!s || !recorder_) return false;
    return on ? recorder_->Start(s) : recorder_->Stop();
}
bool ML2Seq::IsRecording() {
    return recorder_ && recorder_->IsRecording();
}

// ---- played events

bool ML2Seq::PlaySet(int attr, int object, const std::function<bool()>& set) {
    // Shared front of the typed Play calls: it checks and marks by the attribute's class, then
    // runs the engine call under the same lock. Only mask A learns of played events here, and
    // nothing is recorded, so playing a sequence does not feed its own events back into a take.
    CritSecLock g(GetLock());
    switch (AttributeObjectClass(attr)) {
    case kClassEngine:
        MarkPlayedA(kEngineIndex);
        break;
    case kClassSource:
        // The count is 0 while the engine is stopped, so events for sources are refused then.
        if (object < 0 || object >= sourceCount_) return false;
        MarkPlayedA(unsigned(object));
        break;
    default:
        break;
    }
    return set();
}

bool ML2Seq::PlayArray(int a, int o, const float* v, int n) {
    return PlaySet(a, o, [&] { return engine_->SetArray(o, a, v, n); });
}
bool ML2Seq::PlayString(int a, int o, const char* t, int n) {
    return PlaySet(a, o, [&] { return engine_->SetString(o, a, t, n); });
}
bool ML2Seq::PlayPose(int a, int o, float x, float y, float z, float yaw, float pitch, float roll) {
    return PlaySet(a, o, [&] { return engine_->SetPose(o, a, x, y, z, yaw, pitch, roll); });
}
bool ML2Seq::PlayVector(int a, int o, float x, float y, float z) {
    return PlaySet(a, o, [&] { return engine_->SetVector(o, a, x, y, z); });
}
bool ML2Seq::PlayFloat(int a, int o, float v) {
    return PlaySet(a, o, [&] { return engine_->SetFloat(o, a, v); });
}
bool ML2Seq::PlayInt(int a, int o, int v) {
    return PlaySet(a, o, [&] {
        if (a == vkattr::NumSources) {
            // A sequence can raise the number of sources but not lower it. With 8 present, a
            // request for 4 succeeds and changes nothing, while one for 12 stops the engine first
            // and then sets 12. A count that cannot be read is taken as 0.
            int have = 0;
            if (!engine_->GetInt(o, vkattr::NumSources, &have)) have = 0;
            if (have >= v) return true;
            engine_->Control(o, vkattr::CtrlStop);
        } else if ((a == vkattr::TrackerSensor || a == vkattr::SrcTrackerSensor) && v >= 0) {
            // The offset shifts sensor numbers at playback only: recorded sensor 2 with offset 4
            // becomes 6. Negative numbers pass unchanged.
            v += trackerOffset_.load();
        }
        return engine_->SetInt(o, a, v);
    });
}

bool ML2Seq::PlayControl(int a, int o) {
    const int cls = AttributeObjectClass(a);
    if (a == vkattr::CtrlStart) {
        // Going through Control keeps the start outside this method's lock and lets an armed take
        // record it. The lock is taken only afterwards, to ask for the reason of a failure.
        if (Control(o, vkattr::CtrlStart)) return true;
        CritSecLock g(GetLock());
        // Preset to a negative value, so that a status that cannot be read is reported as a
        // failure too. With a status of 0 or more no message appears, but the result is still
        // false.
        int status = -90;
        engine_->GetInt(o, vkattr::Status, &status);
        if (status < 0) {
            char text[1024] = "FAILED";
            if (!GetStatusText(status, text, int(sizeof text)))
                std::snprintf(text, sizeof text, "FAILED");
            // The sink is called with the engine lock held, so it must not wait for a thread that
            // needs the engine.
            ShowMessage("Sequence Engine", text);
        }
        return false;
    }
    CritSecLock g(GetLock());
    if (cls == kClassSource && o >= 0 && o < kFlags) MarkPlayedA(unsigned(o));
    return engine_->Control(o, a);
}

// ---- flags and masks

bool ML2Seq::SetRecordFlag(unsigned index, bool on) {
    if (index > kAllIndex) return false;
    // Setting all includes slot 17 itself. Changing a single slot later leaves 17 as it was, so
    // reading 17 gives the last setting for all and not whether each slot is armed now.
    if (index == kAllIndex)
        for (auto& f : recordFlags_) f = on;
    else
        recordFlags_[index] = on;
    return true;
}

bool ML2Seq::GetRecordFlag(unsigned index, bool* out) {
    if (out) *out = false;
    if (index > kAllIndex || !out) return false;
    *out = recordFlags_[index];
    return true;
}

// Reading and clearing are one step, so a mark set meanwhile is either returned now or kept for
// the next call. The result is 0, 1 for changed, 2 for played or 3 for both. Masks A and B are
// cleared separately, so two readers can follow changes without taking each other's marks.
int ML2Seq::TakeChangeMaskA(unsigned index) {
    return index > kAllIndex ? 0 : maskA_[index].exchange(0);
}
int ML2Seq::TakeChangeMaskB(unsigned index) {
    return index > kAllIndex ? 0 : maskB_[index].exchange(0);
}
void ML2Seq::MarkPlayedA(unsigned i) {
    // The index is unsigned, so a negative number arrives as a huge one and is dropped here. Slot
    // 17 gathers the marks of all slots, and taking a single slot does not clear it there.
    if (i > kAllIndex) return;
    maskA_[i] |= 2;
    maskA_[kAllIndex] |= 2;
}
void ML2Seq::MarkPlayedB(unsigned i) {
    if (i > kAllIndex) return;
    maskB_[i] |= 2;
    maskB_[kAllIndex] |= 2;
}
void ML2Seq::MarkChangedA(unsigned i) {
    if (i > kAllIndex) return;
    maskA_[i] |= 1;
    maskA_[kAllIndex] |= 1;
}
void ML2Seq::MarkChangedB(unsigned i) {
    if (i > kAllIndex) return;
    maskB_[i] |= 1;
    maskB_[kAllIndex] |= 1;
}

// ---- transport of the current sequence (never waited for under the engine lock)

bool ML2Seq::Play() {
    return cur() && cur()->Play();
}
bool ML2Seq::Pause() {
    return cur() && cur()->Pause();
}
bool ML2Seq::Stop() {
    return cur() && cur()->Stop();
}
bool ML2Seq::Rewind() {
    return cur() && cur()->Rewind();
}
void ML2Seq::ClearSequence() {
    if (cur()) cur()->Clear();
}
bool ML2Seq::IsPlaying() {
    return cur() && cur()->GetState() == Sequence::kPlay;
}
bool ML2Seq::IsPaused() {
    return cur() && cur()->GetState() == Sequence::kPause;
}
int ML2Seq::GetPlayState() {
    // 5 is the answer when there is no current sequence.
    return cur() ? cur()->GetState() : 5;
}
int ML2Seq::GetEventCount() {
    return cur() ? cur()->GetEventCount() : 0;
}
AttributeValue* ML2Seq::GetEvent(int i) {
    return cur() ? cur()->GetEvent(i) : nullptr;
}
VkStats* ML2Seq::GetLatencyStats() {
    return cur() ? cur()->GetLatencyStats() : nullptr;
}
bool ML2Seq::CopyLatencyStats(VkStats* out) {
    if (!cur() || !out) return false;
    // The caller gets its own copy, made under the lock, where GetLatencyStats hands out the
    // sequence's own object.
    CritSecLock g(GetLock());
    *out = *cur()->GetLatencyStats();
    return true;
}
double ML2Seq::GetClockTime() {
    CritSecLock g(GetLock());
    // Uses the time last known, so asking for it causes no call to the server.
    return clock_->LastTime();
}
double ML2Seq::GetEndTime() {
    return cur() ? cur()->GetEndTime() : 0.0;
}
bool ML2Seq::Seek(double s) {
    return cur() && cur()->PostCommand(Sequence::kSeek, s, -1);
}

bool ML2Seq::SaveSequence(const char* path) {
    // The sequence takes on the new path only after a successful write; a failed save leaves its
    // old path.
    if (!cur() || !path || !cur()->Write(path)) return false;
    cur()->SetPath(path);
    return true;
}

bool ML2Seq::SetServerRecording(const char* base, bool inputsAndPaths) {
    if (!cur()) return false;
    cur()->SetServerRecording(base, inputsAndPaths);
    return true;
}
const char* ML2Seq::GetServerRecordingBase() {
    return cur() ? cur()->GetServerRecordingBase() : nullptr;
}

bool ML2Seq::SetPlayMode(int mode) {
    CritSecLock g(GetLock());
    playMode_ = mode;
    return true;
}
int ML2Seq::GetPlayMode() {
    CritSecLock g(GetLock());
    return playMode_;
}

bool ML2Seq::OpenMidiTimeCode(int device) {
    // A negative device number closes the time code input.
    return device >= 0 ? clock_->OpenMidiTimeCode(device) : clock_->CloseMidiTimeCode();
}

// ---- the cache and the current sequence

const std::list<SequenceRef>& ML2Seq::GetPlaylist() {
    return cache_->GetList();
}
SequenceRef* ML2Seq::AddSequence(const char* path, int next) {
    return cache_->AddSequence(path, next, nullptr);
}
SequenceRef* ML2Seq::GetCurrentRef() {
    return &currentRef_;
}
int ML2Seq::GetNextIndex(const SequenceRef& r) {
    return cache_->GetNextIndex(r);
}
int ML2Seq::GetPlaylistIndex(const SequenceRef& r) {
    return cache_->IndexOf(r);
}
SequenceRef* ML2Seq::GetPlaylistRef(int n) {
    const auto& list = cache_->GetList();
    // An index out of range yields the cache's invalid entry rather than null, so callers can
    // dereference the result without a check.
    if (n < 0 || n >= int(list.size())) return cache_->Invalid();
    auto it = list.begin();
    std::advance(it, n);
    return const_cast<SequenceRef*>(&*it);
}
SequenceRef* ML2Seq::GetCurrentSequence() {
    return &currentRef_;
}
Sequence* ML2Seq::CurrentSequence() {
    return current_;
}
bool ML2Seq::GetPreload() {
    return cache_->GetPreload();
}
void ML2Seq::SetPreload(bool on) {
    cache_->SetPreload(on);
}
bool ML2Seq::SavePlaylist(const char* path) {
    return cache_->SavePlaylist(path);
}

// Makes ref current: the old sequence is deactivated, the new one prepared, given the shared
// clock, swapped in and rewound. If the old one will not deactivate, nothing changes. Selecting
// the sequence that is already current succeeds at once and does not rewind it.
bool ML2Seq::SelectSequence(const SequenceRef& ref) {
    if (ref.id < 0) return false;
    if (ref.id == currentRef_.id && current_) return true;
    if (cur() && !cur()->Deactivate()) return false;
    Sequence* next = cache_->GetSequence(ref);
    if (!next || !next->Prepare()) {
        // currentRef_ still names the old sequence, so it is looked up again and stays current,
        // though it has been deactivated by now.
        current_ = cache_->GetSequence(currentRef_);
        return false;
    }
    next->SetClock(clock_.get());
    {
        // Pointer and reference change under one lock, so a thread holding it never sees one
        // without the other.
        CritSecLock g(GetLock());
        current_ = next;
        currentRef_ = ref;
    }
    next->Rewind();
    return true;
}

bool ML2Seq::SelectSequenceByName(const char* name) {
    if (!name) return false;
    // The first entry whose name or path matches is taken, so with duplicate names the earlier one
    // in the list wins.
    for (const SequenceRef& r : cache_->GetList()) {
        Sequence* s = cache_->GetSequence(r);
        if (s && (s->GetName() == name || s->GetPath() == name)) return SelectSequence(r);
    }
    return false;
}

bool ML2Seq::OpenSequence(const char* path) {
    SequenceRef* r = cache_->AddSequence(path, -1, nullptr);
    // A reference with a negative id is refused there, so it needs no check here.
    return SelectSequence(*r);
}

bool ML2Seq::CloseSequence() {
    if (currentRef_.id < 0) return false;
    if (cache_->Count() <= 1) return CloseAll();
    if (cur()) cur()->Deactivate();
    // Copied because currentRef_ is reset before the removal. With that reset, the final
    // SelectSequence finds nothing to deactivate and moves to the first entry left.
    const SequenceRef gone = currentRef_;
    {
        CritSecLock g(GetLock());
        current_ = nullptr;
        currentRef_ = SequenceRef{};
    }
    cache_->Remove(gone);
    return SelectSequence(*cache_->FirstRef());
}

// Empties the cache but leaves one new sequence without a path as the current one, so the list
// does not stay empty. current_ is cleared first, so that it does not point at a sequence being
// deleted.
bool ML2Seq::CloseAll() {
    if (cur() && engine_->IsStarted()) cur()->Deactivate();
    current_ = nullptr;
    // no sequence stays attached to the shared clock while the cache deletes them
    clock_->Attach(nullptr, 0);
    cache_->Clear();
    SequenceRef* r = cache_->AddSequence(nullptr, -1, nullptr);
    {
        CritSecLock g(GetLock());
        currentRef_ = *r;
        current_ = cache_->GetSequence(currentRef_);
    }
    // These go to the engine directly, so they are neither recorded nor marked as changes. The
    // engine is stopped before its source count is set, as in PlayInt.
    engine_->Control(0, vkattr::CtrlStop);
    CritSecLock g(GetLock());
    engine_->SetInt(0, vkattr::NumSources, 1);
    return true;
}

bool ML2Seq::LoadSequence(const char* path, int next, ProgressMeter* progress) {
    if (progress && path) progress->SetTitle(path);
    SequenceRef* r = cache_->AddSequence(path, next, progress);
    if (r->id < 0) return false;
    // Both are copies, because the selection below overwrites currentRef_. The method returns true
    // once the file is in the cache, even if it could not be made current.
    const SequenceRef previous = currentRef_, loaded = *r;
    // the placeholder goes only once the loaded sequence has taken its place
    if (SelectSequence(loaded) && !(previous == loaded) && previous.IsEmpty() && previous.cache)
        cache_->Remove(previous);
    return true;
}

bool ML2Seq::LoadPlaylist(const char* path, ProgressMeter* progress) {
    if (!cache_->LoadPlaylist(path, progress)) return false;
    // An empty current sequence is replaced by the loaded ones. With the list empty, A, B, the
    // selection first moves to B so that the empty one can be removed, and then FirstRef is A.
    // Selecting the first entry straight away would have picked the empty one again.
    if (cur() && cur()->GetEventCount() == 0 && cache_->Count() > 1) {
        const SequenceRef previous = currentRef_;
        if (!SelectSequence(*cache_->LastRef())) return false;
        if (!(previous == currentRef_)) cache_->Remove(previous);
    } else if (!SelectSequence(*cache_->LastRef())) {
        return false;
    }
    return SelectSequence(*cache_->FirstRef());
}

// ---- editing

bool ML2Seq::SelectAll(bool s) {
    return cur() && cur()->SelectAll(s);
}
bool ML2Seq::SelectByTime(bool s, double lo, double hi, bool c) {
    return cur() && cur()->SelectByTime(s, lo, hi, c);
}
bool ML2Seq::SelectByObject(bool s, int lo, int hi, bool c) {
    return cur() && cur()->SelectByObject(s, lo, hi, c);
}
bool ML2Seq::SelectByAttribute(bool s, int lo, int hi, bool c) {
    return cur() && cur()->SelectByAttribute(s, lo, hi, c);
}
bool ML2Seq::DeleteSelected() {
    return cur() && cur()->DeleteSelected();
}
bool ML2Seq::ShiftSelected(double s) {
    return cur() && cur()->ShiftSelected(s);
}
SeqSelection* ML2Seq::GetSelection() {
    return cur() ? cur()->GetSelection() : nullptr;
}
void ML2Seq::SetTrackerOffset(int o) {
    // PlayInt reads the offset anew for each event, so a change applies from the next played
    // sensor number on, and what was recorded stays as it is.
    trackerOffset_ = o;
}
int ML2Seq::GetTrackerOffset() {
    return trackerOffset_;
}

// ---- notifications

void ML2Seq::EngineStarted(MixLaner*) {
    CritSecLock g(GetLock());
    int n = 0;
    // A count that cannot be read becomes 0, with which PlaySet refuses source events and a
    // snapshot takes no sources.
    if (!engine_->GetInt(0, vkattr::NumSources, &n)) n = 0;
    sourceCount_ = n;
}

void ML2Seq::EngineStopped(MixLaner*) {
    CritSecLock g(GetLock());
    // Source events are refused from here until the next start sets the count again.
    sourceCount_ = 0;
}

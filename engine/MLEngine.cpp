/*
 * Runs the engine from start to stop and routes attribute calls to the objects of the scene. Init
 * checks the request, opens the server once per listener, builds sources and listeners and starts
 * the timer thread; Stop undoes this in an order that keeps the thread away from dying objects. In
 * between, the thread calls Tick, which moves listeners and sources and lets CommitAudio send what
 * is pending. Calls with an object and an attribute find their target through FindObject. lock_ is
 * recursive, because Init calls Stop and the thread calls Tick while already holding it.
 */
#include "MLEngine.h"

#include "ASyncTrakSlave.h"
#include "AttributeDictionary.h"
#include "CritSecLock.h"
#include "MLLEngine.h"
#include "MLWallEngines.h"
#include "TSSEngine.h"
#include "TrackingProbe.h"

#include "platform/RealtimeScheduling.h"
#include "platform/WaitableTimer.h"

#include <QsaMessageGather.h>
#include <QsaVaneUni.h>
#include <ZSDBList.h>

#include <algorithm>

MLEngine::MLEngine(QsaVaneUni* server, const vk::MonotonicClock& clock)
    : server_(server), clock_(clock), waveCache_(std::make_unique<MLWaveCache>(server)),
      holdTimer_(clock) {}

// Stop runs even if the engine was never started, so registered notifications still get
// EngineStopped and the server gets a close. Both must therefore outlive the engine, or a
// notification must be removed before.
MLEngine::~MLEngine() {
    Stop();
    timer_.Stop(true);
    CritSecLock guard(&lock_);
    notifications_.clear();
    waveCache_.reset();
}

bool MLEngine::IsStationActive(int instrument, int station) {
    if (instrument < 0 || instrument >= kDevices) return false;
    // Answers from the mask RefreshStationMasks last stored. Stations wrap at 32, so 33 reads bit
    // 1.
    return (stationMasks_[instrument] >> (unsigned(station) % 32)) & 1u;
}

namespace {
// Metres per unit of the engine's units codes (0 inches to 4 metres); 0 for others.
double metresPerUnit(int units) {
    static const double kMetres[] = {0.0254, 0.3048, 0.001, 0.01, 1.0};
    return units >= 0 && units < 5 ? kMetres[units] : 0.0;
}
} // namespace

// With units code 0, 0.254 m gives 10. An unknown code has 0 metres per unit, and the test keeps
// that from becoming a division by zero.
float MLEngine::ToUnits(float metres) {
    double m = metresPerUnit(currentUnits_);
    return m > 0 ? float(double(metres) / m) : 0.0f;
}

float MLEngine::FromUnits(float length) {
    return float(double(length) * metresPerUnit(currentUnits_));
}

// Engine units per tracker unit: tracker code 1 (0.01 m) with engine code 0 (0.0254 m) gives about
// 0.394.
float MLEngine::TrackerUnitScale(unsigned trackerUnits) {
    const float metres = trackerUnits == 0 ? 0.0254f : trackerUnits == 1 ? 0.01f : 1.0f;
    // Tested here because ToUnits gives 0 for an unknown code, and a scale of 0 would collapse
    // every tracked position to one point.
    if (currentUnits_ < 0 || currentUnits_ > 4) return 1.0f;
    return ToUnits(metres);
}

// The pointer is not owned and duplicates are not filtered: one added twice is called twice, and
// RemoveNotification takes out one entry at a time.
void MLEngine::AddNotification(MLNotification* n) {
    notifications_.push_back(n);
}

void MLEngine::RemoveNotification(MLNotification* n) {
    auto it = std::find(notifications_.begin(), notifications_.end(), n);
    if (it != notifications_.end()) notifications_.erase(it);
}

void MLEngine::Notify(bool started) {
    // a copy: a notification may remove itself
    std::deque<MLNotification*> copy = notifications_;
    // An entry removed during the round is still called if its turn has not come, so a
    // notification must stay alive until the round ends.
    for (MLNotification* n : copy) {
        if (!n) continue;
        if (started)
            n->EngineStarted(this);
        else
            n->EngineStopped(this);
    }
}

// A step of 0 succeeds even with motion disabled. Only the sources move, and nothing is committed
// here.
bool MLEngine::AdvanceTime(double seconds) {
    if (seconds == 0) return true;
    if (!motionEnabled_) return false;
    for (auto& s : sources_) s->AdvanceTime(seconds);
    return true;
}

bool MLEngine::SetMotionEnabled(bool enabled) {
    motionEnabled_ = enabled;
    return true;
}

bool MLEngine::GetMotionEnabled(bool* out) {
    if (out) *out = motionEnabled_;
    return true;
}

// The server is asked once and the answer kept. sampleRateAsked_ also remembers an ask that
// brought nothing, so the rate then stays 0 without further queries until ResetSampleRate.
float MLEngine::GetSampleRate() {
    if (sampleRate_ == 0 && !sampleRateAsked_ && server_) {
        sampleRateAsked_ = true;
        if (CHLList* list = server_->GetCHLList()) {
            if (list->Count() > 0) sampleRate_ = float(list->SampleRate(0));
            server_->ReleaseCHLList(list);
        }
    }
    return sampleRate_;
}

// Returns whether a rate was known before the reset.
bool MLEngine::ResetSampleRate() {
    bool had = sampleRate_ != 0;
    sampleRate_ = 0;
    sampleRateAsked_ = false;
    return had;
}

bool MLEngine::SetTrackingTarget(MixLaner* target) {
    trackingTarget_ = target;
    return true;
}

MixLaner* MLEngine::GetTrackingTarget() {
    return trackingTarget_;
}

// The engine keeps ownership of the result. The pointer dies when a start, a stop or a change of
// walls or paths removes the object, so look it up again rather than store it.
AttributeInterface* MLEngine::FindObject(int object, int attr) {
    if (AttributeValueType(attr) == kValueNone) return nullptr; // invalid ids and base rows
    switch (AttributeObjectClass(attr)) {
    case kClassEngine:
        return this;
    case kClassListener:
        // 16 is one past the highest index kMaxListeners allows, so it can stand for the sole
        // listener without hiding a real one.
        if (object == 16 && listeners_.size() == 1) object = 0;
        if (object < 0 || object >= int(listeners_.size())) return nullptr;
        return listeners_[size_t(object)].get();
    case kClassSource:
        if (object < 0 || object >= int(sources_.size())) return nullptr;
        return sources_[size_t(object)].get();
    default:
        return FindWallOrPath(object, attr);
    }
}

// The MixLaner slots address an object and call its operation of the same name.
bool MLEngine::Control(int object, int attr) {
    AttributeInterface* o = FindObject(object, attr);
    // An address that finds no object gives false; the calls below keep to the same rule.
    return o && o->Control(attr);
}
bool MLEngine::SetString(int object, int attr, const char* text, int length) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->SetString(attr, text, length);
}
bool MLEngine::SetArray(int object, int attr, const float* values, int count) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->SetArray(attr, values, count);
}
bool MLEngine::SetPose(int object, int attr, float x, float y, float z, float yaw, float pitch,
                       float roll) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->SetPose(attr, x, y, z, yaw, pitch, roll);
}
bool MLEngine::SetVector(int object, int attr, float a, float b, float c) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->SetVector(attr, a, b, c);
}
bool MLEngine::SetFloat(int object, int attr, float value) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->SetFloat(attr, value);
}
bool MLEngine::SetInt(int object, int attr, int value) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->SetInt(attr, value);
}
bool MLEngine::GetString(int object, int attr, char* buffer, int size) {
    AttributeInterface* o = FindObject(object, attr);
    return o && size >= 1 && o->GetString(attr, buffer, size);
}
bool MLEngine::GetArray(int object, int attr, float* values, int* count) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->GetArray(attr, values, count);
}
bool MLEngine::GetPose(int object, int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                       float* roll) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->GetPose(attr, x, y, z, yaw, pitch, roll);
}
bool MLEngine::GetVector(int object, int attr, float* a, float* b, float* c) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->GetVector(attr, a, b, c);
}
bool MLEngine::GetFloat(int object, int attr, float* out) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->GetFloat(attr, out);
}
bool MLEngine::GetInt(int object, int attr, int* out) {
    AttributeInterface* o = FindObject(object, attr);
    return o && o->GetInt(attr, out);
}
bool MLEngine::SetValue(int object, int attr, const AttributeData* value) {
    return SetValueByType(object, attr, value);
}
bool MLEngine::GetValue(int object, int attr, AttributeData* out, unsigned* size) {
    return GetValueByType(object, attr, out, size);
}
bool MLEngine::Refresh(int object, int attr) {
    return RefreshByType(object, attr);
}

// Closes listeners 0 to opened - 1 on the requested driver, since currentDriver_ may still name an
// earlier one. The result is false in every case, so that Init can return it directly.
bool MLEngine::CloseOpened(int opened) {
    for (int i = 0; i < opened; ++i) server_->close(requestedDriver_, i);
    return false;
}

bool MLEngine::Init() {
    CritSecLock guard(&lock_);
    if (started_) {
        // A running engine that already matches the request is left alone, with its attributes;
        // otherwise it is taken down first and built anew.
        if (requestedDriver_ == currentDriver_ && requestedUnits_ == currentUnits_ &&
            requestedListeners_ == NumListeners() && requestedSources_ == NumSources())
            return true;
        Stop();
    }
    // The status is set before each check, so a plain return false leaves the reason behind for
    // StartFailureText.
    status_ = -91;
    if (requestedListeners_ <= 0) return false;
    status_ = -92;
    if (requestedListeners_ > kMaxListeners || requestedSources_ < 0 ||
        requestedSources_ > kMaxSources)
        return false;
    // The low four bits of the head map go to bits 7 to 10, above the units: head map 2 with units
    // 4 gives 256 + 4 = 260.
    const int flags = ((requestedHeadMap_ & 15) << 7) | requestedUnits_;
    for (int i = 0; i < requestedListeners_; ++i) {
        status_ = server_->init(requestedDriver_, i, requestedSources_, flags);
        // The server answers with the number of sources granted. If 8 are asked for and listener 1
        // gets 4, the start fails and listeners 0 and 1 are closed.
        if (status_ != requestedSources_) {
            // close what this start opened, the listener granted too few sources included
            return CloseOpened(status_ > 0 ? i + 1 : i);
        }
    }
    currentDriver_ = requestedDriver_;
    currentUnits_ = requestedUnits_;
    try {
        sources_.clear();
        for (int i = 0; i < requestedSources_; ++i)
            sources_.push_back(std::make_unique<TSSEngine>(i, this));
    } catch (...) {
        // An exception while building becomes a status, -93 for sources and -94 for listeners, and
        // the server is closed again for every listener opened above.
        status_ = -93;
        return CloseOpened(requestedListeners_);
    }
    try {
        listeners_.clear();
        for (int i = 0; i < requestedListeners_; ++i)
            listeners_.push_back(std::make_unique<MLLEngine>(i, this));
    } catch (...) {
        status_ = -94;
        return CloseOpened(requestedListeners_);
    }
    // The order matters from here on. Tick and CommitAudio refuse to work before started_ is set,
    // paths are counted from the finished lists, and notifications see a complete scene before the
    // first tick.
    started_ = true;
    ResetToDefaults();
    RebuildPaths();
    Notify(true);
    ResetSampleRate(); // asked of the server once per start
    // Must come after ResetSampleRate, so that it works with a fresh rate, and before the thread
    // starts, which reads the period only once.
    DerivePeriod();
    timer_.Start(this, &MLEngine::TimerThread);
    // The index may come from an earlier start with more sources.
    if (currentSoundSource_ >= NumSources()) currentSoundSource_ = 0;
    return status_ >= 1;
}

// A positive period is only capped. Zero or less is a negated count of server blocks: -1 with 512
// frames at 44100 Hz gives 512000 / 44100 = 11 ms, and -2 gives 23 ms. Zero blocks, or a server
// that does not tell its frames or rate, lead to kDefaultPeriodMs.
void MLEngine::DerivePeriod() {
    int period = timerPeriod_.load();
    if (period > 0) {
        timerPeriod_ = std::min(period, kMaxPeriodMs);
        return;
    }
    const int64_t blocks = -int64_t(period); // -1 at first: one server block per tick
    int64_t derived = kDefaultPeriodMs;
    int frames = 0;
    const int64_t rate = int64_t(GetSampleRate());
    if (server_->query_head(0, 17, 1, &frames) >= 1 && frames > 0 && rate != 0) {
        derived = blocks * int64_t(frames) * 1000 / rate;
        if (derived <= 0) derived = kDefaultPeriodMs;
    }
    // The result replaces the negative count, so a later start finds a positive period and does
    // not derive it again unless it is set anew.
    timerPeriod_ = int(std::clamp<int64_t>(derived, 1, kMaxPeriodMs));
}

bool MLEngine::Stop() {
    CritSecLock guard(&lock_);
    // The timer thread never blocks on the lock while a stop is asked for (it tries, then
    // waits on its stop event), so it ends even when this thread holds the lock deeply.
    timer_.Stop(true);
    // Sent while listeners and sources still exist, so a notification can still reach them.
    Notify(false);
    // Listeners and sources go before the walls and paths, because RebuildPaths multiplies their
    // counts and has to arrive at 0.
    listeners_.clear();
    sources_.clear();
    ClearWallsAndPaths();
    server_->close(currentDriver_, -1);
    currentUnits_ = 0;
    started_ = false;
    return true;
}

void MLEngine::TimerThread() {
    // The tick carries head turns to the server: SCHED_FIFO below the tracking server's sampling
    // thread and the audio server's; where refused, one line and on at normal priority.
    vk::RequestRealtime(kTimerPriority, "engine timer thread");
    std::shared_ptr<vk::WaitableTimer> timer = vk::WaitableTimer::Create(false);
    // The period is read here once; a change made later has no effect on this thread. Without a
    // timer the thread ends and no ticks run.
    if (!timer || !timer->Set(0, timerPeriod_.load())) return;
    VkPerfTest local(clock_);
    local.Start();
    constexpr int kSliceMs = 10; // a stop is seen within one slice
    while (!timer_.StopRequested()) {
        bool fired = false;
        // fired is not looked at after the loop: after about 1000 ms without the timer the tick
        // runs anyway.
        for (int waited = 0; !fired && waited < 1000 && !timer_.StopRequested(); waited += kSliceMs)
            fired = timer->Wait(kSliceMs);
        if (timer_.StopRequested()) break;
        local.Sample();
        // take the lock, but never block a stop that holds it
        while (!lock_.try_lock())
            if (timer_.WaitForStop(1)) return;
        // The lock is already held from try_lock; adopt_lock only makes sure that it is released
        // at the end of the pass.
        std::lock_guard<std::recursive_mutex> held(lock_, std::adopt_lock);
        if (timer_.StopRequested()) break;
        if (holdEngine_) {
            RefreshStationMasks();
            // Taken once per hold: while it is above 0, later passes leave it as it is.
            if (holdOffset_ <= 0) {
                holdTimer_.Sample();
                holdOffset_ = holdTimer_.Interval();
            }
        } else {
            // The offset of a hold is taken off the first tick after it and then cleared, so that
            // sources do not jump ahead by it.
            const double dt = local.Interval() - holdOffset_;
            holdOffset_ = 0;
            Tick(dt);
        }
    }
}

// The timer thread comes here with the lock held, other callers need not. False can also mean that
// there was nothing to commit, not just that the tick was refused.
bool MLEngine::Tick(double dt) {
    CritSecLock guard(&lock_);
    if (!started_ || holdAudio_) return false;
    // the tick's messages leave together when it commits
    auto* gather = dynamic_cast<QsaMessageGather*>(server_);
    if (gather) gather->BeginGather();
    for (auto& l : listeners_) {
        const int sensor = l->TrackerSensor();
        // A sensor number outside 0 to 4095 means that the listener is not moved by tracking.
        if (sensor >= 0 && sensor <= 4095) l->UpdateTracking();
    }
    for (auto& s : sources_) s->TrackAndOrbit(dt);
    ticks_.fetch_add(1);
    // Last, so that one update carries what listeners and sources changed in this tick.
    const bool committed = CommitAudio();
    if (gather) gather->EndGather();
    return committed;
}

bool MLEngine::CommitAudio() {
    // While motion is enabled or audio is held, changesPending_ stays set, and the changes go out
    // with the first commit after that.
    if (!started_ || motionEnabled_ || holdAudio_ || !changesPending_) return false;
    // Cleared before the call, so that a change marked by another thread during the update is kept
    // for the next commit.
    changesPending_ = false;
    return server_->update_audio() >= 1;
}

void MLEngine::RefreshStationMasks() {
    for (int d = 0; d < kDevices; ++d) {
        // Cleared first, so a device that is absent, fails to open or is inactive shows no active
        // station instead of its last mask.
        stationMasks_[d] = 0;
        if (!TrackingDeviceExists(d)) continue; // never made only to be asked
        ASyncTrakSlave reader(d, 1);
        if (reader.Open() && reader.Active()) stationMasks_[d] = reader.StationMask();
    }
}

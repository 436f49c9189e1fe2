/*
 * Holds a sequence's events in time order and plays them into the engine through the facade.
 * Transport calls queue commands, which the player thread runs one at a time and which may queue
 * others in turn. Playing sends events from cursor_ on as the clock passes them; seeking applies
 * those up to the target to rebuild the scene. queueLock_ guards the queue and state_, the engine
 * lock the events and cursor. Since the player needs the engine lock, nobody may hold it while
 * waiting for a command.
 */
#include "Sequence.h"
#include "AttributeIds.h"
#include "SequenceText.h"

#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "CritSecLock.h"
#include "EventListClock.h"
#include "ML2Seq.h"
#include "ValueVisit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>

namespace {} // namespace

Sequence::Sequence(ML2Seq* facade, int id, const char* name) : facade_(facade), id_(id) {
    if (name) SetPath(name);
    timer_ = vk::WaitableTimer::Create(false, "PlayTimer");
    if (timer_) timer_->Set(10, 1);
    clock_ = new EventListClock(facade_->GetServer(), lock());
    clock_->Attach(&face_, id_);
    clock_->Rewind();
    // Started last, since the thread may run at once and uses the timer and clock set up above.
    player_.Start(this, &Sequence::PlayerThread);
}

Sequence::~Sequence() {
    // The player is stopped before the clock and events it works with are freed.
    player_.Stop(true);
    {
        std::lock_guard<std::mutex> g(queueLock_);
        queue_.clear();
    }
    queueEvent_.Set();
    {
        CritSecLock g(lock());
        dropServerTake();
    }
    // An owned clock is detached and deleted. A shared one is detached only while it still carries
    // this id; otherwise another sequence has attached since and would be cut off.
    if (ownsClock_ && clock_) {
        clock_->Attach(nullptr, 0);
        delete clock_;
    } else if (clock_ && clock_->GetId() == id_) {
        clock_->Attach(nullptr, 0); // a shared clock no longer reaches this sequence
    }
    for (AttributeValue* e : events_) delete e;
}

std::recursive_mutex* Sequence::lock() {
    return facade_->GetLock();
}

void Sequence::message(const char* caption, const char* text) {
    facade_->ShowMessage(caption, text);
}

// ---- content

bool Sequence::AddEvent(AttributeValue* e) {
    // Takes ownership of e and appends it without sorting, so whoever adds out of order sorts
    // afterwards, as MergeEvents does. The counts, driver and units kept here are those of the
    // event added last; PlayLoop starts the engine with them.
    events_.push_back(e);
    switch (e->attribute) {
    case vkattr::NumListeners:
        listenerCount_ = e->intValue;
        break;
    case vkattr::NumSources:
        sourceCount_ = e->intValue;
        break;
    case vkattr::Driver:
        driver_ = e->intValue;
        break;
    case vkattr::Units:
        units_ = e->intValue;
        break;
    case vkattr::NumWalls:
        wallCount_ = e->intValue;
        break;
    case vkattr::WavefileName:
    case vkattr::WavefileSignalDesc: {
        WavefileSignalDesc d;
        // Text that does not parse or names no file is left out of wavefiles_, but its event stays
        // in the list.
        if (d.Parse(e->text.c_str()) && !d.name.empty()) wavefiles_.insert(d);
        break;
    }
    default:
        break;
    }
    // One more than the highest object index: an event for object 4 raises the count to 5. The
    // engine's own number is no scene index and is left out.
    if (e->object != kEngineObject && e->object >= objectCount_) objectCount_ = e->object + 1;
    return true;
}

// Stores copies, so the caller still owns what it passed in. Null entries are skipped.
bool Sequence::MergeEvents(const std::vector<AttributeValue*>& events) {
    CritSecLock g(lock());
    for (AttributeValue* e : events)
        if (e) AddEvent(new AttributeValue(*e));
    SortEvents();
    return true;
}

void Sequence::SortEvents() {
    CritSecLock g(lock());
    // A stable sort keeps events with equal time and orderKey in the order they were added, so of
    // two settings at one moment the later added is applied last and holds.
    std::stable_sort(events_.begin(), events_.end(), [](AttributeValue* a, AttributeValue* b) {
        if (a->time != b->time) return a->time < b->time;
        return a->orderKey < b->orderKey;
    });
}

void Sequence::Clear() {
    CritSecLock g(lock());
    for (AttributeValue* e : events_) delete e;
    events_.clear();
    wavefiles_.clear();
    selection_.Clear();
    objectCount_ = 0;
    cursor_ = 0;
}

int Sequence::GetEventCount() {
    CritSecLock g(lock());
    return int(events_.size());
}

// The event still belongs to the sequence, and the pointer is good only until Clear or
// DeleteSelected frees it. An index out of range gives null.
AttributeValue* Sequence::GetEvent(int index) {
    CritSecLock g(lock());
    if (index < 0 || index >= int(events_.size())) return nullptr;
    return events_[size_t(index)];
}

double Sequence::GetEndTime() {
    CritSecLock g(lock());
    // Relies on the sort order: the last event is the latest.
    return events_.empty() ? 0.0 : events_.back()->time;
}

void Sequence::SetPath(const char* path) {
    CritSecLock g(lock());
    path_ = path ? path : "";
    // Only the first 259 bytes serve for the names, while path_ keeps everything. For a/b.seq the
    // file name is b.seq and the name b.
    const std::string first = path_.substr(0, 259);
    const std::filesystem::path p(first);
    fileName_ = p.filename().string();
    name_ = p.stem().string();
}

double Sequence::GetClockTime() {
    CritSecLock g(lock());
    return clock_ ? clock_->GetTime() : 0.0;
}

void Sequence::attachClock(EventListClock* clock) {
    clock_ = clock;
    if (clock_) clock_->Attach(&face_, id_);
}

// A clock passed in is shared and never deleted here; null asks for a private one, which is
// created unless the sequence already owns its clock. Refused while playing, because the play loop
// reads clock_ all the time.
bool Sequence::SetClock(EventListClock* clock) {
    if (GetState() == kPlay) return false;
    if (clock) {
        if (clock == clock_) {
            clock_->Attach(&face_, id_);
            return true;
        }
        EventListClock* old = ownsClock_ ? clock_ : nullptr;
        ownsClock_ = false;
        attachClock(clock);
        // The old clock goes only after the new one is attached, so clock_ never points at a
        // deleted object.
        if (old) {
            old->Attach(nullptr, 0);
            delete old;
        }
        return true;
    }
    if (!clock_ || !ownsClock_) clock_ = new EventListClock(facade_->GetServer(), lock());
    ownsClock_ = true;
    attachClock(clock_);
    return true;
}

bool Sequence::Prepare() {
    Stop();
    if (!clock_) SetClock(nullptr);
    SortEvents();
    return true;
}

std::vector<double> Sequence::Lateness() {
    CritSecLock g(lock());
    return lateness_;
}

// ---- transport

bool Sequence::PostCommand(int code, double time, int waitMs) {
    // Returns false when the player is ending, the queue is full or the wait runs out. A wait of 0
    // only queues; a negative or too long one becomes kTransportWaitMs.
    if (player_.StopRequested()) return false;
    {
        std::lock_guard<std::mutex> g(queueLock_);
        if (queue_.size() >= kMaxQueued) return false;
        queue_.push_back({code, time, false});
        // The event is set while the queue is empty. Resetting it wakes the player, and a caller
        // waiting below is released when the whole queue has drained, not just its own command.
        queueEvent_.Reset();
    }
    // The player must not wait here, because it alone works the queue off.
    if (waitMs == 0 || std::this_thread::get_id() == playerId_.load()) return true;
    const int ms = waitMs < 0 || waitMs > kTransportWaitMs ? kTransportWaitMs : waitMs;
    return queueEvent_.Wait(ms);
}

// A queued command already counts as the state, so callers see where the sequence is heading: a
// stopped one with kPlay at the front reports kPlay.
int Sequence::GetState() {
    std::lock_guard<std::mutex> g(queueLock_);
    return queue_.empty() ? state_ : queue_.front().code;
}

size_t Sequence::Queued() {
    std::lock_guard<std::mutex> g(queueLock_);
    return queue_.size();
}

bool Sequence::Play() {
    return GetState() == kPlay || PostCommand(kPlay, 0, -1);
}

bool Sequence::Stop() {
    return GetState() == kStop || PostCommand(kStop, 0, -1);
}

bool Sequence::Pause() {
    return GetState() == kPause || PostCommand(kPause, 0, -1);
}

bool Sequence::Rewind() {
    // Refused while playing or seeking: only a sequence standing still is rewound.
    const int s = GetState();
    if (s != kStop && s != kPause) return false;
    return PostCommand(kSeek, kRewound, -1);
}

bool Sequence::Deactivate() {
    bool ok = true;
    // Posted before the lock is taken, since the player needs the lock to carry out the stop. On
    // the player thread itself no stop is posted.
    if (std::this_thread::get_id() != playerId_.load()) ok = PostCommand(kStop, 0, -1);
    CritSecLock g(lock());
    facade_->SetInt(0, vkattr::TrackerSensor, -1);
    // the sources the server granted: none unless started
    int n = 0;
    if (!facade_->IsStarted() || !facade_->GetInt(0, vkattr::NumSources, &n)) n = 0;
    for (int i = 0; i < n; ++i) facade_->SetInt(i, vkattr::SrcTrackerSensor, -1);
    return ok;
}

// The newest queued command is already this one: the time code asks again and again.
bool Sequence::ClockFace::postOnce(int code, double time) {
    {
        // A seek from the slot does not count as equal, because its target may still be replaced
        // in seekSlot_.
        std::lock_guard<std::mutex> g(s_.queueLock_);
        if (!s_.queue_.empty() && s_.queue_.back().code == code && !s_.queue_.back().fromSlot &&
            s_.queue_.back().time == time)
            return true;
    }
    return s_.postNoWait(code, time);
}

bool Sequence::ClockFace::Pause() {
    const int st = s_.GetState();
    // a stopped sequence stands still already; the seek that follows places it
    if (st == kPause || st == kStop) return true;
    return postOnce(kPause, 0);
}

bool Sequence::ClockFace::PostSeek(double t) {
    if (s_.player_.StopRequested()) return false;
    // The slot keeps the latest target while the queue holds one entry for it. If 3.0 and then 4.0
    // arrive before the player takes the slot, a single seek to 4.0 runs.
    const bool waiting = s_.seekSlot_.Pending();
    s_.seekSlot_.Post(t);
    if (waiting) return true; // the queued seek takes the latest target
    std::lock_guard<std::mutex> g(s_.queueLock_);
    if (s_.queue_.size() >= kMaxQueued) return false;
    s_.queue_.push_back({kSeek, t, true});
    s_.queueEvent_.Reset();
    return true;
}

bool Sequence::ClockFace::Play() {
    if (s_.GetState() == kPlay) return true;
    return postOnce(kPlay, 0);
}

bool Sequence::ClockFace::Stop() {
    if (s_.GetState() == kStop) return true;
    return postOnce(kStop, 0);
}

bool Sequence::ClockFace::Rewind() {
    const int st = s_.GetState();
    if (st != kStop && st != kPause) return false;
    return postOnce(kSeek, kRewound);
}

// ---- player

void Sequence::PlayerThread() {
    playerId_ = std::this_thread::get_id();
    while (!player_.StopRequested()) {
        // The wait has a limit so that a stop request is noticed even when nothing is queued.
        if (!queueEvent_.WaitReverse(50)) continue;
        Cmd c{};
        {
            std::lock_guard<std::mutex> g(queueLock_);
            if (queue_.empty()) continue;
            // Copied, not removed: while it runs, the command stays at the front, where GetState
            // reports it and callers in PostCommand go on waiting.
            c = queue_.front();
        }
        try {
            runCommand(c);
        } catch (const std::exception& e) {
            message("Sequencer", e.what());
            popCommand();
        } catch (...) {
            message("Sequencer", "unexpected failure while playing");
            popCommand();
        }
    }
    std::lock_guard<std::mutex> g(queueLock_);
    queue_.clear();
    // Releases callers still waiting in PostCommand, as no command will run any more.
    queueEvent_.Set();
}

void Sequence::runCommand(const Cmd& c) {
    switch (c.code) {
    case kPlay:
        // Taken off before it runs, unlike the others: PlayLoop ends as soon as anything is
        // queued, so its own entry would stop it at once.
        popCommand();
        PlayToEnd();
        break;
    case kStop:
        OnStop();
        popCommand();
        break;
    case kPause:
        OnPause();
        popCommand();
        break;
    case kSeek: {
        double t = c.time;
        int before;
        {
            std::lock_guard<std::mutex> g(queueLock_);
            // Read before the seek, because settleAfterSeek returns to this state.
            before = state_;
        }
        // A seek from the slot uses the latest target posted there. If the slot is empty, an
        // earlier seek has used that target already and there is nothing to do.
        if (!c.fromSlot || seekSlot_.Take(&t)) OnSeek(t);
        settleAfterSeek(before);
        break;
    }
    case kEnd:
        OnEnd();
        popCommand();
        break;
    default:
        popCommand(); // never left to block the queue
        break;
    }
}

// The command just finished becomes the state, and an emptied queue releases the waiting callers.
void Sequence::popCommand() {
    std::lock_guard<std::mutex> g(queueLock_);
    if (queue_.empty()) return;
    state_ = queue_.front().code;
    queue_.pop_front();
    if (queue_.empty()) queueEvent_.Set();
}

// "Changing time" lasts as long as the seek: with nothing queued after it, a stopped or paused
// sequence is stopped or paused again where it now stands, and a playing one plays on from
// there. A command queued behind the seek decides instead.
void Sequence::settleAfterSeek(int before) {
    // Popped and settled under one hold of the lock: nobody sees the seek over and still
    // "changing time".
    std::lock_guard<std::mutex> g(queueLock_);
    if (queue_.empty()) return;
    state_ = queue_.front().code;
    queue_.pop_front();
    if (queue_.empty()) {
        if (before == kStop || before == kPause) {
            state_ = before;
        } else if (before == kPlay && !player_.StopRequested()) {
            // PlayLoop ended when it saw the seek queued, so playing on takes a new play command.
            queue_.push_back({kPlay, 0, false});
            queueEvent_.Reset();
            return;
        }
    }
    if (queue_.empty()) queueEvent_.Set();
}

bool Sequence::commandQueued() {
    std::lock_guard<std::mutex> g(queueLock_);
    return !queue_.empty();
}

void Sequence::PlayToEnd() {
    // Nothing to play: whatever else is queued is dropped and the sequence goes to stop.
    if (GetEventCount() == 0) {
        {
            std::lock_guard<std::mutex> g(queueLock_);
            queue_.clear();
            queueEvent_.Set();
        }
        postNoWait(kStop, 0);
        return;
    }
    const bool played = PlayLoop();
    bool atEnd;
    {
        CritSecLock g(lock());
        atEnd = cursor_ >= int(events_.size());
    }
    // After the last event, OnEnd goes by the play mode. A play cut short leaves the next step to
    // the queued command and posts a stop only when there is none.
    if (played && atEnd)
        postNoWait(kEnd, 0);
    else if (!commandQueued())
        postNoWait(kStop, 0);
}

// Starts the engine if need be, sends what is due at position_, then sends due events at each
// timer tick. It ends on a stop request, a queued command, a clock that no longer runs or the end
// of the events. False means the engine did not start.
bool Sequence::PlayLoop() {
    {
        CritSecLock g(lock());
        if (!facade_->IsStarted()) {
            facade_->SetInt(0, vkattr::Driver, driver_);
            facade_->SetInt(0, vkattr::NumListeners, listenerCount_);
            int n = 0;
            if (!facade_->GetInt(0, vkattr::NumSources, &n)) n = 0;
            // The count is only ever raised: an engine with 8 sources keeps them for a sequence
            // with 5.
            if (n < sourceCount_) facade_->SetInt(0, vkattr::NumSources, sourceCount_);
            facade_->SetInt(0, vkattr::Units, units_);
            facade_->Control(0, vkattr::CtrlStart);
            if (!facade_->IsStarted()) {
                int status = -90;
                facade_->GetInt(0, vkattr::Status, &status);
                char text[256] = "FAILED";
                if (status > 0) status = -90;
                if (!facade_->GetStatusText(status, text, int(sizeof text)))
                    std::snprintf(text, sizeof text, "FAILED");
                message("Sequencer", text);
                return false;
            }
            facade_->SetInt(0, vkattr::NumWalls, wallCount_);
            facade_->Control(0, vkattr::CtrlUpdateAudio);
        }
        facade_->SetInt(0, vkattr::HoldAudio, 0);
        facade_->SetInt(0, vkattr::HoldEngine, 0);
        latency_.Reset();
        lateness_.clear();
    }
    // Events due at the start position go out before the clock is resumed, so the scene is set
    // when time begins to move.
    DispatchUntil(position_);
    {
        CritSecLock g(lock());
        int n = 0;
        if (!facade_->GetInt(0, vkattr::NumSources, &n)) n = 0;
        // Sources the sequence does not use are silenced: with 8 in the engine and 5 in the
        // sequence, these are 5, 6 and 7.
        for (int s = sourceCount_; s < n; ++s) {
            facade_->SetString(s, vkattr::GroupName, "Invisible", 9);
            facade_->SetFloat(s, vkattr::SrcAmplitude, -120.0f);
        }
        facade_->Control(0, vkattr::CtrlUpdateAudio);
        clock_->Resume();
        playStart_ = std::chrono::steady_clock::now();
        // A negative position counts as 0, so lateness is measured from time 0 at the earliest.
        playFrom_ = std::max(position_, 0.0);
    }
    const double end = GetEndTime();
    while (!player_.StopRequested()) {
        if (commandQueued() || clock_->GetState() != SeqClock::kRunning) break;
        if (!timer_ || !timer_->Wait(5000)) {
            if (!timer_) player_.WaitForStop(1);
            continue;
        }
        // the time is read before the engine lock is taken: see EventListClock::GetTime
        const double now = clock_->GetTime();
        CritSecLock g(lock());
        position_ = now;
        // the server's clock passed the end of its recording: what it holds for then is due
        if (!serverRecorders_.empty() && position_ >= serverTakeEnd_) serverTakeDue_ = true;
        // Only a sequence whose last event lies at 1.0 or later ends by itself here. With the last
        // event at 0.5 the loop goes on until a command comes or the clock stops running.
        if (end >= 1.0 && cursor_ >= int(events_.size())) break;
        // Let go because DispatchUntil takes the lock for each event; holding it here as well
        // would shut other threads out for the whole batch.
        g.Unlock();
        DispatchUntil(position_);
        g.Lock();
        facade_->Control(0, vkattr::CtrlUpdateAudio);
    }
    bool atEnd;
    {
        CritSecLock g(lock());
        atEnd = cursor_ >= int(events_.size());
    }
    // Posts a rewind and a stop first, so the kEnd that PlayToEnd queues comes behind them and
    // finds the clock rewound.
    if (atEnd) OnStop();
    position_ = GetClockTime();
    return true;
}

// Sends the events from cursor_ on whose time is at most t, with one hold of the lock for each.
// False means a stop request or a queued command came between; cursor_ then stands at the first
// event not yet sent.
bool Sequence::DispatchUntil(double t) {
    while (true) {
        if (player_.StopRequested() || commandQueued()) return false;
        CritSecLock g(lock());
        if (cursor_ >= int(events_.size())) return true;
        AttributeValue* e = events_[size_t(cursor_)];
        if (e->time > t) return true;
        const int a = e->attribute;
        // The list's own start and stop controls are passed over but still move the cursor and
        // count in the timing figures.
        if (a != vkattr::CtrlStart && a != vkattr::CtrlStop && !skipLive(a)) ApplyEvent(*e);
        latency_.Add(clock_->GetTime() - e->time);
        // by the wall clock since play began, not by the polled event clock
        const double since =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - playStart_).count();
        // Play from 10.0 with an event at 12.0 sent 2.03 seconds after the start gives 0.03.
        lateness_.push_back(since - (e->time - playFrom_));
        ++cursor_;
    }
}

// Settings whose last value is all that counts; controls and the header counts act each time.
bool Sequence::replacesEarlier(int attribute) {
    const int type = AttributeValueType(attribute);
    if (type == kValueControl || type == kValueNone) return false;
    switch (attribute) {
    case vkattr::NumListeners:
    case vkattr::NumSources:
    case vkattr::Driver:
    case vkattr::Units:
    case vkattr::NumWalls:
    case vkattr::ControlWavefile:
        return false;
    default:
        return true;
    }
}

// With a recording base set, audio-relevant attributes are sent neither by play nor by a seek.
bool Sequence::skipLive(int attribute) const {
    return !recordingBase_.empty() && IsAudioRelevant(attribute);
}

// Chooses the facade's Play call by the attribute's value type; these calls are not recorded. An
// event with too few floats returns false instead of reading past its values, so a pose with 5
// floats is not sent. The text length includes the closing NUL: abc passes 4.
bool Sequence::ApplyEvent(const AttributeValue& e) {
    const float* f = e.floats.data();
    const size_t n = e.floats.size();
    const Overloaded visit{
        [&](TextValue) {
            return facade_->PlayString(e.attribute, e.object, e.text.c_str(),
                                       int(e.text.size()) + 1);
        },
        [&](FloatValues<3>) {
            return n >= 3 && facade_->PlayVector(e.attribute, e.object, f[0], f[1], f[2]);
        },
        [&](FloatValues<6>) {
            return n >= 6 &&
                   facade_->PlayPose(e.attribute, e.object, f[0], f[1], f[2], f[3], f[4], f[5]);
        },
        [&](FloatValues<1>) { return n >= 1 && facade_->PlayFloat(e.attribute, e.object, f[0]); },
        [&](IntValue) { return facade_->PlayInt(e.attribute, e.object, e.intValue); },
        [&](ControlValue) { return facade_->PlayControl(e.attribute, e.object); },
        [&](ArrayValue) { return facade_->PlayArray(e.attribute, e.object, f, int(n)); },
        [](NoValue) { return false; },
    };
    return VisitValueType(AttributeValueType(e.attribute), visit);
}

// A take still held on the server waits with the server's clock parked; no other stop tells
// the server anything.
void Sequence::stopClock() {
    clock_->Stop();
    if (!serverRecorders_.empty() && !serverTakeDue_) clock_->ParkServer();
}

bool Sequence::OnStop() {
    double t;
    {
        CritSecLock g(lock());
        ResetSourceControls();
        stopClock();
        t = clock_->GetTime();
    }
    // A rewind and another stop follow only while the time is 0 or more. Once it is below 0
    // nothing is queued, and that is what ends the round of stops.
    if (t >= 0) {
        postNoWait(kSeek, kRewound);
        postNoWait(kStop, 0);
    }
    return true;
}

bool Sequence::OnPause() {
    int st;
    {
        std::lock_guard<std::mutex> g(queueLock_);
        st = state_;
    }
    // A stopped sequence is first placed by a seek to its clock time and then paused. When the
    // second pause runs, the state is no longer kStop, so it goes on to the part below.
    if (st == kStop) {
        postNoWait(kSeek, GetClockTime());
        postNoWait(kPause, 0);
        return true;
    }
    CritSecLock g(lock());
    // Both holds stay on until PlayLoop lifts them.
    clock_->Pause();
    facade_->SetInt(0, vkattr::HoldAudio, 1);
    facade_->SetInt(0, vkattr::HoldEngine, 1);
    return true;
}

bool Sequence::OnSeek(double t) {
    int audio = 0, engine = 0;
    {
        CritSecLock g(lock());
        if (!facade_->GetInt(0, vkattr::HoldAudio, &audio)) audio = 0;
        if (!facade_->GetInt(0, vkattr::HoldEngine, &engine)) engine = 0;
        // Sets only the holds that are not on yet, and the end of the method lifts only those.
        // After a pause both are on already and stay on through the seek.
        if (audio == 0) facade_->SetInt(0, vkattr::HoldAudio, 1);
        if (engine == 0) facade_->SetInt(0, vkattr::HoldEngine, 1);
        stopClock();
    }
    if (!Seek(t)) return false;
    int st;
    {
        std::lock_guard<std::mutex> g(queueLock_);
        st = state_;
    }
    CritSecLock g(lock());
    // PlayLoop starts from position_, so it must follow the clock's new time.
    position_ = clock_->GetTime();
    if (st == kStop) ResetSourceControls();
    if (audio == 0) facade_->SetInt(0, vkattr::HoldAudio, 0);
    if (engine == 0) facade_->SetInt(0, vkattr::HoldEngine, 0);
    return true;
}

bool Sequence::Seek(double x) {
    CritSecLock g(lock());
    SortEvents();
    clock_->SetTime(x);
    // Events exactly at x count as passed: with times 1, 2, 2 and 3, a seek to 2 puts the cursor
    // at 3, the event at time 3.
    cursor_ = int(std::upper_bound(events_.begin(), events_.end(), x,
                                   [](double t, AttributeValue* e) { return t < e->time; }) -
                  events_.begin());
    ResetMasks();
    ResetSourceControls();
    facade_->SetMotionEnabled(true);
    double previous = x;
    const int until = cursor_;
    // a setting that a later one before the target replaces is not sent: the scene reaches
    // the target's state without passing through every step on the way
    std::vector<bool> superseded(size_t(until), false);
    std::set<std::pair<int, int>> later;
    // Going backwards, the first event met for an object and attribute is the last in time. Of
    // settings at 1.0, 2.0 and 3.0 only the one at 3.0 is sent.
    for (int i = until - 1; i >= 0; --i) {
        const AttributeValue& e = *events_[size_t(i)];
        if (!replacesEarlier(e.attribute)) continue;
        if (!later.insert({e.object, e.attribute}).second) superseded[size_t(i)] = true;
    }
    // The size is checked again each round, as an edit may shorten the list while the lock is
    // free.
    for (int i = 0; i < until && i < int(events_.size()); ++i) {
        // a copy: the lock is let go around the call, and an edit may free the event meanwhile
        const AttributeValue e = *events_[size_t(i)];
        if (e.time > previous) {
            facade_->AdvanceTime(e.time - previous);
            previous = e.time;
        }
        if (e.attribute != vkattr::CtrlStop && !skipLive(e.attribute) && !superseded[size_t(i)]) {
            g.Unlock();
            ApplyEvent(e);
            g.Lock();
        }
        // Marked even when the event itself was superseded or skipped, because the mask tells what
        // the sequence sets, not what was sent.
        if (facade_->IsStarted() && e.attribute >= 0 && e.attribute < kAttributeBits) {
            // The engine has slot 0 and the objects follow one higher, so object 0 uses masks_[1].
            // ChangedBefore counts the same way.
            const size_t m = e.object == kEngineObject ? 0 : size_t(e.object) + 1;
            if (e.object >= 0 && m < masks_.size()) masks_[m].set(size_t(e.attribute));
        }
    }
    // what changed while the lock was let go: the cursor stays the first event after x
    cursor_ = int(std::upper_bound(events_.begin(), events_.end(), x,
                                   [](double t, AttributeValue* e) { return t < e->time; }) -
                  events_.begin());
    facade_->AdvanceTime(x - previous);
    facade_->SetMotionEnabled(false);
    facade_->Control(0, vkattr::CtrlUpdateAudio);
    return true;
}

// Answers for the target of the last seek, which filled the masks. An object beyond them gets a
// new, empty mask and so reads as unchanged; a negative object or an attribute out of range gives
// false.
bool Sequence::ChangedBefore(int object, int attribute) {
    CritSecLock g(lock());
    if (object < 0 || attribute < 0 || attribute >= kAttributeBits) return false;
    const size_t m = object == kEngineObject ? 0 : size_t(object) + 1;
    if (m >= masks_.size()) masks_.resize(m + 1);
    return masks_[m].test(size_t(attribute));
}

void Sequence::ResetMasks() {
    masks_.clear();
    int count = objectCount_;
    if (facade_->IsStarted()) {
        int n = 0;
        if (facade_->GetInt(0, vkattr::NumSources, &n)) count = std::max(count, n);
    }
    // One slot per object plus the engine's: 5 objects in the events and 8 sources in a started
    // engine make 9.
    masks_.resize(size_t(count) + 1);
}

void Sequence::ResetSourceControls() {
    int n = 0;
    if (!facade_->IsStarted() || !facade_->GetInt(0, vkattr::NumSources, &n)) return;
    for (int i = 0; i < n; ++i) {
        bool flag = false;
        // A source flagged for recording keeps its wave file and orbit while recording is on, so
        // moving the transport does not cut off what is being recorded.
        const bool spared =
            facade_->GetRecordFlag(unsigned(i), &flag) && flag && facade_->IsRecording();
        int wave = 2;
        // 2 is the stopped state, kWaveStopped in SeqRecorder; sources already there are left
        // alone.
        if (facade_->GetInt(i, vkattr::ControlWavefile, &wave) && wave != 2 && !spared) {
            facade_->SetInt(i, vkattr::ControlWavefile, 2);
            facade_->SetInt(i, vkattr::ControlWavefile, 4);
        }
        int orbit = 0;
        facade_->GetInt(i, vkattr::OrbitDirection, &orbit);
        if (orbit != 0 && !spared) facade_->SetInt(i, vkattr::OrbitDirection, 0);
    }
}

bool Sequence::OnEnd() {
    {
        CritSecLock g(lock());
        const bool running = clock_->GetState() == SeqClock::kRunning;
        // Unless the clock stands still at kRewound, the end is put off: a stop, a rewind, another
        // stop and a new kEnd are queued, and that later kEnd passes this check.
        if (running || clock_->GetTime() != kRewound) {
            g.Unlock();
            postNoWait(kStop, 0);
            postNoWait(kSeek, kRewound);
            postNoWait(kStop, 0);
            postNoWait(kEnd, 0);
            return true;
        }
    }
    // This command is still in the queue itself, so more than 1 means others wait behind it. They
    // go first, and the end is queued again after them.
    if (Queued() > 1) {
        postNoWait(kEnd, 0);
        return true;
    }
    const int mode = facade_->GetPlayMode();
    // Mode 0 stops at the start, mode 1 repeats this sequence, mode 2 runs through the play list
    // and stops after its last entry, and mode 3 goes round the list.
    switch (mode) {
    case 0:
        postNoWait(kSeek, kRewound);
        postNoWait(kStop, 0);
        return true;
    case 1:
        postNoWait(kSeek, kRewound);
        postNoWait(kPlay, 0);
        return true;
    case 2:
    case 3: {
        SequenceRef current;
        {
            CritSecLock g(lock());
            current = *facade_->GetCurrentRef();
        }
        SequenceRef* next = facade_->GetPlaylistRef(facade_->GetNextIndex(current));
        bool wrapped = false;
        // The entry's own next index comes first, then the following entry, then entry 0. With
        // three entries and no next index, entry 2 leads to entry 0 with wrapped set. A jump by
        // next index never sets wrapped, so it plays on in mode 2 too.
        if (next->id < 0) {
            const int at = facade_->GetPlaylistIndex(current);
            next = facade_->GetPlaylistRef(at + 1);
            if (next->id < 0) {
                next = facade_->GetPlaylistRef(0);
                wrapped = true;
            }
        }
        if (next->id < 0) return false;
        // The list led back to this sequence, so nothing is selected and its own queue does the
        // rest.
        if (next->id == id_) {
            postNoWait(kSeek, kRewound);
            postNoWait(mode == 2 && wrapped ? kStop : kPlay, 0);
            return false;
        }
        const SequenceRef chosen = *next;
        if (!facade_->SelectSequence(chosen)) return false;
        if (mode == 2 && wrapped)
            facade_->Stop();
        else {
            // After SelectSequence the facade's transport acts on the chosen sequence, not on this
            // one.
            facade_->Pause();
            facade_->Rewind();
            facade_->Play();
        }
        return false;
    }
    default:
        return false;
    }
}

// ---- editing

bool Sequence::SelectMatching(bool select, const SeqSelectFilter& filter, bool clearFirst) {
    CritSecLock g(lock());
    // Without clearing, the call adds to the present selection or takes from it.
    if (clearFirst) selection_.Clear();
    return select ? selection_.SelectMatching(&filter) : selection_.DeselectMatching(&filter);
}

bool Sequence::SelectByTime(bool select, double low, double high, bool clearFirst) {
    // The new filter leaves object and attribute open, so time alone decides.
    SeqSelectFilter f;
    f.SetTimeRange(low, high, true);
    return SelectMatching(select, f, clearFirst);
}

bool Sequence::SelectByObject(bool select, int low, int high, bool clearFirst) {
    SeqSelectFilter f;
    f.SetObjectRange(low, high, true);
    return SelectMatching(select, f, clearFirst);
}

bool Sequence::SelectByAttribute(bool select, int low, int high, bool clearFirst) {
    SeqSelectFilter f;
    f.SetAttributeRange(low, high, true);
    return SelectMatching(select, f, clearFirst);
}

bool Sequence::SelectAll(bool select) {
    CritSecLock g(lock());
    if (!select) {
        selection_.Clear();
        return true;
    }
    return selection_.SelectRange(0, int(events_.size()));
}

bool Sequence::DeleteSelected() {
    CritSecLock g(lock());
    std::vector<AttributeValue*> kept;
    kept.reserve(events_.size());
    std::vector<AttributeValue*> gone;
    for (AttributeValue* e : events_) (selection_.IsSelected(e) ? gone : kept).push_back(e);
    events_.swap(kept); // the rest keep their order
    // Emptied before the events are freed, so that the set never holds a pointer to a freed event.
    selection_.Clear();
    for (AttributeValue* e : gone) delete e;
    cursor_ = std::min(cursor_, int(events_.size()));
    SortEvents();
    return true;
}

bool Sequence::ShiftSelected(double seconds) {
    CritSecLock g(lock());
    // refused whole when any event would leave the times a file may hold
    for (auto it = selection_.Begin(); it != selection_.End(); ++it) {
        // Every event is checked before any is moved: a shift of -3 with events at 2 and 5 is
        // refused because 2 would become -1, and 5 stays where it is.
        const double t = (*it)->time + seconds;
        if (!std::isfinite(t) || t < 0 || t > SequenceTextLimits::kMaxTime) return false;
    }
    for (auto it = selection_.Begin(); it != selection_.End(); ++it) (*it)->time += seconds;
    // New times can change the order, and both Seek's binary search and DispatchUntil need the
    // list sorted.
    SortEvents();
    return true;
}

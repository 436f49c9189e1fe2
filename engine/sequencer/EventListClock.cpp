#include "EventListClock.h"

#include "SequenceText.h"

#include <QsaVaneUni.h>

#include <cmath>

namespace {
struct MaybeLock {
    explicit MaybeLock(std::recursive_mutex* m) : m_(m) {
        if (m_) m_->lock();
    }
    ~MaybeLock() {
        if (m_) m_->unlock();
    }
    std::recursive_mutex* m_;
};
} // namespace

EventListClock::EventListClock(QsaVaneUni* server, std::recursive_mutex* serverLock,
                               const vk::MonotonicClock& counter)
    : SeqClock(counter), server_(server), serverLock_(serverLock) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    state_ = kPaused;
}

EventListClock::~EventListClock() {
    TimeCodeIn().SetCallback(nullptr);
    CloseMidiTimeCode();
}

int EventListClock::setServer(double t) {
    return server_ ? server_->set_clock(0, t) : 0;
}

bool EventListClock::SetTime(double t) {
    // only times a sequence can reach: from just before 0 to the longest sequence
    if (!(t >= -0.001 && t <= SequenceTextLimits::kMaxTime)) return false;
    MaybeLock server(serverLock_);
    std::lock_guard<std::recursive_mutex> g(mutex_);
    currentTime_ = t;
    if (state_ == kRunning) return setServer(t) > 0;
    return true;
}

void EventListClock::poll() {
    int64_t now = 0;
    if (!counter_.Read(now)) return;
    const double elapsed = double(now - baseCounter_) * tickPeriod_;
    // the players ask on a 1 ms timer: half a tick of slack keeps the polls 5 ms apart
    // instead of 5 or 6 ms as the ticks jitter
    if (lastPoll_ >= 0 && elapsed - lastPoll_ <= kPollInterval - kTickSlack) return;
    double t = 0;
    if (!server_ || server_->get_clock(0, &t) <= 0) return;
    lastPoll_ = elapsed;
    if (!(std::fabs(t) < kNotRunning)) // NaN too
        state_ = kPaused;
    else
        currentTime_ = t;
}

// The poll does not take the server lock: the connection serializes its calls itself, and a
// read of the clock is no scene change a queue could hold. So a player's time never waits for
// another thread that holds the engine across a slow server call.
double EventListClock::GetTime() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    if (state_ == kRunning) poll();
    return currentTime_;
}

double EventListClock::LastTime() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return currentTime_;
}

bool EventListClock::Rewind() {
    return SetTime(-0.001);
}

bool EventListClock::ParkServer() {
    MaybeLock server(serverLock_);
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return setServer(kParkedServerTime) > 0;
}

// The server is not told: the next Resume sets its clock to where this one then stands.
bool EventListClock::Stop() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    state_ = kStopped;
    currentTime_ = -0.001;
    return true;
}

bool EventListClock::Pause() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    state_ = kPaused;
    return true;
}

bool EventListClock::Resume() {
    MaybeLock server(serverLock_);
    std::lock_guard<std::recursive_mutex> g(mutex_);
    if (state_ == kRunning) return true;
    state_ = kRunning;
    lastPoll_ = -1;
    return setServer(currentTime_) > 0;
}

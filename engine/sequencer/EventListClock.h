// A sequence clock that follows the rendering server's event clock: polled at most every 5 ms,
// set when the sequence seeks and resumed with it (a stop only stops this clock). The server
// reports a clock that does not run as (almost) the largest single-precision magnitude; that turns
// the clock paused.
#pragma once

#include "SeqClock.h"

#include <mutex>

class QsaVaneUni;

class EventListClock : public SeqClock {
public:
    static constexpr double kPollInterval = 0.005;
    static constexpr double kTickSlack = 0.0005;
    // What the server's clock is set to so that it holds back everything queued on it.
    static constexpr double kParkedServerTime = -3.4028234663852886e38;
    // Magnitudes from here on are the server's "not running".
    static constexpr double kNotRunning = 1e38;

    // serverLock: held around the calls that set the server's clock (the engine lock, so that
    // they never fall between another thread's queue_events and set_events); may be null.
    EventListClock(QsaVaneUni* server, std::recursive_mutex* serverLock,
                   const vk::MonotonicClock& counter = vk::SystemMonotonicClock());
    ~EventListClock() override;

    bool SetTime(double t) override;
    double GetTime() override;
    bool Rewind() override;
    // Stops this clock only: the server's clock is left alone.
    bool Stop() override;
    // Sets the server's clock far before any event time, so that what is queued there waits
    // (a server take prepared, or stopped before its end); true when the server took it.
    bool ParkServer();
    // Keeps the time last read from the server: the counter is not this clock's time.
    bool Pause() override;
    bool Resume() override;

    // The time as last known, without asking the server.
    double LastTime() const;

private:
    int setServer(double t);
    void poll();

    QsaVaneUni* server_;
    std::recursive_mutex* serverLock_;
    double lastPoll_ = -1;
};

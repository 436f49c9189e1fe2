// The render thread's clock beside a JACK output: while the server runs, its process callback
// renders every block itself and nothing is due here; once the server is gone (Lost) the thread
// renders on in real time, to the files. Lost never blocks (it runs in the library's shutdown
// callback).
#pragma once

#include "RenderClock.h"

#include <atomic>
#include <cstdint>
#include <semaphore.h>

namespace vkrender {

class JackRenderClock : public RenderClock {
public:
    JackRenderClock();
    ~JackRenderClock() override;
    JackRenderClock(const JackRenderClock&) = delete;
    JackRenderClock& operator=(const JackRenderClock&) = delete;

    bool WaitUntilDue(int64_t frames, double rate) override;
    void Stop() override;
    // Device side: the device stopped for good.
    void Lost() noexcept;
    bool lost() const { return lost_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> lost_{false};
    std::atomic<bool> stopped_{false};
    sem_t wake_; // posted by Lost and Stop
    SteadyRenderClock fallback_;
};

} // namespace vkrender

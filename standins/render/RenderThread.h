// The render thread: renders a block whenever the clock says it is due. Stopped and joined by
// its destructor.
#pragma once

#include "RenderClock.h"
#include "Renderer.h"

#include <memory>
#include <pthread.h>

namespace vkrender {

class RenderThread {
public:
    RenderThread(Renderer& renderer, std::shared_ptr<RenderClock> clock);
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    void Stop();

private:
    static void* body(void* self);
    void run();

    Renderer& renderer_;
    std::shared_ptr<RenderClock> clock_;
    pthread_t thread_{};
    bool joinable_ = false;
};

} // namespace vkrender

// The render thread: renders a block whenever the clock says it is due. Stopped and joined by
// its destructor.
#pragma once

#include "RenderClock.h"
#include "Renderer.h"

#include <memory>
#include <thread>

namespace vkrender {

class RenderThread {
public:
    RenderThread(Renderer& renderer, std::shared_ptr<RenderClock> clock);
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    void Stop();

private:
    void run();

    Renderer& renderer_;
    std::shared_ptr<RenderClock> clock_;
    std::thread thread_;
};

} // namespace vkrender

/*
 * Runs one thread that renders a block each time the clock says one is due, until the clock is
 * stopped.
 */
#include "RenderThread.h"

#include <system_error>

namespace vkrender {

RenderThread::RenderThread(Renderer& renderer, std::shared_ptr<RenderClock> clock)
    : renderer_(renderer), clock_(std::move(clock)) {
    joinable_ = pthread_create(&thread_, nullptr, body, this) == 0;
    if (!joinable_) throw std::system_error(EAGAIN, std::generic_category(), "render thread");
}

RenderThread::~RenderThread() {
    Stop();
}

void RenderThread::Stop() {
    // The clock stops first, because the thread may be asleep in its wait and the join would hang.
    // A second call skips the join.
    clock_->Stop();
    if (joinable_) pthread_join(thread_, nullptr);
    joinable_ = false;
}

void* RenderThread::body(void* self) {
    static_cast<RenderThread*>(self)->run();
    return nullptr;
}

void RenderThread::run() {
    int64_t frames = 0;
    const int64_t block = renderer_.blockFrames();
    while (clock_->WaitUntilDue(frames + block, renderer_.sampleRate())) {
        renderer_.RenderBlock();
        frames += block;
    }
}

} // namespace vkrender

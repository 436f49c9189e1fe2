#include "RenderThread.h"

namespace vkrender {

RenderThread::RenderThread(Renderer& renderer, std::shared_ptr<RenderClock> clock)
    : renderer_(renderer), clock_(std::move(clock)) {
    thread_ = std::thread([this] { run(); });
}

RenderThread::~RenderThread() {
    Stop();
}

void RenderThread::Stop() {
    clock_->Stop();
    if (thread_.joinable()) thread_.join();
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

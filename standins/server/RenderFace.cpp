/*
 * Sets up the sound of the server: fills the store, configures the renderer from it and starts a
 * holder for the render thread. The renderer is built first because the thread works on it, and it
 * is taken down last.
 */
#include "RenderFace.h"

#include "ServerState.h"

#include <RenderThread.h>
#include <TestSignals.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vkserver {

class RenderThreadHolder {
public:
    RenderThreadHolder(vkrender::Renderer& r, std::shared_ptr<vkrender::RenderClock> clock)
        : thread(r, std::move(clock)) {}
    vkrender::RenderThread thread;
};

namespace {
vkrender::RenderConfig renderConfig(const ServerOptions& o, const fs::path& store) {
    vkrender::RenderConfig c;
    c.sampleRate = ServerState::kSampleRate;
    c.waveDir = (store / "waves").string();
    c.headMapDir = (store / "headmaps").string();
    const std::string live = (store / "live").string();
    // Seeding comes before the live channels are listed, so a first start already finds the seeded
    // ones.
    vkrender::SeedStore(c.waveDir, live, c.headMapDir, c.defaultHeadMap);
    c.liveChannels = vkrender::LiveChannelsIn(live);
    c.outDir = o.out;
    c.allowAbsoluteNames = false; // names from the network stay inside the store
    return c;
}

} // namespace

RenderFace::RenderFace(const ServerOptions& options, const std::string& store,
                       std::shared_ptr<vkrender::RenderClock> clock)
    : renderer_(std::make_unique<vkrender::Renderer>(renderConfig(options, store))),
      thread_(std::make_unique<RenderThreadHolder>(
          *renderer_, clock ? std::move(clock) : std::make_shared<vkrender::SteadyRenderClock>())) {
    // before the server listens, so that no init waits for it
    std::string error;
    // A failure is only reported; construction goes on.
    if (!renderer_->PreloadDefaultHeadMap(&error))
        std::fprintf(stderr, "vkrenderd: default head map %s: %s\n",
                     renderer_->config().defaultHeadMap.c_str(), error.c_str());
}

RenderFace::~RenderFace() {
    // The thread was given a reference to the renderer, so it must be gone before renderer_ is
    // destroyed.
    thread_.reset();
}

} // namespace vkserver

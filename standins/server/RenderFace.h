// The server's sound: the rendering core behind the message calls. Listeners, poses, gains,
// live inputs and the properties that change the sound go to the renderer beside the scene;
// levels, sink levels, waves and recorders are answered by it.
#pragma once

#include "ServerOptions.h"
#include "WireProtocol.h"

#include <RenderClock.h>
#include <Renderer.h>

#include <memory>

namespace vkserver {

class ServerState;

class RenderFace {
public:
    // Renders in real time unless another clock is given, from the store folder `store`
    // (seeded with the test signals at first start).
    RenderFace(const ServerOptions& options, const std::string& store,
               std::shared_ptr<vkrender::RenderClock> clock);
    ~RenderFace();
    RenderFace(const RenderFace&) = delete;
    RenderFace& operator=(const RenderFace&) = delete;

    vkrender::Renderer& Renderer() { return *renderer_; }

    // Answers a request whose answer is the renderer's; false for every other request.
    bool Answer(ServerState& state, const WireRequest& request, WireAnswer& answer);
    // Carries a request the scene has taken into the sound.
    void After(ServerState& state, const WireRequest& request);

private:
    std::unique_ptr<vkrender::Renderer> renderer_;
    std::unique_ptr<class RenderThreadHolder> thread_;
};

} // namespace vkserver

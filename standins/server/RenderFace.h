// The server's sound: the rendering core and the thread that renders it. Every face reaches it
// through the scene operations (ServerState::Ops), never directly.
#pragma once

#include "ServerOptions.h"

#include <RenderClock.h>
#include <Renderer.h>

#include <memory>
#include <string>

namespace vkserver {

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

private:
    std::unique_ptr<vkrender::Renderer> renderer_;
    std::unique_ptr<class RenderThreadHolder> thread_;
};

} // namespace vkserver

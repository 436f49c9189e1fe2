// What every face of vkrenderd shares: the scene, the journal, the options and the fault
// budget.
#pragma once

#include "EventQueue.h"
#include "Journal.h"
#include "RenderFace.h"
#include "ServerOptions.h"
#include "rpc/ByteBudget.h"

#include <FileStore.h>
#include <JackOutput.h>
#include <SceneOperations.h>
#include <SceneState.h>

#include <atomic>
#include <memory>

namespace vkserver {

class ServerState {
public:
    static constexpr float kEngineVersion = 2.0f;
    static constexpr float kSampleRate = 48000.0f;

    // `renderClock` paces the rendering (default: the JACK server of --jack when it runs, else
    // real time).
    explicit ServerState(ServerOptions options, vkstandin::SceneState::Clock clock = {},
                         std::shared_ptr<vkrender::RenderClock> renderClock = {});

    const ServerOptions& Options() const { return options_; }
    vkstandin::SceneState& Scene() { return scene_; }
    Journal& Log() { return journal_; }
    vkstandin::FileStore& Store() { return *store_; }
    RenderFace& Render() { return *render_; }
    // The one path of every face to the scene and the renderer.
    vkstandin::SceneOperations& Ops() { return ops_; }
    // Scene changes held for the event clock.
    EventQueue& Events() { return *events_; }
    // Sets the event clock, once what was held for the time it passed has taken effect.
    void SetEventClock(double seconds);
    // The JACK output of --jack; null when not asked for or no server runs.
    vkrender::JackOutput* Jack() { return jack_.get(); }

    // The fault to apply to one answer (or, for Refuse, one connection); None once the budget
    // of --fault-count is spent.
    FaultMode TakeFault(bool connection);
    // The counted field memory every connection's requests draw from (--max-held-bytes).
    rpc::ByteBudget& HeldBytes() { return held_; }

private:
    ServerOptions options_;
    vkstandin::SceneState scene_;
    Journal journal_;
    std::unique_ptr<vkstandin::FileStore> store_;
    std::atomic<int> faultsLeft_;
    std::atomic<int> soundLeft_;
    rpc::ByteBudget held_;
    std::shared_ptr<vkrender::JackOutput> jack_;
    std::unique_ptr<RenderFace> render_;
    vkstandin::SceneOperations ops_;
    std::unique_ptr<EventQueue> events_; // last: its thread uses everything above
};

} // namespace vkserver

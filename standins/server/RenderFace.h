// The server's sound: the rendering core behind the calls of every face. Listeners, poses,
// gains, live inputs and the properties that change the sound go to the renderer beside the
// scene; levels, sink levels, waves and recorders are answered by it. Each face decodes its
// requests into the typed operations; the message face's requests also have a decoder here.
#pragma once

#include "ServerOptions.h"
#include "WireProtocol.h"

#include <RenderClock.h>
#include <RenderProperties.h>
#include <Renderer.h>

#include <memory>
#include <string>
#include <vector>

namespace vkserver {

class ServerState;
struct ExecuteCall;
struct ExecuteReply;

// A call the scene has taken whose effect the renderer follows: the function number and what
// of its fields that function uses.
struct SceneChange {
    int op = 0;
    int object = 0; // the listener, source or medium
    int type = 0;   // the define calls' property; hold_audio's flag
    vkrender::Pose pose{};
    float gain = 0;
    vkrender::PropertyArgs property;
};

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

    // The scene's listener and the renderer's: the scene's result, -3 when no head map loads.
    int Init(ServerState& state, int driver, int head, int sources, int flags);
    // The scene's result, -19 for a live channel the renderer does not have.
    int SelectSource(ServerState& state, int source, int channel);
    // 1 and the source's level in dB, or -2 for no such source.
    int Meter(int source, float* level) const;
    // False when a head map was named that does not load (-3); the scene keeps the rest.
    bool DefineHead(int head, int type, const vkrender::PropertyArgs& value);
    int SinkCount() const;
    // 1 and the levels of at most `count` sinks (at most 64; -120 for none), -5 for a listener
    // not open.
    int SinkLevels(int head, int count, std::vector<float>& levels) const;
    // Waves; `channel` of the open descriptor, -1 without one.
    vkrender::WaveAnswer OpenWave(const std::string& name, int channel);
    vkrender::WaveAnswer ControlWave(int source, int wave, int command, const int32_t* value);
    // A wave control held for an event time: whether it is one (plays, stops, seeks), and the
    // answer it gets now (the wave as it stands, result 1 when the wave is known).
    static bool HeldWaveControl(const WireRequest& request);
    void AnswerHeldWave(const WireRequest& request, WireAnswer& answer);
    int CloseWave(int wave);
    // Answers the Execute calls that are the renderer's (recorders); false for the others.
    bool Execute(const ExecuteCall& call, ExecuteReply& reply);
    // Carries a change the scene has taken into the sound.
    void Apply(const SceneChange& change);

    // The message face: answers a request whose answer is the renderer's (false for every
    // other), and carries a request the scene has taken into the sound.
    bool Answer(ServerState& state, const WireRequest& request, WireAnswer& answer);
    void After(ServerState& state, const WireRequest& request);

private:
    std::unique_ptr<vkrender::Renderer> renderer_;
    std::unique_ptr<class RenderThreadHolder> thread_;
};

} // namespace vkserver

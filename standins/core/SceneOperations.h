// The one path by which a typed operation changes the scene and what is heard, for every face
// of the server and for the engine library: the scene takes the operation first, and the
// renderer follows only what the scene accepted. The answers that are the renderer's (levels,
// waves, recorders) are asked here too, so that no face reaches the renderer itself. Without a
// renderer (a face served on its own) the scene alone.
#pragma once

#include "SceneState.h"

#include <RenderProperties.h>
#include <Renderer.h>

#include <string>
#include <vector>

namespace vkstandin {

class SceneOperations {
public:
    SceneOperations(SceneState& scene, vkrender::Renderer* renderer);

    SceneState& Scene() { return scene_; }
    bool Renders() const { return renderer_ != nullptr; }

    // Listeners: the scene's result; Init gives -3 when the renderer has no head map for it.
    int Init(int driver, int head, int sources, int flags);
    int Close(int driver, int head); // head -1: every listener
    void CloseAll();
    void Reset();
    void Update();
    void Hold(bool on);
    int LocateHead(int head, const Pose& pose);
    int LocateSource(int source, const Pose& pose);
    int Amplify(int source, float gainDb);
    // -19 for a live channel the renderer does not have.
    int SelectSource(int source, int channel);
    // A property as the scene keeps it (`value`) and as the renderer reads it (`sound`). A head
    // map that does not load gives -3 and leaves the scene as it was; a medium above 0 is -3.
    int DefineHead(int head, int type, const PropertyValue& value,
                   const vkrender::PropertyArgs& sound);
    int DefineSource(int source, int type, const PropertyValue& value,
                     const vkrender::PropertyArgs& sound);
    int DefineMedium(int medium, int type, const PropertyValue& value,
                     const vkrender::PropertyArgs& sound);

    // The renderer's answers; without a renderer each fails as for an unknown object.
    // 1 and the source's level in dB (-120 when unknown), or -2 for no such source.
    int Meter(int source, float* level) const;
    int SinkCount() const;
    // Levels in dB of `count` sinks into out; below 0 for a listener that is not open.
    int SinkLevels(int head, float* out, int count) const;
    // 1 and the levels of at most `count` sinks (at most 64), or -5 (no levels) for a listener
    // that is not open.
    int SinkLevels(int head, int count, std::vector<float>& levels) const;
    double SampleRate() const;
    int BlockFrames() const; // frames of one rendered block, 0 without a renderer
    // Waves; `channel` of the open descriptor, -1 without one. The wave number is in the
    // answer's values 4 and 5.
    vkrender::WaveAnswer OpenWave(const std::string& name, int channel);
    // Wave -1 addresses every wave of the source (stop only).
    vkrender::WaveAnswer ControlWave(int source, int wave, int command, const int32_t* value);
    int CloseWave(int wave);
    // The Execute calls that are the renderer's (see RenderExecute); false for the others.
    bool Execute(int32_t kind, int32_t count, const int32_t* values, int cls, int command,
                 const char* textIn, const int32_t* intsIn, int intsInCount, int32_t* intsOut,
                 int intsCapacity, int* intsCount, bool* result);

private:
    SceneState& scene_;
    vkrender::Renderer* renderer_;
};

} // namespace vkstandin

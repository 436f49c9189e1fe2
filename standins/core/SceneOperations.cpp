/*
 * Applies operations to the scene and to an optional renderer so that the two agree. Setters such
 * as LocateHead ask the scene first and pass the change on only for a positive result; head
 * properties go the other way, since the renderer may fail to load them. Levels and waves come
 * from the renderer alone, and a null renderer turns them into failure answers or zeros. The scene
 * and the renderer are held by reference and pointer, so both must outlive this object.
 */
#include "SceneOperations.h"

#include <algorithm>

namespace vkstandin {

namespace {
vkrender::WaveAnswer noWave(int32_t result) {
    vkrender::WaveAnswer w;
    w.result = result;
    return w;
}
} // namespace

SceneOperations::SceneOperations(SceneState& scene, vkrender::Renderer* renderer)
    : scene_(scene), renderer_(renderer) {}

int SceneOperations::Init(int driver, int head, int sources, int flags) {
    int granted = scene_.Init(driver, head, sources, flags);
    // A grant above 0 means the head is in range, so the undo below closes this listener alone and
    // cannot fall into the -1 case that closes all.
    if (granted > 0 && renderer_ && !renderer_->OpenListener(head)) {
        scene_.Close(driver, head);
        return -3; // no head map
    }
    return granted;
}

int SceneOperations::Close(int driver, int head) {
    int r = scene_.Close(driver, head);
    // Head -1 succeeds in the scene too and is passed on as it is.
    if (r > 0 && renderer_) renderer_->CloseListener(head);
    return r;
}

void SceneOperations::CloseAll() {
    scene_.CloseAll();
    if (renderer_) renderer_->CloseAll();
}

void SceneOperations::Reset() {
    scene_.Reset();
    if (renderer_) renderer_->Reset();
}

void SceneOperations::Update() {
    // The scene took each change when it was made; only the renderer has something to commit.
    if (renderer_) renderer_->Commit();
}

void SceneOperations::Hold(bool on) {
    if (renderer_) renderer_->Hold(on);
}

int SceneOperations::LocateHead(int head, const Pose& pose) {
    int r = scene_.LocateHead(head, pose);
    if (r > 0 && renderer_) renderer_->SetListenerPose(head, pose);
    return r;
}

int SceneOperations::LocateSource(int source, const Pose& pose) {
    int r = scene_.LocateSource(source, pose);
    if (r > 0 && renderer_) renderer_->SetSourcePose(source, pose);
    return r;
}

int SceneOperations::Amplify(int source, float gainDb) {
    int r = scene_.Amplify(source, gainDb);
    if (r > 0 && renderer_) renderer_->SetSourceGain(source, gainDb);
    return r;
}

int SceneOperations::SelectSource(int source, int channel) {
    int r = scene_.SelectSource(source, channel);
    // The scene checks only the source number; whether a live channel exists is known to the
    // renderer.
    if (r > 0 && renderer_ && !renderer_->SelectLive(source, channel)) return -19;
    return r;
}

int SceneOperations::DefineHead(int head, int type, const PropertyValue& value,
                                const vkrender::PropertyArgs& sound) {
    // the head map loads first: one that does not load leaves the listener as it was
    if (renderer_ && !vkrender::ApplyHeadProperty(*renderer_, head, type, sound)) return -3;
    return scene_.DefineHead(head, type, value);
}

int SceneOperations::DefineSource(int source, int type, const PropertyValue& value,
                                  const vkrender::PropertyArgs& sound) {
    int r = scene_.DefineSource(source, type, value);
    if (r > 0 && renderer_) vkrender::ApplySourceProperty(*renderer_, source, type, sound);
    return r;
}

int SceneOperations::DefineMedium(int medium, int type, const PropertyValue& value,
                                  const vkrender::PropertyArgs& sound) {
    // Media at or below 0 share one set of properties, as neither the scene's store nor the
    // renderer's call uses the number.
    if (medium > 0) return -3;
    int r = scene_.DefineMedium(medium, type, value);
    if (r > 0 && renderer_) vkrender::ApplyMediumProperty(*renderer_, type, sound);
    return r;
}

int SceneOperations::Meter(int source, float* level) const {
    *level = -120.0f;
    // Without a renderer the -120 set above stays in level.
    return renderer_ && renderer_->SourceLevel(source, level) ? 1 : -2;
}

int SceneOperations::SinkCount() const {
    return renderer_ ? renderer_->SinkCount() : 0;
}

int SceneOperations::SinkLevels(int head, float* out, int count) const {
    return renderer_ ? renderer_->SinkLevels(head, out, count) : -1;
}

int SceneOperations::SinkLevels(int head, int count, std::vector<float>& levels) const {
    // A count of 100 gives 64 entries and -3 gives none; -120 remains wherever the renderer writes
    // nothing.
    levels.assign(size_t(std::clamp(count, 0, 64)), -120.0f);
    // 0 counts as success here; only a negative answer clears the levels.
    if (SinkLevels(head, levels.data(), int(levels.size())) >= 0) return 1;
    levels.clear();
    return -5;
}

int SceneOperations::BlockFrames() const {
    return renderer_ ? renderer_->blockFrames() : 0;
}

double SceneOperations::SampleRate() const {
    return renderer_ ? renderer_->sampleRate() : 0.0;
}

vkrender::WaveAnswer SceneOperations::OpenWave(const std::string& name, int channel) {
    vkrender::WaveInfo info;
    if (!renderer_ || renderer_->OpenWave(name, channel, &info) <= 0) return noWave(0);
    return vkrender::MakeWaveAnswer(1, info, renderer_->sampleRate());
}

vkrender::WaveAnswer SceneOperations::ControlWave(int source, int wave, int command,
                                                  const int32_t* value) {
    if (!renderer_) return noWave(-1);
    bool needsValue = command == vkrender::kWaveSeek || command == vkrender::kWaveSeekMs;
    // A seek must bring a value and other commands must not. This comes before the wave -1 case,
    // so a seek of all waves gives -2 without a value and -1 with one.
    if (needsValue != (value != nullptr)) return noWave(-2);
    if (wave == -1) { // every wave of the source
        // A stop is answered with 1 whether or not the source had waves.
        if (command == vkrender::kWaveStop) renderer_->StopSourceWaves(source);
        return noWave(command == vkrender::kWaveStop ? 1 : -1);
    }
    vkrender::WaveInfo info;
    int result = renderer_->ControlWave(wave, source, command, value, &info);
    // The renderer's -3 is answered as -1; another failure such as -2 passes unchanged.
    if (result < 0) return noWave(result == -3 ? -1 : result);
    return vkrender::MakeWaveAnswer(result, info, renderer_->sampleRate());
}

int SceneOperations::CloseWave(int wave) {
    return renderer_ && renderer_->CloseWave(wave) ? 1 : -1;
}

bool SceneOperations::Execute(int32_t kind, int32_t count, const int32_t* values, int cls,
                              int command, const char* textIn, const int32_t* intsIn,
                              int intsInCount, int32_t* intsOut, int intsCapacity, int* intsCount,
                              bool* result) {
    // Without a renderer this answers false and leaves the outputs untouched.
    return renderer_ &&
           vkrender::RenderExecute(*renderer_, kind, count, values, cls, command, textIn, intsIn,
                                   intsInCount, intsOut, intsCapacity, intsCount, result);
}

} // namespace vkstandin

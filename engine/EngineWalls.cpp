// Walls, ground reflection and reflection paths of the engine.
#include "AttributeDictionary.h"
#include "AttributeIds.h"
#include "MLEngine.h"
#include "MLWallEngines.h"

#include <QsaVaneUni.h>

#include <algorithm>

int MLEngine::NumWalls() const {
    return int(walls_.size());
}

int MLEngine::NumPaths() const {
    return int(paths_.size());
}

namespace {
// Without walls there is still one path for each listener and source, hence walls + 1: 2
// listeners, 3 walls and 4 sources make 2 x 4 x 4 = 32.
int64_t pathCount(int listeners, int walls, int sources) {
    return int64_t(listeners) * (int64_t(walls) + 1) * int64_t(sources);
}
// the floor of ground reflection is one wall more than a start makes
static_assert(int64_t(MLEngine::kMaxListeners) * 2 * MLEngine::kMaxSources <= MLEngine::kMaxPaths);
} // namespace

// Walls are added and dropped at the end, so those that remain keep their index. The path cap can
// bite before kMaxWalls: 16 listeners and 128 sources allow 3 walls, 16 x 4 x 128 = 8192.
bool MLEngine::SetNumWalls(int n) {
    if (n < 0) return false;
    if (n == NumWalls()) return true;
    // refused before the server is asked or a wall is made
    if (n > kMaxWalls || pathCount(NumListeners(), n, NumSources()) > kMaxPaths) return false;
    // The server decides first: after a 0 the walls, the paths and the flag stay as they were.
    if (server_->define_medium(0, 12, n, nullptr) == 0) return false;
    while (NumWalls() > n) walls_.pop_back();
    while (NumWalls() < n) walls_.push_back(std::make_unique<MLWEngine>(NumWalls(), this));
    groundReflection_ = n > 0;
    RebuildPaths();
    return true;
}

bool MLEngine::SetGroundReflection(int value) {
    struct {
        int32_t flag;
        float gain;
    } v{value != 0 ? 1 : 0, groundReflectionGain_};
    if (server_->define_medium(0, 11, 8, &v) < 1) return false;
    groundReflection_ = value != 0;
    if (value != 0) {
        // Wall 0 serves as the floor; if it exists already it is reused, and its mute, pose and
        // amplitude are overwritten.
        if (walls_.empty()) walls_.push_back(std::make_unique<MLWEngine>(0, this));
        MLWEngine& floor = *walls_[0];
        floor.SetInt(vkattr::WallMute, 0);
        floor.SetPose(vkattr::WallLocationDeg, 0, 0, 0, 0, -90, 0);
        floor.SetFloat(vkattr::WallAmplitude, groundReflectionGain_);
    } else if (walls_.size() == 1) {
        walls_.clear();
    } else if (!walls_.empty()) {
        // With more walls the floor is only muted, since removing it would shift the index of the
        // others.
        walls_[0]->SetInt(vkattr::WallMute, 1);
    }
    RebuildPaths();
    return true;
}

void MLEngine::RebuildPaths() {
    const int64_t wanted =
        std::min<int64_t>(pathCount(NumListeners(), NumWalls(), NumSources()), kMaxPaths);
    // An equal total keeps the path objects; any other total replaces them all, and pointers
    // FindWallOrPath gave out die with them.
    if (int64_t(paths_.size()) == wanted) return;
    paths_.clear();
    for (int64_t i = 0; i < wanted; ++i)
        paths_.push_back(std::make_unique<MLPEngine>(int(i), this));
}

AttributeInterface* MLEngine::FindWallOrPath(int object, int attr) {
    switch (AttributeObjectClass(attr)) {
    case kClassWall:
        if (object < 0 || object >= NumWalls()) return nullptr;
        return walls_[size_t(object)].get();
    case kClassPath:
        if (object < 0 || object >= NumPaths()) return nullptr;
        return paths_[size_t(object)].get();
    default:
        return nullptr;
    }
}

void MLEngine::ClearWallsAndPaths() {
    // the walls go with the stop even when the server refuses the count
    SetNumWalls(0);
    walls_.clear();
    // Stop has emptied the listeners and sources by now, so the wanted count is 0 and the paths go
    // too.
    RebuildPaths();
}

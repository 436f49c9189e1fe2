// Walls, ground reflection and reflection paths of the engine.
#include "MLEngine.h"

#include <QsaVaneUni.h>

int MLEngine::NumWalls() const {
    return 0;
}

int MLEngine::NumPaths() const {
    return 0;
}

bool MLEngine::SetNumWalls(int n) {
    return n == NumWalls();
}

bool MLEngine::SetGroundReflection(int value) {
    struct {
        int32_t flag;
        float gain;
    } v{value != 0 ? 1 : 0, groundReflectionGain_};
    if (server_->define_medium(0, 11, 8, &v) < 1) return false;
    groundReflection_ = value != 0;
    RebuildPaths();
    return true;
}

void MLEngine::RebuildPaths() {}

AttributeInterface* MLEngine::FindWallOrPath(int, int) {
    return nullptr;
}

void MLEngine::ClearWallsAndPaths() {
    RebuildPaths();
}

bool MLEngine::SaveData(const char*) {
    return false;
}

bool MLEngine::LoadData(const char*, ProgressMeter*) {
    return false;
}

bool MLEngine::ApplyConfig(const SourceConfig&) {
    return false;
}

bool MLEngine::GetConfig(SourceConfig&) {
    return false;
}

// libFuzzer entry: one extended scene file read from memory, linked, then a few update steps
// with every surface marked as moved.
#include "ObscurationModel.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // the reader reports every object it makes
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!stream) return 0;
    ObscurationModel scene;
    scene.ReadScene(stream, "fuzz", ObscurationModel::kKeywords);
    std::fclose(stream);
    for (int step = 0; step < 2; ++step) {
        for (surface* f : scene.surfaces)
            if (f) f->changeMark = 1;
        scene.UpdateScene();
    }
    return 0;
}

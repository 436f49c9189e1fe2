// libFuzzer entry: one "ASv1" scene file read from memory, then its paths, order and levels.
#include "QSAapp.h"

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
    QSAapp scene(1, 1);
    scene.ReadScene(stream, "fuzz", QSAapp::kKeywords);
    std::fclose(stream);
    scene.UpdateAll();
    return 0;
}

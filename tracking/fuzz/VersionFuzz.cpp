// libFuzzer entry of the version reader: the bytes as a PE image and as a version block.
#include "FileVersionInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFileVersionInfo v;
    v.CreateFromImage(data, size);
    v.CreateFromBlock(data, size);
    return 0;
}

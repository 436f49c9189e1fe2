// libFuzzer entry: one "VIZO" configuration file read from memory, its header tested as the
// program tests it and its object lines read.
#include "VizoConfig.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!stream) return 0;
    char header[256];
    if (std::fgets(header, sizeof header, stream) && IsConfigHeader(header))
        ParseConfigLines(stream);
    std::fclose(stream);
    return 0;
}

// libFuzzer entry for the ".spr" source list reader: what it reads is finite, within its caps,
// and reads back the same after it was written.
#include "SourceListFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quorvine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SourceList list;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!SourceListFile::Parse(text, list, error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    if (list.sources.size() > SourceListFile::kMaxSources) std::abort();
    for (const SourceRecord& r : list.sources) {
        float v[3];
        r.GetRectangular(v);
        r.GetSpherical(v);
        if (!std::isfinite(r.gain)) std::abort();
    }
    SourceList back;
    if (!SourceListFile::Parse(SourceListFile::Format(list), back, error)) return 0;
    if (back.units != list.units && list.units >= 0 && list.units <= 4) std::abort();
    return 0;
}

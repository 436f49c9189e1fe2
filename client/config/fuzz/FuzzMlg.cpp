// libFuzzer entry for the MLG keyword file reader: the text of a file, read into a record of
// three sources as the editor prepares one.
#include "SourceConfigFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SourceConfig config;
    config.SetNumSources(3);
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool read = SourceConfigFile::ReadText(config, text, &error);
    if (read && !error.empty()) std::abort();
    if (config.numSources > SourceConfig::kMaxSources ||
        config.numSources != int(config.sources.size()))
        std::abort();
    for (const auto& s : config.sources)
        if (s->radiationPoints < 0 || s->radiationPoints > SourceConfigSource::kMaxRadiationPoints)
            std::abort();
    SourceConfig copy = config;
    (void)copy.HasTracking();
    return 0;
}

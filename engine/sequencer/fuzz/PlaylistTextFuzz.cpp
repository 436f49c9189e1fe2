// libFuzzer entry for the play-list text reader: bounded entries, none without a name.
#include "PlaylistText.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<PlaylistLine> lines;
    std::string error;
    const bool ok = ParsePlaylistText(text, lines, error);
    if (ok != error.empty() || lines.size() > PlaylistLimits::kMaxEntries) std::abort();
    int last = -1;
    for (const PlaylistLine& l : lines) {
        if (l.name.empty() || l.name.size() > 259 || l.line <= last) std::abort();
        last = l.line;
    }
    return 0;
}

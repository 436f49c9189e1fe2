// libFuzzer entry for the recent-file INI reader: no more entries than kept, each path once.
#include "RecentFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> entries = RecentFiles::Parse(text, RecentFiles::kEntries);
    if (entries.size() > RecentFiles::kEntries) std::abort();
    for (const std::string& e : entries)
        if (e.empty() || std::count(entries.begin(), entries.end(), e) != 1) std::abort();
    return 0;
}

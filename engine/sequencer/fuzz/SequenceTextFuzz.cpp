// libFuzzer entry for the sequence-file text reader: every event it accepts holds an object and
// a time that a sequence can play.
#include "SequenceText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<AttributeValue> events;
    std::string error;
    const bool ok = ParseSequenceText(text, events, error, nullptr);
    if (ok != error.empty()) std::abort();
    for (size_t i = 0; i < events.size(); ++i) {
        const AttributeValue& e = events[i];
        // the first event of a bare list is the reader's own
        if (e.object < 0 || e.object > 16) std::abort();
        if (!(e.time >= 0 && e.time <= SequenceTextLimits::kMaxTime)) std::abort();
    }
    return 0;
}

#include "QsaLegacyLogs.h"

namespace {
// Made before, and destroyed after, the library's transport selection object, so that a
// transport may still write to the logs while it is destroyed.
struct LegacyState {
    std::recursive_mutex serialLock;
    MessageRing messageLog{kQsaLogCapacity};
    MessageRing errorLog{kQsaLogCapacity};
    std::recursive_mutex logLock;
};
LegacyState gLegacy __attribute__((init_priority(200)));
} // namespace

std::recursive_mutex& QsaLegacySerialLock() {
    return gLegacy.serialLock;
}
std::recursive_mutex& QsaLogLock() {
    return gLegacy.logLock;
}
MessageRing& QsaMessageLog() {
    return gLegacy.messageLog;
}
MessageRing& QsaErrorLog() {
    return gLegacy.errorLog;
}

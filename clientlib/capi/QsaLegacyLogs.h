// Library-wide state of the legacy interface: the legacy serial lock, the message log, the error
// log and the log lock that guards both logs and the C API's counters.
//
// Lock order: the legacy serial lock may be held when the log lock is taken, never the reverse.
// The log lock is held only around log and counter accesses, never across a transport call.
#pragma once

#include "MessageRing.h"

#include <mutex>

// Capacity of each log in bytes.
constexpr int kQsaLogCapacity = MessageRing::kDefaultCapacity;

VKCLIENT_API std::recursive_mutex& QsaLegacySerialLock();
VKCLIENT_API std::recursive_mutex& QsaLogLock();
VKCLIENT_API MessageRing& QsaMessageLog();
VKCLIENT_API MessageRing& QsaErrorLog();

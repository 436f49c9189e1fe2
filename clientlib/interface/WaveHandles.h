// The wave handles of the typed-call adapters: made on a successful open with a copy of the
// name, refreshed in place by control calls (the name and the caller's word kept), freed by close.
#pragma once

#include "QsaVaneTypes.h"

#include <functional>

namespace wavehandle {

// `core` fills a fresh handle and answers non-zero on success; null when it fails.
QsaWaveHandle* Open(const char* name, const std::function<int(QsaWaveHandle*)>& core);

// `core` (wave number) closes the wave on the server; the handle is freed in any case.
int Close(QsaWaveHandle* wave, const std::function<int(int)>& core);

// The argument check every control call makes: a value travels with commands 1 and 10 only;
// 0 when the pair is right, -2 for a missing or unexpected value, -1 for an unknown command.
inline int CheckControl(int command, const int* value) {
    if (command == 1 || command == 10) return value ? 0 : -2;
    if ((command >= 2 && command <= 8) || command == 12) return value ? -2 : 0;
    return -1;
}

// The checks of a control command, then `core` (source, wave number, handle to refresh,
// value or null).
using ControlCore = std::function<int(int, int, QsaWaveHandle*, const int*)>;
int Control(int source, QsaWaveHandle* wave, int command, const int* value,
            const ControlCore& core);

} // namespace wavehandle

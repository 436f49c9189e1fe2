/*
 * Manages the life of a client's wave handle around server calls that are passed in as functions,
 * pairing each handle with its own copy of the name.
 */
#include "WaveHandles.h"

#include <cstring>
#include <new>

namespace wavehandle {

QsaWaveHandle* Open(const char* name, const std::function<int(QsaWaveHandle*)>& core) {
    if (!name) return nullptr;
    auto* h = new (std::nothrow) QsaWaveHandle{};
    if (!h) return nullptr;
    if (core(h) == 0) {
        delete h;
        return nullptr;
    }
    size_t n = std::strlen(name) + 1;
    char* copy = new (std::nothrow) char[n];
    if (!copy) {
        delete h;
        return nullptr;
    }
    std::memcpy(copy, name, n);
    h->name = copy;
    h->nameLow = uint32_t(reinterpret_cast<uintptr_t>(copy));
    return h;
}

int Close(QsaWaveHandle* wave, const std::function<int(int)>& core) {
    if (!wave) return -1;
    int r = core(wave->waveNumber());
    wave->setWaveNumber(-1);
    delete[] wave->name;
    delete wave;
    return r;
}

int Control(int source, QsaWaveHandle* wave, int command, const int* value,
            const ControlCore& core) {
    if (int bad = CheckControl(command, value)) return bad;
    if (!wave) {
        // Command 7 alone works without a handle: core gets wave number -1 and a scratch handle
        // whose contents are dropped.
        if (command != 7) return -1;
        QsaWaveHandle scratch{};
        return core(source, -1, &scratch, nullptr);
    }
    // Saved because core may overwrite the whole handle; a lost name pointer would leak the copy
    // and give Close the wrong memory to free.
    char* name = wave->name;
    uint32_t nameLow = wave->nameLow;
    int32_t user = wave->user;
    int r = core(source, wave->waveNumber(), wave, value);
    wave->name = name;
    wave->nameLow = nameLow;
    wave->user = user;
    return r;
}

} // namespace wavehandle

// The engine's table of wave files opened on the server: each distinct description is opened
// once, counted per user and closed with its last user. No lock of its own: the engine calls it
// under the engine lock.
#pragma once

#include "WavefileSignalDesc.h"

#include <map>

class QsaVaneUni;

class MLWaveCache {
public:
    // Longest wait for the connection after an open, and the pause between tests.
    static constexpr int kConnectionWaitMs = 5000;
    static constexpr int kConnectionNapMs = 50;

    explicit MLWaveCache(QsaVaneUni* server) : server_(server) {}
    virtual ~MLWaveCache();
    MLWaveCache(const MLWaveCache&) = delete;
    MLWaveCache& operator=(const MLWaveCache&) = delete;

    // The wave's handle, opened on first use; null when there is no connection, the server
    // refuses the wave, or the connection does not come back within kConnectionWaitMs after
    // the open (the wave is then closed again and nothing stored).
    virtual QsaWaveHandle* Acquire(const WavefileSignalDesc& d);
    // One use fewer; the last closes the wave. False when the description is not held.
    virtual bool Release(const WavefileSignalDesc& d);
    virtual bool Contains(const WavefileSignalDesc& d) const;
    virtual void Clear(bool close);
    // Opens every wave again (after the server lost its waves).
    virtual void Reopen();

    int UseCount(const WavefileSignalDesc& d) const;
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        QsaWaveHandle* handle = nullptr;
        int uses = 0;
    };
    bool Connected();

    QsaVaneUni* server_;
    std::map<WavefileSignalDesc, Entry> entries_;
};

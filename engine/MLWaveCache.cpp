/*
 * Shares open wave handles between users of the same description by counting uses. Acquire opens a
 * wave on first use, Release closes it with the last, and Reopen replaces the handles while
 * keeping the entries.
 */
#include "MLWaveCache.h"

#include <QsaVaneUni.h>

MLWaveCache::~MLWaveCache() {
    Clear(true);
}

bool MLWaveCache::Connected() {
    return server_ && server_->test_avane(0) > 0;
}

QsaWaveHandle* MLWaveCache::Acquire(const WavefileSignalDesc& d) {
    if (!Connected()) return nullptr;
    auto it = entries_.find(d);
    if (it != entries_.end()) {
        ++it->second.uses;
        return it->second.handle;
    }
    QsaWaveHandle* handle = server_->open_wave_ex(d.name.c_str(), &d.desc, int(sizeof d.desc));
    if (!handle) return nullptr;
    // The new handle is recorded only once the connection answers. Waiting is counted in naps, and
    // when the limit is reached the handle is closed, so no entry is left behind.
    for (int waited = 0; !Connected(); waited += kConnectionNapMs) {
        if (waited >= kConnectionWaitMs) {
            server_->close_wave(handle);
            return nullptr;
        }
        server_->client_nap(kConnectionNapMs);
    }
    entries_.emplace(d, Entry{handle, 1});
    return handle;
}

bool MLWaveCache::Release(const WavefileSignalDesc& d) {
    auto it = entries_.find(d);
    if (it == entries_.end()) return false;
    // Only the last user closes the handle.
    if (it->second.uses > 1) {
        --it->second.uses;
        return true;
    }
    if (it->second.handle && server_) server_->close_wave(it->second.handle);
    entries_.erase(it);
    return true;
}

bool MLWaveCache::Contains(const WavefileSignalDesc& d) const {
    return entries_.count(d) != 0;
}

int MLWaveCache::UseCount(const WavefileSignalDesc& d) const {
    auto it = entries_.find(d);
    return it == entries_.end() ? 0 : it->second.uses;
}

// Ignores use counts. With close false the handles are forgotten but not closed.
void MLWaveCache::Clear(bool close) {
    if (close && server_)
        for (auto& [desc, entry] : entries_)
            if (entry.handle) server_->close_wave(entry.handle);
    entries_.clear();
}

void MLWaveCache::Reopen() {
    if (!server_) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Taken before a possible erase, which invalidates it.
        auto next = std::next(it);
        bool wasOpen = it->second.handle != nullptr;
        if (wasOpen) server_->close_wave(it->second.handle);
        // Handles given out earlier are closed by now, so users need the new one. A failed open
        // stores null, which is why closing tests for it.
        it->second.handle = server_->open_wave_ex(it->first.name.c_str(), &it->first.desc,
                                                  int(sizeof it->first.desc));
        if (!wasOpen) {
            if (it->second.uses > 1) {
                --it->second.uses;
            } else {
                if (it->second.handle) server_->close_wave(it->second.handle);
                entries_.erase(it);
            }
        }
        it = next;
    }
}

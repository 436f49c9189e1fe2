// The reading side of the tracking shared memory. A reader also creates a bin that does not
// exist yet, so a client may start before the tracking server.
#pragma once

#include "ASyncTrak.h"

class VKCLIENT_API ASyncTrakSlave : public ASyncTrak {
public:
    explicit ASyncTrakSlave(int id = 0, int bins = 1) : ASyncTrak(id, bins) {}

    // Waits for a frame after last_count: true when the current bin's count is above it
    // afterwards; false on time-out, when the count went backwards or without an event. Each
    // of its three waits lasts at most ms; it always returns with the mutex released.
    bool WaitForNextData(unsigned last_count, int ms);
    bool WaitForNextData(int last_count, int ms) {
        return WaitForNextData(unsigned(last_count), ms);
    }

private:
    bool open_bin(int bin) override;
};

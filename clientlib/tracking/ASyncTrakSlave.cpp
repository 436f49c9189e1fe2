#include "ASyncTrakSlave.h"

bool ASyncTrakSlave::open_bin(int bin) {
    // A mapping nobody else holds gets the default record while no other process can see it.
    if (!create_mapping(bin)) return false;
    if (!map_shared_memory(bin, 0)) return false;
    if (!create_mutex(bin)) return close_bin(bin);
    return true;
}

bool ASyncTrakSlave::WaitForNextData(unsigned last_count, int ms) {
    SimpleEvent* ev = event(bin_);
    if (!ev || !ev->Handle()) return false;
    if (!Secure(ms)) return false;
    unsigned count = Count();
    if (count < last_count) {
        Release();
        return false;
    }
    if (count == last_count) {
        // Reset under the mutex: the writer sets the event only while holding it, after the
        // count moved, so a frame published from here on is seen.
        ev->Reset();
        const unsigned generation = ev->Generation();
        Release();
        if (!ev->WaitSince(generation, wait_limit(ms))) return false;
        if (!Secure(ms)) return false;
        count = Count();
    }
    Release();
    return last_count < count;
}

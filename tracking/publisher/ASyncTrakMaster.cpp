/*
 * Publishes tracking frames into shared memory bins for readers to pick up. The usual cycle is
 * Secure, which takes the current bin's mutex and stamps time_in, then the Set calls, then
 * Publish, then Release. Publishing under the mutex only marks the event and notes the bin in
 * pendingWakes_; Release wakes the readers once the mutex is free. The setters do not take the
 * mutex themselves and return false when the bin or station cannot be accessed.
 */
#include "ASyncTrakMaster.h"

#include "platform/NamedMutex.h"

#include <cstring>

// Closing must happen here, while this class's Secure and Release are still the ones called; in
// the base destructor the bins could no longer be marked inactive.
ASyncTrakMaster::~ASyncTrakMaster() {
    ASyncTrakMaster::close_all();
}

bool ASyncTrakMaster::open_bin(int bin) {
    if (!create_mapping(bin) || !map_shared_memory(bin, 0)) return close_bin(bin);
    if (!create_mutex(bin)) return close_bin(bin);
    // Every open starts the bin afresh, whatever a reader or an earlier writer left in it. A
    // mutex abandoned by a writer that died counts as taken.
    switch (mutex_[bin]->Lock(kLongestWaitMs)) {
    case NamedMutex::LockResult::Acquired:
    case NamedMutex::LockResult::Recovered:
        *view_[bin] = TrackerData();
        // Has to follow the reset, which overwrites the whole block.
        view_[bin]->active = 1;
        view_[bin]->sample_rate = 0.0;
        mutex_[bin]->Unlock();
        break;
    default:
        break; // left as it was
    }
    return true;
}

bool ASyncTrakMaster::Secure(int ms) {
    if (!ASyncTrak::Secure(ms)) return false;
    ctdp()->time_in = CurrentTime();
    return true;
}

// Selecting bin b first makes Secure, ctdp and Release act on it; a bin that cannot be selected is
// skipped. If the mutex is not obtained in time, the active mark stays and the base close still
// follows.
bool ASyncTrakMaster::close_all() {
    for (int b = 0; b < kTrakBins; ++b) {
        if (CurrentBin(b) != b) continue;
        if (Secure(kLongestWaitMs)) {
            ctdp()->active = 0;
            Release();
        }
    }
    const bool result = ASyncTrak::close_all();
    pendingWakes_ = 0;
    return result;
}

bool ASyncTrakMaster::SetTimeIn(double t) {
    if (!ctdp()) return false;
    ctdp()->time_in = t;
    return true;
}

bool ASyncTrakMaster::Publish(unsigned count) {
    TrackerData* d = ctdp();
    if (!d) return false;
    // With 41 stored, Publish(0) gives 42 and Publish(7) gives 7. Count and time_out are written
    // before the event is signalled, so a woken reader finds both.
    d->count = count != 0 ? count : d->count + 1;
    d->time_out = CurrentTime();
    return SignalData();
}

bool ASyncTrakMaster::SignalData() {
    SimpleEvent* ev = event(bin_);
    if (!ev || !ev->Handle()) return false;
    if (!held_ || heldBin_ != bin_) return ev->Set();
    // One bit per bin, so bin 2 adds 4.
    pendingWakes_ |= 1u << bin_;
    return ev->Mark();
}

bool ASyncTrakMaster::Release() {
    const bool released = ASyncTrak::Release();
    // If the mutex is still held after the base call, the wakes stay pending for a later Release.
    if (!held_) wake_readers();
    return released;
}

void ASyncTrakMaster::wake_readers() {
    for (int b = 0; pendingWakes_ && b < kTrakBins; ++b) {
        if (!(pendingWakes_ & (1u << b))) continue;
        pendingWakes_ &= ~(1u << b);
        if (SimpleEvent* ev = event(b)) ev->Wake();
    }
}

bool ASyncTrakMaster::SetFlags(unsigned value) {
    if (!ctdp()) return false;
    ctdp()->flags = value;
    return true;
}

bool ASyncTrakMaster::SetFlag(int bit) {
    // Bits 4 to 7 and 8 to 11 are also written by SetComponents and SetUnits, so SetFlag(9) alters
    // the units.
    if (!ready_for_access(0) || bit < 0 || bit > 15) return false;
    ctdp()->flags |= 1u << bit;
    return true;
}

bool ASyncTrakMaster::ClearFlag(int bit) {
    if (!ready_for_access(0) || bit < 0 || bit > 15) return false;
    ctdp()->flags &= ~(1u << bit);
    return true;
}

bool ASyncTrakMaster::Set(int station, const vctr6& v) {
    if (!ready_for_access(station)) return false;
    ctdp()->vector[station] = v;
    return true;
}

bool ASyncTrakMaster::Set(int station, const vctr3& p) {
    if (!ready_for_access(station)) return false;
    vctr6& s = ctdp()->vector[station];
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    return true;
}

bool ASyncTrakMaster::Set(int station, const euler& e) {
    if (!ready_for_access(station)) return false;
    vctr6& s = ctdp()->vector[station];
    s.yaw = e.yaw;
    s.pitch = e.pitch;
    s.roll = e.roll;
    return true;
}

bool ASyncTrakMaster::Set(int station, const quaternion& q) {
    if (!ready_for_access(station)) return false;
    ctdp()->quat[station] = q;
    return true;
}

bool ASyncTrakMaster::SetStationMask(unsigned mask) {
    if (!ctdp()) return false;
    ctdp()->station_mask = mask;
    ctdp()->flags = (ctdp()->flags & ~kTrakFlagStationBits) | (mask & kTrakFlagStationBits);
    return true;
}

bool ASyncTrakMaster::SetComponents(unsigned components) {
    if (!ctdp()) return false;
    // Only the low four bits count: 0x13 is stored as 0x30.
    ctdp()->flags = (ctdp()->flags & ~kTrakFlagComponents) | ((components & 0xF) << 4);
    return true;
}

bool ASyncTrakMaster::SetUnits(unsigned units) {
    if (!ctdp()) return false;
    ctdp()->flags = (ctdp()->flags & ~kTrakFlagUnits) | ((units & 0xF) << 8);
    return true;
}

bool ASyncTrakMaster::SetSampleRate(double hz) {
    if (!ctdp()) return false;
    ctdp()->sample_rate = hz;
    return true;
}

bool ASyncTrakMaster::SetDigiState(unsigned bits, unsigned mask) {
    if (!ctdp()) return false;
    // Bits outside the mask survive: old state 8, bits 5 and mask 3 give 1 | 8 = 9.
    ctdp()->digi_state = (bits & mask) | (ctdp()->digi_state & ~mask);
    return true;
}

bool ASyncTrakMaster::SetDigiState(int bit, bool on) {
    if (!ctdp() || bit < 0 || bit > 31) return false;
    if (on)
        ctdp()->digi_state |= 1u << bit;
    else
        ctdp()->digi_state &= ~(1u << bit);
    return true;
}

bool ASyncTrakMaster::SetDescriptor(const char* text) {
    if (!ready_for_access(0) || !text || !*text) return false;
    const size_t n = strnlen(text, kTrakDescriptorSize - 1);
    std::memcpy(ctdp()->descriptor, text, n);
    ctdp()->descriptor[n] = '\0';
    return true;
}

/*
 * Maps the shared tracking records of one device, a record per bin, and reads poses, counters and
 * flags out of them. Open builds the mapping, view, mutex and event of the bins in binMask_
 * through open_bin, which ASyncTrakSlave implements; CurrentBin then selects the bin that the
 * accessors work on. The accessors take no lock, so a caller who needs values from one and the
 * same frame brackets them with Secure and Release. On a bin that is not mapped they answer zero,
 * false or null.
 */
#include "ASyncTrak.h"

#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

const float ASyncTrak::Version = 1.44f;
// One character stands for each index: device 10 is A and bin 11 is B, so that record is named
// ASyncTrakShMemAB.
const char ASyncTrak::s_NameIndexMap[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char ASyncTrak::s_ShMemNameBase[] = "ASyncTrakShMem";
const char ASyncTrak::s_MutexNameBase[] = "ASyncTrakMutex";

namespace {
// Range check made before a caller's bin indexes the per-bin arrays or a name character.
bool validBin(int bin) {
    return bin >= 0 && bin < kTrakBins;
}
} // namespace

// Arguments out of range fall back instead of failing: a bad id becomes 0 and a bad bin count
// becomes 1. The mask has one bit per bin, so 3 bins give (1 << 3) - 1 = 7. Only the base names
// are copied here; set_kernel_names adds the index characters.
ASyncTrak::ASyncTrak(int id, int bins)
    : id_(id < 0 || id >= kTrakDevices ? 0 : id),
      binMask_((1u << (bins < 1 || bins > kTrakBins ? 1 : bins)) - 1),
      shMemBaseLength_(int(std::strlen(s_ShMemNameBase))),
      mutexBaseLength_(int(std::strlen(s_MutexNameBase))) {
    std::memcpy(mapName_, s_ShMemNameBase, size_t(shMemBaseLength_));
    std::memcpy(mutexName_, s_MutexNameBase, size_t(mutexBaseLength_));
    timeBase_.Start();
}

ASyncTrak::~ASyncTrak() {
    ASyncTrak::close_all();
}

// Remembers the bin it locked, so that Release finds the right mutex even after CurrentBin has
// moved on. Returns false without waiting when the current bin is not mapped.
bool ASyncTrak::Secure(int ms) {
    NamedMutex* m = cmxh();
    if (!ctdp() || !m) return false;
    if (held_ && heldBin_ != bin_) Release(); // one held bin per object
    switch (m->Lock(wait_limit(ms))) {
    // Both results leave this object owning the mutex, so both have to be recorded for Release.
    case NamedMutex::LockResult::Acquired:
    case NamedMutex::LockResult::Recovered:
        held_ = true;
        heldBin_ = bin_;
        return true;
    default:
        return false;
    }
}

bool ASyncTrak::Release() {
    // With nothing held there is nothing to unlock; the answer only tells whether the current bin
    // is open.
    if (!held_) return ctdp() && cmxh();
    // After Secure on bin 0 and CurrentBin(1), heldBin_ is still 0, and that is the mutex to
    // unlock.
    NamedMutex* m = validBin(heldBin_) ? mutex_[heldBin_].get() : nullptr;
    if (!m) return false;
    if (m->Unlock()) {
        held_ = false;
        heldBin_ = -1;
    }
    return !held_;
}

// The lock goes back before the mutexes are destroyed. The result is false whatever happened, so
// it does not report success.
bool ASyncTrak::close_all() {
    Release();
    for (int b = 0; b < kTrakBins; ++b) {
        close_bin(b);
        destroy_event(b);
    }
    held_ = false;
    heldBin_ = -1;
    return false;
}

bool ASyncTrak::create_event(int bin) {
    if (!validBin(bin)) return false;
    event_[bin].reset();
    char text[256];
    // Device and bin are decimal here, unlike in the other two names, and SimpleEvent appends
    // Event: device 10, bin 11 gives VkTrackDataPublishedEvent-Dev10-Bin11Event.
    std::snprintf(text, sizeof text, "VkTrackDataPublishedEvent-Dev%d-Bin%d", id_, bin);
    try {
        event_[bin] = std::make_unique<SimpleEvent>(false, text);
    } catch (...) {
        // a bin without its event still opens; waiting for its frames fails
    }
    return true;
}

// Does nothing when the current bin is already open. Otherwise complete bins are kept, and
// incomplete ones are closed and, if in the mask, opened afresh. True means that at least one bin
// of the mask is open, not that all are.
bool ASyncTrak::Open() {
    if (Opened()) return true;
    unsigned opened = binMask_;
    for (int b = 0; b < kTrakBins; ++b) {
        if (view_[b] && mapping_[b] && mutex_[b]) continue;
        close_bin(b);
        if (!(binMask_ & (1u << b))) continue;
        // The two name buffers are shared by all bins, and create_mapping and create_mutex read
        // them, so they must be rewritten before open_bin runs.
        set_kernel_names(b);
        bool ok = false;
        try {
            ok = open_bin(b);
        } catch (...) {
            // A throw may come after the mapping was made; closing leaves no half-open bin behind.
            close_bin(b);
        }
        create_event(b);
        if (!ok) opened &= ~(1u << b);
    }
    return opened != 0;
}

// Closes everything and takes the id for the next Open. A negative id only closes; one that is too
// large keeps the old id and returns false.
bool ASyncTrak::Reset(int id) {
    close_all();
    if (id < 0) return true;
    if (id < kTrakDevices) id_ = id;
    return id_ == id;
}

// A bin that is not open leaves the selection as it was, so callers compare the result with what
// they asked for.
int ASyncTrak::CurrentBin(int bin) {
    if (validBin(bin) && view_[bin] && mutex_[bin]) bin_ = bin;
    return bin_;
}

bool ASyncTrak::Opened() const {
    return view_[bin_] && mapping_[bin_] && mutex_[bin_];
}

double ASyncTrak::CurrentTime() const {
    timeBase_.Read();
    return timeBase_.Elapsed();
}

// The constant false lets a failing step write return close_bin(bin) to clean up and report the
// failure together.
bool ASyncTrak::close_bin(int bin) {
    if (!validBin(bin)) return false;
    // the mutex gives back what this object still holds of it as it closes
    if (held_ && heldBin_ == bin) {
        held_ = false;
        heldBin_ = -1;
    }
    mutex_[bin].reset();
    // The view points into the mapping, so it is cleared before the mapping is let go.
    view_[bin] = nullptr;
    mapping_[bin].reset();
    return false;
}

bool ASyncTrak::already_open(int bin) {
    if (validBin(bin) && view_[bin] && mapping_[bin] && mutex_[bin]) return true;
    close_bin(bin);
    return false;
}

bool ASyncTrak::destroy_event(int bin) {
    if (!validBin(bin)) return false;
    event_[bin].reset();
    return true;
}

bool ASyncTrak::set_kernel_names(int bin) {
    if (!validBin(bin)) return false;
    mapName_[shMemBaseLength_] = s_NameIndexMap[id_];
    mapName_[shMemBaseLength_ + 1] = s_NameIndexMap[bin];
    mutexName_[mutexBaseLength_] = s_NameIndexMap[id_];
    mutexName_[mutexBaseLength_ + 1] = s_NameIndexMap[bin];
    return true;
}

bool ASyncTrak::map_shared_memory(int bin, int /*access: every view is read-write*/) {
    if (!validBin(bin) || !mapping_[bin]) return false;
    view_[bin] = static_cast<TrackerData*>(mapping_[bin]->Data());
    if (!view_[bin]) return close_bin(bin);
    return true;
}

bool ASyncTrak::create_mapping(int bin) {
    if (!validBin(bin)) return false;
    // The callback constructs the default record in the mapped bytes, which makes a new bin read
    // as inactive.
    mapping_[bin] = SharedMemory::Open(mapName_, sizeof(TrackerData),
                                       [](void* data, size_t) { new (data) TrackerData(); });
    return mapping_[bin] != nullptr;
}

bool ASyncTrak::create_mutex(int bin) {
    if (!validBin(bin)) return false;
    mutex_[bin] = NamedMutex::Open(mutexName_);
    return mutex_[bin] != nullptr;
}

bool ASyncTrak::ready_for_access(int station) const {
    return ctdp() && station >= 0 && station < kTrakStations;
}

TrackerData* ASyncTrak::ctdp() const {
    return view_[bin_];
}
SharedMemory* ASyncTrak::cmfh() const {
    return mapping_[bin_].get();
}
NamedMutex* ASyncTrak::cmxh() const {
    return mutex_[bin_].get();
}

unsigned ASyncTrak::Count() const {
    return ctdp() ? ctdp()->count : 0;
}
double ASyncTrak::TimeOut() const {
    return ctdp() ? ctdp()->time_out : 0.0;
}
double ASyncTrak::TimeIn() const {
    return ctdp() ? ctdp()->time_in : 0.0;
}
unsigned ASyncTrak::Flags() const {
    return ctdp() ? ctdp()->flags : 0;
}
// Bits 4 to 7 of the flags; Units takes bits 8 to 11. Flags of 0x1315 give 1 component and units
// 3.
unsigned ASyncTrak::Components() const {
    return (Flags() >> 4) & 0xF;
}
unsigned ASyncTrak::Units() const {
    return (Flags() >> 8) & 0xF;
}
// Above 4095 means that some bit from 12 upwards is set.
bool ASyncTrak::DigiActive() const {
    return Flags() > 4095;
}
unsigned ASyncTrak::DigiState() const {
    return ctdp() ? ctdp()->digi_state : 0;
}

// The range is tested before the shift, because shifting by a negative count or by 32 is
// undefined.
bool ASyncTrak::DigiState(int bit) const {
    return bit >= 0 && bit < 32 && ((DigiState() >> bit) & 1u);
}

bool ASyncTrak::Active() const {
    return ctdp() && ctdp()->active;
}
double ASyncTrak::SampleRate() const {
    return ctdp() ? ctdp()->sample_rate : 0.0;
}

// Shared text may lack a terminator, so it is copied and its last byte forced to zero. The next
// call overwrites the returned buffer.
const char* ASyncTrak::Descriptor() const {
    const TrackerData* d = ctdp();
    if (!d) return nullptr;
    std::memcpy(descriptorCopy_, d->descriptor, sizeof descriptorCopy_);
    descriptorCopy_[sizeof descriptorCopy_ - 1] = '\0';
    return descriptorCopy_;
}

int ASyncTrak::DeviceDriverID() const {
    return ctdp() ? ctdp()->device_id : 0;
}

// Stations 0 to 3 come from the flags and the rest from the mask word: mask 0x80000030 with flags
// 0x5 gives 0x80000035.
unsigned ASyncTrak::StationMask() const {
    const TrackerData* d = ctdp();
    return d ? (d->station_mask & ~0xFu) | (d->flags & 0xFu) : 0;
}

bool ASyncTrak::StationActive(int station) const {
    const TrackerData* d = ctdp();
    return d && d->active && station >= 0 && station < kTrakStations &&
           ((d->station_mask >> station) & 1u);
}

int ASyncTrak::StationsActive() const {
    return std::popcount(StationMask());
}

// Either flag is enough. The half whose flag is missing stays zero, and so does all of v on
// failure.
bool ASyncTrak::Get(int station, vctr6& v) const {
    v = vctr6{};
    if (!ready_for_access(station)) return false;
    const unsigned f = ctdp()->flags;
    if (!(f & (kTrakFlagPosition | kTrakFlagEuler))) return false;
    const vctr6& s = ctdp()->vector[station];
    if (f & kTrakFlagPosition) {
        v.x = s.x;
        v.y = s.y;
        v.z = s.z;
    }
    if (f & kTrakFlagEuler) {
        v.yaw = s.yaw;
        v.pitch = s.pitch;
        v.roll = s.roll;
    }
    return true;
}

bool ASyncTrak::Get(int station, vctr3& p) const {
    if (!ready_for_access(station) || !(ctdp()->flags & kTrakFlagPosition)) {
        p = vctr3{};
        return false;
    }
    p = ctdp()->vector[station].Position();
    return true;
}

bool ASyncTrak::Get(int station, euler& e) const {
    if (!ready_for_access(station) || !(ctdp()->flags & kTrakFlagEuler)) {
        e = euler{};
        return false;
    }
    e = ctdp()->vector[station].Angles();
    return true;
}

// On failure q becomes the identity 1, 0, 0, 0 rather than keeping the caller's values.
bool ASyncTrak::Get(int station, quaternion& q) const {
    if (!ready_for_access(station) || !(ctdp()->flags & kTrakFlagQuaternion)) {
        q = quaternion{};
        return false;
    }
    q = ctdp()->quat[station];
    return true;
}

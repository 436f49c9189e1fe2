// The kernel objects of one tracking device id: per bin a shared TrackerData record, a mutex
// that guards it and an event the writer sets after each frame. The reader (ASyncTrakSlave) and
// the writer (ASyncTrakMaster) derive from it and differ in how they create a bin and its event.
#pragma once

#include "SimpleEvent.h"
#include "TrackerData.h"
#include "TrakTimeBase.h"
#include "TrakTypes.h"

#include <memory>

class NamedMutex;
class SharedMemory;

constexpr int kTrakDevices = 16;
constexpr int kTrakBins = 16;

class VKCLIENT_API ASyncTrak {
public:
    static const float Version;
    static const char s_NameIndexMap[];
    static const char s_ShMemNameBase[];
    static const char s_MutexNameBase[];
    // Longest wait of an operation asked to wait without limit (ms -1).
    static constexpr int kLongestWaitMs = 10000;

    // id outside 0..15 becomes 0; bins outside 1..16 becomes 1 (bins 0 to bins - 1 are opened).
    explicit ASyncTrak(int id = 0, int bins = 1);
    virtual ~ASyncTrak();
    ASyncTrak(const ASyncTrak&) = delete;
    ASyncTrak& operator=(const ASyncTrak&) = delete;

    // Takes the current bin's mutex within ms milliseconds (-1: up to kLongestWaitMs). A mutex
    // whose holder died is made consistent and counts as taken.
    virtual bool Secure(int ms);
    // Gives back the mutex of the bin this object secured.
    virtual bool Release();

protected:
    virtual bool open_bin(int bin) = 0;

public:
    virtual bool close_all();
    virtual bool create_event(int bin);

    int Id() const { return id_; }
    bool Open();
    bool Reset(int id);
    int CurrentBin(int bin);
    int CurrentBin() const { return bin_; }
    bool Opened() const;
    double CurrentTime() const;
    std::unique_ptr<NamedMutex>* Mutex() { return mutex_; }

    // Reading accessors of the current bin; they take no lock.
    unsigned Count() const;
    double TimeOut() const;
    double Time() const { return TimeOut(); }
    double TimeIn() const;
    unsigned Flags() const;
    unsigned Components() const;
    unsigned Units() const;
    bool DigiActive() const;
    unsigned DigiState() const;
    bool DigiState(int bit) const;
    bool Active() const;
    double SampleRate() const;
    // A copy of the descriptor text, always terminated within its 128 bytes; valid until the
    // next call on this object. Null when the bin is not mapped.
    const char* Descriptor() const;
    int DeviceDriverID() const;
    unsigned StationMask() const;
    bool StationActive(int station) const;
    int StationsActive() const;

    bool Get(int station, vctr6& v) const;
    bool Get(int station, vctr3& p) const;
    bool Get(int station, euler& e) const;
    bool Get(int station, quaternion& q) const;

protected:
    bool close_bin(int bin);
    bool already_open(int bin);
    bool destroy_event(int bin);
    bool set_kernel_names(int bin);
    bool map_shared_memory(int bin, int access);
    bool ready_for_access(int station) const;
    TrackerData* ctdp() const;
    SharedMemory* cmfh() const;
    NamedMutex* cmxh() const;

    // For open_bin: create or open the current names' mapping and mutex of a bin. A mapping that
    // no other process holds is initialised with the default record.
    bool create_mapping(int bin);
    bool create_mutex(int bin);
    const char* mapping_name() const { return mapName_; }
    const char* mutex_name() const { return mutexName_; }
    SimpleEvent* event(int bin) const {
        return bin >= 0 && bin < kTrakBins ? event_[bin].get() : nullptr;
    }
    static int wait_limit(int ms) { return ms < 0 ? kLongestWaitMs : ms; }

    int id_;
    int bin_ = 0;
    bool held_ = false;
    int heldBin_ = -1; // the bin whose mutex held_ refers to
    unsigned binMask_;
    TrackerData* view_[kTrakBins] = {};
    std::unique_ptr<SharedMemory> mapping_[kTrakBins];
    std::unique_ptr<NamedMutex> mutex_[kTrakBins];
    std::unique_ptr<SimpleEvent> event_[kTrakBins];
    mutable TrakTimeBase timeBase_;
    int shMemBaseLength_;
    int mutexBaseLength_;
    char mutexName_[32] = {};
    char mapName_[32] = {};
    mutable char descriptorCopy_[kTrakDescriptorSize] = {};
};

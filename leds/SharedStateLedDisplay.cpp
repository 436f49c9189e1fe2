/*
 * Keeps a word of lamp bits and a mode in shared memory and turns them into the byte for a port.
 * Changes take the named mutex through Hold, edit record 0 and write the port before letting go,
 * so the bytes reach the port in the order of the changes. If the mutex or the memory cannot be
 * had at construction, header_ stays null and later calls return false or 0.
 */
#include "SharedStateLedDisplay.h"

#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"

#include <cstring>

// Holds the display's mutex for a scope, when it could be had within the bounded wait.
class SharedStateLedDisplay::Hold {
public:
    Hold(NamedMutex* mutex, int ms) : mutex_(mutex) {
        if (!mutex_) return;
        auto r = mutex_->Lock(ms);
        // Recovered counts as held too, so it is unlocked like a normal acquisition.
        held_ = r == NamedMutex::LockResult::Acquired || r == NamedMutex::LockResult::Recovered;
    }
    ~Hold() {
        if (held_) mutex_->Unlock();
    }
    explicit operator bool() const { return held_; }

private:
    NamedMutex* mutex_;
    bool held_ = false;
};

SharedStateLedDisplay::SharedStateLedDisplay(std::unique_ptr<LedPort> port, const std::string& name,
                                             int records)
    : port_(std::move(port)) {
    if (records < 1) records = 1;
    mutex_ = NamedMutex::Open(name.c_str());
    // Taken before the memory is opened and kept to the end, so that another opener cannot read
    // the header while the first is still clearing it.
    Hold hold(mutex_.get(), kLockWaitMs);
    size_t size = sizeof(LedSharedHeader) + sizeof(LedRecord) * static_cast<size_t>(records);
    memory_ = SharedMemory::Open((name + "Mem").c_str(), size);
    if (!memory_ || memory_->Size() < size || !hold) {
        memory_.reset();
        return;
    }
    header_ = static_cast<LedSharedHeader*>(memory_->Data());
    records_ =
        reinterpret_cast<LedRecord*>(static_cast<char*>(memory_->Data()) + sizeof(LedSharedHeader));
    made_ = memory_->Fresh();
    if (made_) {
        std::memset(memory_->Data(), 0, size);
        header_->attached = 1;
        header_->recordCount = records;
        // The lamps keep the state the port holds.
        uint8_t byte = 0;
        if (port_ && port_->Read(&byte)) records_[0].bits = byte;
    } else {
        ++header_->attached;
    }
    attached_ = true;
}

SharedStateLedDisplay::~SharedStateLedDisplay() {
    port_.reset();
    if (header_ && attached_) {
        // The inner scope matters: Hold unlocks through the mutex, so it must be gone before
        // mutex_ is reset below.
        Hold hold(mutex_.get(), kLockWaitMs);
        if (hold) --header_->attached;
    }
    memory_.reset();
    mutex_.reset();
}

uint8_t SharedStateLedDisplay::PortByte(int32_t bits, int32_t mode) {
    uint32_t b = static_cast<uint32_t>(bits);
    uint32_t high = (b >> 8) & 0xFF;
    if (mode == 1) return static_cast<uint8_t>(((b >> 15) & 0x3E) | ((b & 0x4) ? 1 : 0) | high);
    return static_cast<uint8_t>((b & 0x1F) | high);
}

bool SharedStateLedDisplay::SetBit(unsigned index, bool on) {
    if (index > kMaxBit || !header_) return false;
    Hold hold(mutex_.get(), kLockWaitMs);
    if (!hold) return false;
    uint32_t bits = static_cast<uint32_t>(records_[0].bits);
    uint32_t mask = 1u << index;
    bits = on ? (bits | mask) : (bits & ~mask);
    records_[0].bits = static_cast<int32_t>(bits);
    // The result is not passed on: true means that the word was changed, even without a port.
    // Write() does report the port's result.
    WriteLocked();
    return true;
}

bool SharedStateLedDisplay::SetMode(int mode) {
    if (!header_) return false;
    Hold hold(mutex_.get(), kLockWaitMs);
    if (!hold) return false;
    records_[0].mode = mode;
    WriteLocked();
    return true;
}

bool SharedStateLedDisplay::Write() {
    if (!header_) return false;
    Hold hold(mutex_.get(), kLockWaitMs);
    return hold && WriteLocked();
}

// The caller must hold the mutex, as bits and mode have to belong to the same change.
bool SharedStateLedDisplay::WriteLocked() {
    return port_ && port_->Write(PortByte(records_[0].bits, records_[0].mode));
}

int32_t SharedStateLedDisplay::Bits() const {
    return header_ ? records_[0].bits : 0;
}
int32_t SharedStateLedDisplay::Mode() const {
    return header_ ? records_[0].mode : 0;
}
int32_t SharedStateLedDisplay::Attached() const {
    return header_ ? header_->attached : 0;
}

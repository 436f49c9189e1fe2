// A row of lamps on the data lines of a port. The lamp word lives in named shared memory, so
// every process that opens the display sees and changes the same word; a named mutex serialises
// the changes, and after each change the port byte is written.
#pragma once

#include "LedPort.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SharedMemory;
class NamedMutex;

struct LedRecord {
    int32_t bits;
    int32_t reserved;
    int32_t mode;
};
static_assert(sizeof(LedRecord) == 12);

struct LedSharedHeader {
    int32_t attached;
    int32_t recordCount;
    uint8_t reserved[56];
};
static_assert(sizeof(LedSharedHeader) == 64);
static_assert(offsetof(LedSharedHeader, recordCount) == 4);

class SharedStateLedDisplay {
public:
    static constexpr const char* kName = "Velkor_SharedState_LEDDisplay";
    static constexpr unsigned kMaxBit = 20;
    // How long a change waits for another process's change before it is skipped.
    static constexpr int kLockWaitMs = 500;

    // Opens the shared state (mutex kName, memory kName + "Mem") and the port (null: none).
    SharedStateLedDisplay(std::unique_ptr<LedPort> port, const std::string& name = kName,
                          int records = 1);
    ~SharedStateLedDisplay();
    SharedStateLedDisplay(const SharedStateLedDisplay&) = delete;
    SharedStateLedDisplay& operator=(const SharedStateLedDisplay&) = delete;

    // Sets or clears bit index (0..20) of record 0 and writes the port; false when the index is
    // larger, there is no shared state or the mutex could not be had in time.
    bool SetBit(unsigned index, bool on);
    bool SetMode(int mode);
    // Writes the port byte of record 0.
    bool Write();

    bool HasSharedState() const { return header_ != nullptr; }
    int32_t Bits() const;
    int32_t Mode() const;
    int32_t Attached() const;
    bool MadeState() const { return made_; }

    static uint8_t PortByte(int32_t bits, int32_t mode);

private:
    class Hold;
    bool WriteLocked();

    std::unique_ptr<NamedMutex> mutex_;
    std::unique_ptr<SharedMemory> memory_;
    LedSharedHeader* header_ = nullptr;
    LedRecord* records_ = nullptr;
    bool made_ = false;
    bool attached_ = false;
    std::unique_ptr<LedPort> port_;
};

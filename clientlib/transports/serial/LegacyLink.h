// The legacy serial link: one per process, shared by every legacy serial transport object.
// Settings, link state, the 512-byte output buffer and the reply readers; all under one
// re-entrant lock that every operation holds for its whole run.
#pragma once

#include "LegacyEncoding.h"
#include "rs232port.h"

#include <cstdint>
#include <memory>
#include <mutex>

struct LegacySettings {
    int port = 1;
    int speed = 1152; // hundreds of baud
    bool zMode = false;
};

// Reads "%d@%d.%1s" (port, speed/100, mode letter), after an optional "COM" prefix.
VKCLIENT_API LegacySettings ParseLegacySettings(const char* value);
// The settings from VANECOM, or the defaults.
VKCLIENT_API LegacySettings ReadLegacySettings();

class VKCLIENT_API LegacyLink {
public:
    static constexpr int kMaxSources = 64;
    static constexpr size_t kOutputSize = 512;
    static constexpr int kAllPending = -1;

    // Reply reading codes
    enum : int {
        kNoReply = -256,
        kWrongClient = -257,
        kWrongId = -258,
        kNotOurListener = -259,
        kNoTrailer = -1,
    };
    enum class Item { Chars, Tenths, Ints, Positions };

    // A link with a lock of its own (tests); the process's link uses the legacy serial lock.
    LegacyLink();
    explicit LegacyLink(std::recursive_mutex& lock);
    ~LegacyLink();
    LegacyLink(const LegacyLink&) = delete;
    LegacyLink& operator=(const LegacyLink&) = delete;

    // The link of this process.
    static LegacyLink& Instance();

    std::recursive_mutex& Lock() { return lock_; }

    // 1 when open (or already open), 0 when the port could not be opened.
    int OpenLink();
    // Runs the test exchange, waits for the port and closes it; granted sources become 0.
    void CloseLink();
    void PutByte(uint8_t b);
    void Put(const legacy::Bytes& bytes);
    // Hands the buffer to the port and waits until it has taken every byte.
    bool Flush();
    bool SendByteNow(uint8_t b);
    // Waits until the port has taken earlier bytes.
    bool WaitTaken();
    // One frame: waits for earlier bytes, buffers the frame and flushes it.
    bool SendFrame(const legacy::Bytes& frame);
    // One received byte within timeoutMs; 0 when none came.
    int ReadByte(int timeoutMs = 5000);
    // The value byte of a reply header, or a negative code.
    int ReadHeader(int code, int expectedId);
    // A data reply into buffer (capacity items); the number of items stored or a negative code.
    // Items beyond the capacity are read and dropped, so the next reply starts in step.
    int ReadData(int expectedId, void* buffer, Item kind, int capacity);
    // The connection test exchange; its result (1 or more on success).
    int TestExchange(bool verbose);

    rs232port* Port() { return port_.get(); }
    int Received() { return port_ ? port_->Received() : 0; }
    void PurgePort() {
        if (port_) port_->Purge();
    }
    bool Open() const { return open; }

    // Link state, guarded by the lock.
    bool open = false;
    LegacySettings settings;
    int client = 0;
    int maxSources = 0;
    int listenerCount = 0;
    uint32_t listenerMask = 0;
    int openWaves = 0;
    uint32_t pending = 0;
    int queuedEvents = 0;
    bool verbose = false;
    bool echo = false;
    int initMode = -1;
    int positionScale = 100;
    int orientation[kMaxSources] = {};
    float levels[kMaxSources] = {};
    uint32_t warnings = 0;

    // Bit of listener (head) n, 0 for heads outside 0 to 31.
    static uint32_t HeadBit(int head) { return head >= 0 && head < 32 ? (1u << head) : 0; }
    bool ListenerOpen(int head) const { return (listenerMask & HeadBit(head)) != 0; }
    // Marks a source changed; a negative source marks everything.
    void MarkPending(int source) {
        pending |= source < 0 || source >= 32 ? 0xFFFFFFFFu : (1u << source);
    }

private:
    std::recursive_mutex ownLock_;
    std::recursive_mutex& lock_;
    std::unique_ptr<rs232port> port_;
    uint8_t output_[kOutputSize] = {};
    size_t fill_ = 0;
};

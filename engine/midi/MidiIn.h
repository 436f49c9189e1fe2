// One MIDI input device turned into messages on a bounded queue: short messages, system
// exclusive with its payload unpacked from 7-bit bytes, and float arrays assembled from groups
// of control changes. Handlers run on the port's delivery thread under the input's lock.
#pragma once

#include "MidiMessages.h"
#include "midi/MidiInPort.h"
#include "platform/Event.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MidiIn : public vkplatform::MidiReceiver {
public:
    static constexpr int kQueueSize = 1024;
    static constexpr int kPendingSlots = 16;
    static constexpr int kSysexBufferSize = 1024;
    static constexpr int kUnpackBits = 4096; // longest payload: 585 bytes

    explicit MidiIn(int queueCapacity = kQueueSize);
    virtual ~MidiIn();
    MidiIn(const MidiIn&) = delete;
    MidiIn& operator=(const MidiIn&) = delete;

    // word: status in bits 0-7, data bytes in bits 8-15 and 16-23; time in milliseconds.
    virtual bool OnShortMessage(uint32_t word, int time);
    virtual bool OnControlChange(uint32_t word, int time);
    // The message is the one in the system-exclusive buffer.
    virtual bool OnLongMessage(uint32_t ignored, int time);

    // Opens input device n (see MidiInDeviceAddress) and starts it; an open device is closed
    // first. Not from a handler, and not while holding a lock that a handler takes: closing
    // waits for the delivery thread.
    bool Open(int device);
    bool Close();
    bool IsOpen() const { return opened_.load(); }
    // The reason of the last failed device call.
    std::string LastResult() const;

    // Holds at most capacity - 1 messages; when full, Push drops the oldest (counted) so that
    // the newest always gets in. Takes ownership.
    bool IsFull() const;
    bool Push(MidiBase* message);
    std::unique_ptr<MidiBase> Pop();
    int Count() const;
    uint64_t Dropped() const { return dropped_.load(); }
    // Messages the open port lost before they reached the input.
    uint64_t PortDropped() const;
    // Set while messages wait.
    vk::Event& DataEvent() { return dataEvent_; }
    bool DataFlag() const { return dataFlag_.load(); }

    // The port's callback.
    void OnMidiShort(uint32_t word, uint32_t timeMs) override;
    void OnMidiSysex(const uint8_t* bytes, size_t n, uint32_t timeMs) override;

protected:
    mutable std::recursive_mutex lock_; // the input's lock
    std::array<uint8_t, kSysexBufferSize> sysexBuffer_{};
    size_t sysexRecorded_ = 0;

private:
    bool unpack(const uint8_t* in, size_t n, std::vector<uint8_t>* out);

    const int capacity_;
    std::vector<std::unique_ptr<MidiBase>> queue_;
    int write_ = 0;
    int read_ = 0;
    std::atomic<uint64_t> dropped_{0};
    vk::Event dataEvent_{true, false};
    std::atomic<bool> dataFlag_{false};
    std::unique_ptr<MidiFloatArrayMessage> pending_[kPendingSlots];
    std::array<uint8_t, kUnpackBits / 8> scratch_{}; // one per input

    mutable std::mutex device_; // Open and Close
    std::unique_ptr<vkplatform::MidiInPort> port_;
    std::atomic<bool> opened_{false};
    std::string lastResult_;
};

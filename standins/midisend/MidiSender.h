// Where vkmidisend writes: a FIFO (raw bytes) or a JACK MIDI input port (whole messages).
#pragma once

#include "platform/UniqueFd.h"

#include <jack/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MidiSender {
public:
    virtual ~MidiSender() = default;
    // "fifo:PATH" or "jack:PORT"; waits up to waitSeconds for a reader or for the port.
    static std::unique_ptr<MidiSender> Open(const std::string& out, double waitSeconds,
                                            std::string* error);
    // One whole message.
    virtual bool Send(const std::vector<uint8_t>& message, std::string* error) = 0;
    // Byte streams may leave out a repeated status byte.
    virtual bool RunningStatus() const = 0;
    // Waits until what was sent has left.
    virtual void Finish() {}
};

class FifoSender : public MidiSender {
public:
    explicit FifoSender(vkplatform::UniqueFd fd) : fd_(std::move(fd)) {}
    bool Send(const std::vector<uint8_t>& message, std::string* error) override;
    bool RunningStatus() const override { return true; }

private:
    vkplatform::UniqueFd fd_;
};

// Messages go to the JACK thread through a single-producer ring; each cycle writes what fits
// in the port's buffer and leaves the rest for the next cycle, so a missed cycle loses nothing.
class JackSender : public MidiSender {
public:
    // A port takes a few events per period: a burst is spread over the periods.
    static constexpr int kPerPeriod = 8;
    static constexpr size_t kRingBytes = 1 << 16;
    ~JackSender() override;
    static std::unique_ptr<JackSender> Open(const std::string& port, double waitSeconds,
                                            std::string* error);
    bool Send(const std::vector<uint8_t>& message, std::string* error) override;
    bool RunningStatus() const override { return false; }
    void Finish() override;

private:
    JackSender() : ring_(kRingBytes) {}
    static int process(uint32_t frames, void* self);
    size_t used() const { return size_t(head_.load() - tail_.load()); }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    double period_ = 0;
    int inPeriod_ = 0;
    int64_t periodStartNs_ = 0;
    std::vector<uint8_t> ring_;     // 2-byte length, then the message
    std::atomic<uint64_t> head_{0}; // written by Send
    std::atomic<uint64_t> tail_{0}; // written by the JACK thread
};

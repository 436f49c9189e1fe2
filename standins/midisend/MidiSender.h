// Where vkmidisend writes: a FIFO (raw bytes) or a JACK MIDI input port (whole messages).
#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtMidiOut;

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

class JackSender : public MidiSender {
public:
    // A port takes a few events per period: a burst is spread over the periods.
    static constexpr int kPerPeriod = 8;
    JackSender(std::unique_ptr<RtMidiOut> out, double periodSeconds);
    ~JackSender() override;
    bool Send(const std::vector<uint8_t>& message, std::string* error) override;
    bool RunningStatus() const override { return false; }
    void Finish() override;

private:
    std::unique_ptr<RtMidiOut> out_;
    double period_;
    int inPeriod_ = 0;
    int64_t periodStartNs_ = 0;
};

// MIDI from a byte stream: a FIFO (held open for writing by ourselves too, so that a writer
// that goes away is no end of input) or a raw MIDI device, read on a thread of its own.
#pragma once

#include "midi/MidiByteParser.h"
#include "midi/MidiInPort.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <thread>

namespace vkplatform {

class MidiStreamInPort : public MidiInPort {
public:
    static std::unique_ptr<MidiInPort> Open(const MidiPortAddress& address, MidiReceiver& receiver,
                                            std::string* error);
    ~MidiStreamInPort() override;

    bool Start(std::string* error) override;
    void Stop() override;
    bool OnDeliveryThread() const override {
        return thread_.get_id() == std::this_thread::get_id();
    }
    uint64_t Dropped() const override { return 0; }
    uint64_t Truncated() const override { return truncated_.load(); }

private:
    explicit MidiStreamInPort(MidiReceiver& receiver) : parser_(receiver) {}
    void run();

    UniqueFd fd_;
    UniqueFd writer_; // our own write end of a FIFO
    UniqueFd stop_;   // eventfd
    MidiByteParser parser_;
    int64_t startNs_ = 0;
    std::atomic<uint64_t> truncated_{0};
    std::thread thread_;
};

} // namespace vkplatform

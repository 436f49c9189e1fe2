// MIDI from a JACK MIDI port or an ALSA sequencer port through RtMidi. RtMidi calls back on the
// sound server's thread (JACK's process thread), which must not wait: the callback only copies
// the message into a ring and wakes the port's delivery thread.
#pragma once

#include "midi/MidiInPort.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <thread>
#include <vector>

class RtMidiIn;

namespace vkplatform {

// True when a JACK server (the one JACK_DEFAULT_SERVER names, else the default) answers; with
// the length of its period in seconds.
bool JackServerRunning(std::string* error, double* periodSeconds = nullptr);

class RtMidiInPort : public MidiInPort {
public:
    static std::unique_ptr<MidiInPort> Open(const MidiPortAddress& address, MidiReceiver& receiver,
                                            std::string* error);
    ~RtMidiInPort() override;

    bool Start(std::string* error) override;
    void Stop() override;
    bool OnDeliveryThread() const override {
        return thread_.get_id() == std::this_thread::get_id();
    }
    uint64_t Dropped() const override { return dropped_.load(); }
    uint64_t Truncated() const override { return truncated_.load(); }

    static constexpr size_t kRingSlots = 256;

private:
    struct Slot {
        uint32_t timeMs;
        uint32_t len;
        uint8_t bytes[kMidiSysexBufferSize];
    };

    explicit RtMidiInPort(MidiReceiver& receiver);
    static void callback(double delta, std::vector<unsigned char>* message, void* self);
    void take(const std::vector<unsigned char>& message);
    void run();
    void deliver(const Slot& s);

    MidiReceiver& receiver_;
    std::unique_ptr<RtMidiIn> in_;
    std::vector<Slot> ring_;
    std::atomic<size_t> head_{0}; // written by the callback
    std::atomic<size_t> tail_{0}; // written by the delivery thread
    std::atomic<bool> accepting_{false};
    std::atomic<int64_t> startNs_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> truncated_{0};
    UniqueFd wake_; // eventfd: the callback has put something in the ring
    UniqueFd stop_; // eventfd
    std::thread thread_;
};

} // namespace vkplatform

// A scripted device below the engine (records every transfer the engine submits and plays back
// what the test feeds it) and a sink that records what the device reports.
#pragma once

#include "UsbDescriptors.h"
#include "UsbDevice.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vkusbh::test {

struct Unit {
    uint16_t code;
    uint16_t id;
    uint32_t value;
    std::vector<uint8_t> payload;
    bool operator==(const Unit&) const = default;
};

std::vector<uint8_t> Encode(const std::vector<Unit>& units);
// Parses a whole stream of units; a trailing partial unit fails the test.
std::vector<Unit> Decode(const std::vector<uint8_t>& stream);

std::vector<uint8_t> ConfigDescriptor(const std::vector<EndpointInfo>& endpoints,
                                      uint8_t declared = 0xFF);

class ScriptedDevice : public UsbBackend {
public:
    ScriptedDevice();
    void SubmitIn(size_t maxBytes) override;
    void SubmitOut(const uint8_t* bytes, size_t length) override;
    void CancelIn() override;
    uint32_t ReadDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                            size_t length, size_t* got) override;
    uint32_t SelectConfiguration(uint8_t configuration, uint8_t interfaceNumber) override;

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> outs; // OUT transfers in submission order
    size_t outsCompleted = 0;
    bool outPending = false;
    bool inPending = false;
    int inSubmits = 0;
    int inCancels = 0;
    std::vector<uint8_t> deviceDescriptor;
    std::vector<uint8_t> configuration;
    std::map<uint8_t, std::vector<uint8_t>> strings;
    std::vector<uint8_t> selects; // configuration values selected, 0 for deselect
};

class RecordingSink : public DeviceSink {
public:
    void Completed(std::vector<Completion>&& completions) override;
    void InterfaceChanged(bool enabled) override;
    void DeviceLost() override;
    void PowerDownDone() override;

    std::mutex mutex;
    std::vector<Completion> done;
    std::vector<bool> interfaceChanges;
    int lost = 0;
    int powerDownDone = 0;
};

// A started device with helpers to drive it.
class Rig {
public:
    Rig();
    ScriptedDevice pipes;
    RecordingSink sink;
    std::vector<std::string> debug;
    UsbDevice device;

    // Completes every OUT transfer until the output is idle; returns the units sent.
    std::vector<Unit> Drain();
    // Delivers bytes as one IN transfer (the engine must have an IN transfer pending).
    void InBytes(const std::vector<uint8_t>& bytes);
    void In(const std::vector<Unit>& units) { InBytes(Encode(units)); }

    uint64_t Control(HandleId h, uint32_t code, std::vector<uint8_t> input, uint32_t outLength);
    uint64_t Connect(HandleId h, uint16_t port, uint32_t sendRing = 4096,
                     uint32_t receiveRing = 4096, uint32_t readTimeout = 0,
                     uint32_t writeTimeout = 0);
    uint64_t Read(HandleId h, uint32_t length);
    uint64_t Write(HandleId h, const std::vector<uint8_t>& bytes);
    // Connects and has the device accept; returns the channel id.
    uint16_t Open(HandleId h, uint16_t port, uint32_t sendRing = 4096, uint32_t receiveRing = 4096,
                  uint32_t readTimeout = 0, uint32_t writeTimeout = 0);

    // The completion of a request, if it has completed.
    const Completion* Done(uint64_t id);
    uint32_t OpenStatus(uint64_t id); // the status word of a completed connect or listen

private:
    uint64_t nextId_ = 1;
};

} // namespace vkusbh::test

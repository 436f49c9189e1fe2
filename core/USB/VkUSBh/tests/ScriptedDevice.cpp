/*
 * Drives the channel engine without a driver process or real transfers. The device records what
 * the engine submits and leaves each transfer pending; the rig completes them when a test asks, so
 * the test decides the order of events. A request goes in with an id, its units come out through
 * Drain(), answers are fed in with InBytes(), and the result is looked up in the sink by that id.
 * Encode() and Decode() translate between units and the byte stream. The mutexes guard the pending
 * flags, recorded transfers and completions.
 */
#include "ScriptedDevice.h"

#include "UsbDescriptors.h"

#include <cstring>
#include <gtest/gtest.h>

namespace vkusbh::test {

std::vector<uint8_t> Encode(const std::vector<Unit>& units) {
    std::vector<uint8_t> out;
    for (const Unit& u : units) {
        VkUsbFrameHeader h{u.code, u.id, u.value};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&h);
        out.insert(out.end(), p, p + sizeof h);
        out.insert(out.end(), u.payload.begin(), u.payload.end());
    }
    return out;
}

// Turns a whole stream back into units. A stream that ends inside a unit is reported as a test
// failure, and the units before it are still returned.
std::vector<Unit> Decode(const std::vector<uint8_t>& stream) {
    std::vector<Unit> units;
    size_t at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 8) {
            ADD_FAILURE() << "partial unit header at " << at;
            break;
        }
        VkUsbFrameHeader h;
        std::memcpy(&h, stream.data() + at, 8);
        at += 8;
        Unit u{h.code, h.channelId, h.value, {}};
        // Only for data units is the value a payload length; after any other unit the next header
        // follows directly.
        if (h.code == kUnitData) {
            if (stream.size() - at < h.value) {
                ADD_FAILURE() << "partial data unit at " << at;
                break;
            }
            u.payload.assign(stream.begin() + long(at), stream.begin() + long(at + h.value));
            at += h.value;
        }
        units.push_back(std::move(u));
    }
    return units;
}

// Passing 0xFF as declared writes the true number of endpoints; any other value lets the interface
// claim a number that does not match what follows.
std::vector<uint8_t> ConfigDescriptor(const std::vector<EndpointInfo>& endpoints,
                                      uint8_t declared) {
    std::vector<uint8_t> c = {9, kDescriptorConfiguration, 0, 0, 1, 1, 0, 0x80, 50};
    uint8_t count = declared == 0xFF ? uint8_t(endpoints.size()) : declared;
    std::vector<uint8_t> iface = {9, kDescriptorInterface, 0, 0, count, 0xFF, 0, 0, 0};
    c.insert(c.end(), iface.begin(), iface.end());
    for (const EndpointInfo& e : endpoints) {
        std::vector<uint8_t> ep = {7, kDescriptorEndpoint, e.address, e.attributes, 0, 2, 0};
        c.insert(c.end(), ep.begin(), ep.end());
    }
    // The total length is known only now and is stored low byte first: two endpoints give 9 + 9 +
    // 2 * 7 = 32, so the bytes are 32 and 0.
    c[2] = uint8_t(c.size());
    c[3] = uint8_t(c.size() >> 8);
    return c;
}

// Each character becomes two bytes, low byte first, so "0001" gives a length of 10. The length is
// a single byte, which limits the text to 126 characters.
static std::vector<uint8_t> StringDescriptor(const std::string& text) {
    std::vector<uint8_t> d = {uint8_t(2 + 2 * text.size()), kDescriptorString};
    for (char ch : text) d.insert(d.end(), {uint8_t(ch), 0});
    return d;
}

// The 1, 2, 3 near the end of the device descriptor are the indexes of the strings below; string 0
// lists the language, 0x0409.
ScriptedDevice::ScriptedDevice() {
    deviceDescriptor = {
        18, kDescriptorDevice, 0, 2, 0xFF, 0, 0, 64, 0x34, 0x12, 0x78, 0x56, 0, 1, 1, 2, 3, 1};
    configuration = ConfigDescriptor({{kEndpointIn, 2}, {kEndpointOut, 2}});
    strings[0] = {4, kDescriptorString, 0x09, 0x04};
    strings[1] = StringDescriptor("Test Maker");
    strings[2] = StringDescriptor("Test Server");
    strings[3] = StringDescriptor("0001");
}

// The flag stays set until InBytes() clears it, so a second submit before that fails the test.
void ScriptedDevice::SubmitIn(size_t) {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(inPending) << "two IN transfers in flight";
    inPending = true;
    ++inSubmits;
}

void ScriptedDevice::SubmitOut(const uint8_t* bytes, size_t length) {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(outPending) << "two OUT transfers in flight";
    EXPECT_LE(length, ChannelEngine::kOutBufferSize);
    outPending = true;
    // A copy is kept, so Drain() does not depend on the engine's buffer.
    outs.emplace_back(bytes, bytes + length);
}

// Only counts the call: the transfer stays pending until the test completes it.
void ScriptedDevice::CancelIn() {
    std::lock_guard<std::mutex> lock(mutex);
    ++inCancels;
}

// Gives at most length bytes, as a device does when asked for only the start of a descriptor. The
// language is ignored, and an unknown type or string index fails without touching got.
uint32_t ScriptedDevice::ReadDescriptor(uint8_t type, uint8_t index, uint16_t, uint8_t* buffer,
                                        size_t length, size_t* got) {
    const std::vector<uint8_t>* d = nullptr;
    if (type == kDescriptorDevice) d = &deviceDescriptor;
    if (type == kDescriptorConfiguration) d = &configuration;
    if (type == kDescriptorString && strings.count(index)) d = &strings[index];
    if (!d) return STATUS_INVALID_PARAMETER;
    *got = std::min(length, d->size());
    std::memcpy(buffer, d->data(), *got);
    return STATUS_SUCCESS;
}

uint32_t ScriptedDevice::SelectConfiguration(uint8_t configuration, uint8_t) {
    selects.push_back(configuration);
    return STATUS_SUCCESS;
}

void RecordingSink::Completed(std::vector<Completion>&& completions) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& c : completions) done.push_back(std::move(c));
}

void RecordingSink::InterfaceChanged(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex);
    interfaceChanges.push_back(enabled);
}

void RecordingSink::DeviceLost() {
    std::lock_guard<std::mutex> lock(mutex);
    ++lost;
}

void RecordingSink::PowerDownDone() {
    std::lock_guard<std::mutex> lock(mutex);
    ++powerDownDone;
}

Rig::Rig() : device(pipes, sink, [this](const std::string& line) { debug.push_back(line); }) {
    EXPECT_EQ(device.Start(), STATUS_SUCCESS);
}

// Completes OUT transfers one after another until the engine submits no more. They are joined
// before decoding, since a unit may span two transfers. The guard ends a run in which the engine
// would never stop sending.
std::vector<Unit> Rig::Drain() {
    std::vector<uint8_t> stream;
    for (int guard = 0; guard < 100000; ++guard) {
        std::vector<uint8_t> bytes;
        {
            std::lock_guard<std::mutex> lock(pipes.mutex);
            if (!pipes.outPending) break;
            bytes = pipes.outs.back();
            // Cleared, and the lock released, before OutComplete(): the engine may submit its next
            // transfer from within that call, and SubmitOut() takes the same mutex and expects no
            // pending transfer.
            pipes.outPending = false;
            ++pipes.outsCompleted;
        }
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        device.OutComplete(TransferResult::Ok);
    }
    return Decode(stream);
}

void Rig::InBytes(const std::vector<uint8_t>& bytes) {
    {
        std::lock_guard<std::mutex> lock(pipes.mutex);
        ASSERT_TRUE(pipes.inPending) << "no IN transfer pending";
        // As in Drain(), the flag is cleared first so that the engine can submit the next IN
        // transfer from within InComplete().
        pipes.inPending = false;
    }
    device.InComplete(TransferResult::Ok, bytes.data(), bytes.size());
}

// Returns the id the request was given, which Done() and OpenStatus() take.
uint64_t Rig::Control(HandleId h, uint32_t code, std::vector<uint8_t> input, uint32_t outLength) {
    HandleRequest r;
    r.id = nextId_++;
    r.kind = RequestKind::Control;
    r.code = code;
    r.input = std::move(input);
    r.length = outLength;
    device.Submit(h, std::move(r));
    return nextId_ - 1;
}

uint64_t Rig::Connect(HandleId h, uint16_t port, uint32_t sendRing, uint32_t receiveRing,
                      uint32_t readTimeout, uint32_t writeTimeout) {
    VkUsbConnectRequest req{30, port, sendRing, receiveRing, readTimeout, writeTimeout, {0, 0}};
    std::vector<uint8_t> in(sizeof req);
    std::memcpy(in.data(), &req, sizeof req);
    return Control(h, IOCTL_VKUSBH_CONNECT, in, 4);
}

uint64_t Rig::Read(HandleId h, uint32_t length) {
    HandleRequest r;
    r.id = nextId_++;
    r.kind = RequestKind::Read;
    r.length = length;
    device.Submit(h, std::move(r));
    return nextId_ - 1;
}

uint64_t Rig::Write(HandleId h, const std::vector<uint8_t>& bytes) {
    HandleRequest r;
    r.id = nextId_++;
    r.kind = RequestKind::Write;
    r.input = bytes;
    device.Submit(h, std::move(r));
    return nextId_ - 1;
}

// Plays both sides of an open: the channel id is taken from the last unit the engine sent and used
// in the accepting reply. Returns 0 if the engine sent nothing.
uint16_t Rig::Open(HandleId h, uint16_t port, uint32_t sendRing, uint32_t receiveRing,
                   uint32_t readTimeout, uint32_t writeTimeout) {
    uint64_t id = Connect(h, port, sendRing, receiveRing, readTimeout, writeTimeout);
    std::vector<Unit> sent = Drain();
    EXPECT_FALSE(sent.empty());
    if (sent.empty()) return 0;
    uint16_t channel = sent.back().id;
    In({{kUnitOpenReply, channel, kOpenAccept, {}}});
    Drain(); // the credit grant
    EXPECT_EQ(OpenStatus(id), kOpenStatusOpen);
    return channel;
}

// Null means that the request has not completed.
const Completion* Rig::Done(uint64_t id) {
    std::lock_guard<std::mutex> lock(sink.mutex);
    for (const Completion& c : sink.done)
        if (c.id == id) return &c;
    return nullptr;
}

// 0xFFFFFFFF stands for a request not yet completed and 0xFFFFFFFE for an answer that is not 4
// bytes long.
uint32_t Rig::OpenStatus(uint64_t id) {
    const Completion* c = Done(id);
    if (!c) return 0xFFFFFFFF;
    EXPECT_EQ(c->status, STATUS_SUCCESS);
    EXPECT_EQ(c->data.size(), 4u);
    if (c->data.size() != 4) return 0xFFFFFFFE;
    uint32_t v;
    std::memcpy(&v, c->data.data(), 4);
    return v;
}

} // namespace vkusbh::test

// The simulated server device: the far side of the bulk pipes as a server device speaks it.
// It accepts or refuses channel opens by channel number, grants and obeys credit, closes
// channels, and bridges each accepted channel to the rendering server's TCP port for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace usbdev {

struct Options {
    std::string bus;                // the driver's simulated bus socket
    std::string host = "127.0.0.1"; // where the rendering server listens
    int portBase = 5470;            // channel c is bridged to port portBase + (c - 100)
    std::set<int> refuse;           // channels always refused
    int lateMs = 0;                 // answer opens this late
    size_t split = 2048;            // largest IN transfer
    bool unknown = false;           // put a unit of an unknown code before every unit
    int vanishMs = -1;              // disappear this long after the first accepted open
    bool leave = false;             // then announce the removal instead of vanishing
    std::vector<uint8_t> endpoints = {0x81, 0x02};
    std::vector<uint8_t> endpointTypes = {2, 2};
    std::string product = "Simulated Server Link";
    uint32_t grant = 4096;  // receive room offered per channel
    int connectTries = 100; // attempts to reach the bus, 50 ms apart
};

class UsbDevSim {
public:
    explicit UsbDevSim(Options options);
    ~UsbDevSim();
    // Runs until the bus goes away (returns 0) or the device vanishes on purpose (returns 3).
    int Run();

private:
    using Clock = std::chrono::steady_clock;
    struct Channel {
        uint16_t port = 0;
        int tcp = -1;
        uint32_t hostCredit = 0;    // bytes this device may still send to the host
        std::vector<uint8_t> toTcp; // bytes from the host not yet written on
        uint32_t unreturned = 0;    // bytes written on whose room is not yet granted again
    };
    struct LateOpen {
        Clock::time_point due;
        uint16_t id;
        uint16_t port;
    };

    bool connectBus();
    void sendHello();
    void onOut(const uint8_t* bytes, size_t length);
    void onUnit(uint16_t code, uint16_t id, uint32_t value);
    void onData(uint16_t id, const uint8_t* bytes, size_t length);
    void answerOpen(uint16_t id, uint16_t port);
    void queueUnit(uint16_t code, uint16_t id, uint32_t value, const uint8_t* payload = nullptr,
                   size_t length = 0);
    void closeChannel(uint16_t id, bool tellHost);
    void pumpTcp(uint16_t id, Channel& ch);
    void flushTcp(uint16_t id, Channel& ch);
    bool flushBus();

    Options options_;
    int bus_ = -1;
    std::vector<uint8_t> inbound_; // host stream not yet parsed
    std::deque<uint8_t> outbound_; // stream to the host not yet sent
    std::map<uint16_t, Channel> channels_;
    std::vector<LateOpen> late_;
    bool vanishArmed_ = false;
    Clock::time_point vanishAt_;
};

} // namespace usbdev

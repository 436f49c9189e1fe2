// The scanner's table of serial ports: one slot a port, each kept open by a reader thread of
// its own that answers the peer's requests and runs the probes the window's timer asks for.
#pragma once

#include "CommPort.h"
#include "Control.h"
#include "platform/MonotonicClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace comsleuth {

enum SlotState : int {
    SlotFound = 0,
    SlotNotAccessible = 1,
    SlotIdle = 3,
    SlotProbe = 4,
    SlotDisabled = 5,
};

// Null-modem protocol bytes.
enum : uint8_t {
    kIdentifyRequest = 0xF9,
    kIdentifyReply = 0xC6,
    kIdentifyReplyAlt = 0xF8,
    kIdentifyReply2 = 0x79,
    kLatencyRequest = 0xFD,
    kLatencyReply = 0xF0,
    kLatencyReply2 = 0x7D,
    kEot = 0x04,
    kPayload = 0x53,
};

struct PortSlot {
    std::atomic<int> state{SlotFound};
    std::atomic<bool> passive{false};
    bool used = false;
    int port = 0;
    // What the last probe found: written by the reader thread, shown by the window, both under
    // remoteLock (a row disabled during a probe is shown while the probe still runs).
    std::mutex remoteLock;
    int remotePort = 0;
    int row = -1;
    std::unique_ptr<CommPort> comm;
    std::thread reader;
    float latency = -1.0f;
    char remoteName[31] = {};

    // Sets a state; a slot that was disabled meanwhile stays disabled.
    void Exchange(int next) {
        if (state.exchange(next) == SlotDisabled && next != SlotDisabled) state.store(SlotDisabled);
    }
};

struct ScanOptions {
    bool about = false;
    bool disableAll = false;
    std::vector<int> disabled;
    std::string output;
};

// Tokens "/da", "-d3", "/d0x3", "/oFILE", "/?" in either case; others are ignored.
ScanOptions ParseScanOptions(const std::vector<std::string>& tokens);

// The local computer name: COMPUTERNAME when set, else the host name; at most 30 characters.
std::string LocalComputerName();

class CPortListView {
public:
    static constexpr int kSlots = 32;
    static constexpr int kBaud = 115200;
    static constexpr int kTimerMs = 50;
    static constexpr int kTableId = 1111;

    CPortListView(ScanOptions options, std::string computerName,
                  const vk::MonotonicClock& clock = vk::SystemMonotonicClock());
    ~CPortListView();
    CPortListView(const CPortListView&) = delete;
    CPortListView& operator=(const CPortListView&) = delete;

    // Finds and opens the ports (their readers wait), then fills the table and starts them.
    void Start(vkui::Control& table);
    // One timer tick; false when the report was written and the program is to end.
    bool Tick();
    void ClickRow(int row);
    void RightClickRow(int row);
    // Ends and joins every reader thread.
    void Stop();

    const std::string& ComputerName() const { return name_; }
    // Told when a port cannot get a slot (once).
    std::function<void(const std::string&)> onWarning;
    const PortSlot& Slot(int i) const { return slots_[i]; }
    bool WriteReport(const std::string& path) const;

private:
    bool enumerate();
    void startSlot(PortSlot& slot);
    void showRow(PortSlot& slot);
    void reader(PortSlot& slot);
    bool sendByte(PortSlot& slot, uint8_t b);
    bool receiveByte(PortSlot& slot, uint8_t& b);
    void failPort(PortSlot& slot);
    void identifyReply(PortSlot& slot);
    void latencyReply(PortSlot& slot);
    void probe(PortSlot& slot);
    bool setReadTimeouts(PortSlot& slot);
    void nap(int ms);
    PortSlot* slotOfRow(int row);

    ScanOptions options_;
    std::string name_;
    const vk::MonotonicClock& clock_;
    PortSlot slots_[kSlots];
    std::atomic<bool> quit_{false};
    vkui::Control* table_ = nullptr;
    int cursor_ = 0;
    bool sweptOnce_ = false;
    int rows_ = 0;
    bool warned_ = false;
};

} // namespace comsleuth

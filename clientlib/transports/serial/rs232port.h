// The legacy link's serial port: a device with a small receive queue, a transmit queue and a
// pump that services the device inside the calls of whoever reads, writes or waits. No thread;
// every wait is one poll with its own bound. Not locked: its user holds the link lock.
#pragma once

#include "CSerial.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class VKCLIENT_API rs232port {
public:
    static constexpr size_t kReceiveWindow = 16;
    static constexpr size_t kTransmitRoom = 128;
    static constexpr size_t kWriteChunk = 4096;

    rs232port() = default;
    virtual ~rs232port();
    rs232port(const rs232port&) = delete;
    rs232port& operator=(const rs232port&) = delete;

    // 1 on success, 0 on failure: 8N1 at speed, software flow with XON 0xF7 and XOFF 0xF8.
    virtual int OpenPort(const char* name, int speed);
    // Opens "COM<port>".
    virtual int Open(int port, int speed);
    virtual int Unused() { return 0; }
    // Current speed, -1 when closed or unreadable.
    virtual int Baud();

    // Time-outs are in milliseconds and bound each single wait.
    int Write(const void* bytes, int count, int* countOut, int timeoutMs);
    int Read(void* buffer, int count, int* countOut, int timeoutMs);
    int Drain(int timeoutMs);
    int WaitReceived(int timeoutMs, int n);
    bool SleepServiced(int milliseconds);
    // Discards received bytes; bytes the device has taken still go out.
    int Purge();
    int Close();
    int SetSoftwareFlow(uint8_t xon, uint8_t xoff);
    int SetFlowOn(bool on);
    // Bytes waiting in the receive queue (the device is read first, without waiting).
    int Received();
    // The device's status text; this layer has none.
    const char* StatusText() const { return ""; }

    // The debugger-output text of line events (CSerial's event and error bits) with the modem
    // lines' current state.
    static std::string LineEventText(unsigned events, unsigned errors, bool cts, bool dsr,
                                     bool rlsd);

    uint32_t BytesSent() const { return sent_.load(); }
    uint32_t BytesReceived() const { return received_.load(); }
    CSerial& Device() { return device_; }

private:
    // One wait for the device; false on time-out or when the device made no progress.
    bool Pump(int timeoutMs);
    size_t FillReceiveQueue();
    bool PushWrites();

    CSerial device_;
    std::vector<uint8_t> receive_;
    bool receiveFull_ = false;
    std::vector<uint8_t> transmit_;
    size_t transmitRoom_ = kTransmitRoom;
    std::atomic<uint32_t> sent_{0};
    std::atomic<uint32_t> received_{0};
};

// A thin wrapper of one serial communications device (the platform's serial layer), with the
// results of the communications API: 0 or a Windows error number, 6 when not open.
#pragma once

#include "QsaVaneTypes.h"
#include "platform/SerialDevice.h"

#include <cstdint>

class VKCLIENT_API CSerial {
public:
    // Line event bits
    enum : unsigned {
        EvRxChar = 0x0001,
        EvRxFlag = 0x0002,
        EvTxEmpty = 0x0004,
        EvCts = 0x0008,
        EvDsr = 0x0010,
        EvRlsd = 0x0020,
        EvBreak = 0x0040,
        EvErr = 0x0080,
        EvRing = 0x0100,
    };
    // Line error bits
    enum : unsigned {
        CeRxOver = 0x0001,
        CeOverrun = 0x0002,
        CeRxParity = 0x0004,
        CeFrame = 0x0008,
        CeBreak = 0x0010,
        CeTxFull = 0x0100,
        CeIoe = 0x0400,
        CeMode = 0x8000,
    };

    // The event bits (EvCts, EvDsr, EvRing, EvRlsd, EvBreak, EvErr) for what the driver counted
    // between two readings of its counters; the error bits go to `errors`.
    static unsigned CountedEvents(const vkplatform::SerialLineCounts& was,
                                  const vkplatform::SerialLineCounts& now, unsigned* errors);

    CSerial() = default;
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Exclusive open; 1247 when already open. Queue sizes are remembered (the driver sizes its
    // own queues).
    virtual int Open(const char* name, int inQueue, int outQueue);
    virtual int Close();
    virtual int SetLine(int speed, int dataBits, int parity, int stopBits);
    virtual int SetEventChar(uint8_t character, bool adjust);
    virtual int SetEventMask(unsigned mask);
    // Waits up to milliseconds for a line event (received bytes); 0, or 1460 on time-out.
    virtual int WaitEvent(int milliseconds);
    // kind 0 none, 1 hardware, 2 software (limits and characters replaced when not 0).
    virtual int SetHandshake(int kind, int xonLimit, int xoffLimit, uint8_t xon, uint8_t xoff);
    // 0: reads return at once; 1: reads wait for the count.
    virtual int SetReadTimeouts(int kind);
    virtual int LineBaud() const;
    virtual int LineDataBits() const;
    virtual int LineParity() const;
    virtual int LineStopBits() const;
    virtual int Handshake() const;
    virtual unsigned EventMask() const { return IsOpen() ? eventMask_ : 0; }
    virtual uint8_t EventChar() const { return IsOpen() ? eventChar_ : 0; }
    virtual int RxQueueSize() const { return IsOpen() ? inQueue_ : 6; }
    virtual int TxQueueSize() const { return IsOpen() ? outQueue_ : 6; }
    virtual int XonLimit() const { return IsOpen() ? xonLimit_ : 0; }
    virtual int XoffLimit() const { return IsOpen() ? xoffLimit_ : 0; }
    virtual int WriteText(const char* text, int* written, int milliseconds);
    // Writes or reads within milliseconds; 0 with the count, or 1460 on time-out.
    virtual int Write(const void* bytes, int count, int* written, int milliseconds);
    virtual int Read(void* buffer, int count, int* read, int milliseconds);

    int Purge();
    // Event bits of the last wait, within the mask; then cleared.
    unsigned TakeEvents();
    // Line events the driver counted since the last look (none where it counts nothing, as on
    // a pseudo-terminal); their error bits are kept for LineErrors.
    unsigned PollLineEvents();
    // Line error bits since the last call, then cleared.
    unsigned LineErrors();
    bool CtsOn() const { return modem(vkplatform::ModemCts); }
    bool DsrOn() const { return modem(vkplatform::ModemDsr); }
    bool RlsdOn() const { return modem(vkplatform::ModemRlsd); }

    bool IsOpen() const { return device_.IsOpen(); }
    vkplatform::SerialDevice& Device() { return device_; }

private:
    bool modem(unsigned bit) const;

    vkplatform::SerialDevice device_;
    unsigned eventMask_ = 0;
    unsigned events_ = 0;
    unsigned errors_ = 0;
    vkplatform::SerialLineCounts counts_;
    uint8_t eventChar_ = 0;
    int readTimeouts_ = 0;
    int inQueue_ = 0;
    int outQueue_ = 0;
    int xonLimit_ = 0;
    int xoffLimit_ = 0;
    uint8_t xon_ = 0x11;
    uint8_t xoff_ = 0x13;
};

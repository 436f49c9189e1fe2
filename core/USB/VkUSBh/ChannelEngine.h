// The channel protocol engine: units on the bulk pipes, channels, handle request queues and the
// I/O controls, driven by transfer completions and a 100 ms tick. It makes no OS calls and takes
// no locks: its owner serialises every call.
#pragma once

#include "UsbRing.h"
#include "UsbWire.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vkusbh {

using HandleId = uint32_t;

enum class TransferResult { Ok, Cancelled, Failed, Gone };

// The two bulk pipes below the engine. A submit never completes inside the call and never waits
// for the engine; completions come back through OnInComplete and OnOutComplete.
class BulkPipes {
public:
    virtual ~BulkPipes() = default;
    virtual void SubmitIn(size_t maxBytes) = 0;
    virtual void SubmitOut(const uint8_t* bytes, size_t length) = 0; // copies the bytes
    virtual void CancelIn() = 0;
};

enum class RequestKind { Read, Write, Control };

struct HandleRequest {
    uint64_t id = 0;
    RequestKind kind = RequestKind::Read;
    uint32_t code = 0;          // control code
    std::vector<uint8_t> input; // bytes to write, or the control's input
    uint32_t length = 0;        // bytes to read, or the control's output length
};

struct Completion {
    HandleId handle = 0;
    uint64_t id = 0;
    uint32_t status = STATUS_SUCCESS;
    uint32_t information = 0;  // bytes read, written or returned
    std::vector<uint8_t> data; // bytes read, or the control's output
};

class ChannelEngine {
public:
    static constexpr size_t kOutBufferSize = 2048;
    static constexpr size_t kInBufferSize = 2048;
    static constexpr size_t kStagingSize = 4096;
    static constexpr size_t kInboundRingSize = 16384;
    static constexpr size_t kControlRingSize = 1048576;
    static constexpr uint32_t kTickMs = 100;
    static constexpr uint16_t kIdBase = 0x8000;
    static constexpr uint16_t kListenPlaceholderId = 777;
    static constexpr uint32_t kConnectOpenTimeoutMs = 50;
    // A failed transfer is submitted again this many times before the device counts as lost.
    static constexpr int kTransferRetries = 3;
    // Largest send or receive ring a handle may ask for.
    static constexpr uint32_t kMaxRingBytes = 64u << 20;

    enum ChannelState { Closed = 0, Listening = 1, Connecting = 2, Open = 3 };

    explicit ChannelEngine(BulkPipes& pipes);
    ~ChannelEngine();
    ChannelEngine(const ChannelEngine&) = delete;
    ChannelEngine& operator=(const ChannelEngine&) = delete;

    // Device side.
    void SetConfigured(bool configured); // the pipes exist; output may run
    void SetPowered(bool powered);       // connect needs a started, powered device
    void StartRead();
    void CancelRead();
    bool readStopped() const { return readStopped_; }
    void OnInComplete(TransferResult result, const uint8_t* bytes, size_t length);
    void OnOutComplete(TransferResult result);
    void Tick();
    void CloseAllChannels();
    // Power-down: cancels the IN transfer, closes every channel and drains the output.
    void BeginPowerDown();
    bool powerDownWaiting() const { return waitRead_ || waitOutput_; }
    // Power came back: a power-down still waiting stops waiting.
    void EndPowerDown() { waitRead_ = waitOutput_ = false; }
    // Retries of a failed transfer ran out, or the device went away.
    bool transferLost() const { return lost_; }
    // The device is gone: buffers are freed, handles stay as stubs that fail every request.
    void Release();

    // Handles.
    HandleId CreateHandle();
    void CleanupHandle(HandleId handle);
    void CloseHandle(HandleId handle);
    void Submit(HandleId handle, HandleRequest request);
    void Cancel(HandleId handle, uint64_t requestId);

    std::vector<Completion> TakeCompletions();

    // Inspection.
    size_t handleCount() const { return handles_.size(); }
    int channelState(HandleId handle) const;
    uint16_t channelId(HandleId handle) const;
    uint16_t idCounter() const { return counter_; }
    void SetIdCounter(uint16_t counter) { counter_ = counter & 0x7FFF; }
    size_t droppedControlUnits() const { return droppedControlUnits_; }
    size_t queuedControlBytes() const { return control_.count(); }

private:
    struct IrpQueue {
        std::deque<HandleRequest> waiting;
        std::optional<HandleRequest> current;
        uint32_t abortStatus = 0;
        bool aborted = false;
    };
    struct Channel;
    enum class Direction { Read, Write };
    struct ControlRow;

    Channel* find(HandleId handle) const;
    Channel* findById(uint16_t id) const;
    Channel* findListener(uint16_t port) const;
    std::optional<uint16_t> newId();
    void link(Channel& ch);
    void unlink(Channel& ch);

    void complete(HandleId handle, HandleRequest&& request, uint32_t status, uint32_t information,
                  std::vector<uint8_t> data = {});
    void completeOpen(Channel& ch, uint32_t word);
    void closeChannel(Channel& ch, bool sendClose);
    void freeRings(Channel& ch);

    void enqueue(Channel& ch, Direction dir, HandleRequest&& request);
    void startNext(Channel& ch, Direction dir);
    void serve(Channel& ch, Direction dir);
    void serveRead(Channel& ch);
    void serveWrite(Channel& ch);
    void abortQueue(Channel& ch, Direction dir, uint32_t status);
    void cancelWaiting(Channel& ch, Direction dir, uint32_t status);
    void tickQueue(Channel& ch, Direction dir);
    IrpQueue& queue(Channel& ch, Direction dir);

    void control(Channel& ch, HandleRequest&& request);
    void controlNop(Channel& ch, HandleRequest&& request);
    void controlOpen(Channel& ch, HandleRequest&& request);
    void controlQuery(Channel& ch, HandleRequest&& request);
    void controlTimeout(Channel& ch, HandleRequest&& request);

    void queueUnit(uint16_t code, uint16_t id, uint32_t value);
    void startOutputIfIdle();
    void startOutput();
    size_t buildOutput(uint8_t* out);
    void scheduleSends(uint8_t* out, size_t& used);
    void emitData(Channel& ch, uint8_t* out, size_t& used, uint32_t payload);

    void submitIn();
    void parseInbound();
    void onUnit(const VkUsbFrameHeader& header);
    void deliver(uint16_t id, const uint8_t* bytes, size_t length);

    BulkPipes& pipes_;
    std::map<HandleId, std::unique_ptr<Channel>> handles_;
    std::list<Channel*> table_; // newest first
    HandleId nextHandle_ = 1;
    uint16_t counter_ = 1;
    bool configured_ = false;
    bool powered_ = false;
    bool released_ = false;
    bool lost_ = false;

    UsbRing control_;
    UsbRing inbound_;
    bool readStopped_ = true;
    bool inFlight_ = false;
    int inRetries_ = 0;
    bool cancelRequested_ = false;
    bool outIdle_ = true;
    std::vector<uint8_t> outBuffer_;
    size_t outLength_ = 0;
    int outRetries_ = 0;
    bool waitRead_ = false;
    bool waitOutput_ = false;

    bool pendingData_ = false;
    VkUsbFrameHeader pendingHeader_{};
    uint32_t pendingRemaining_ = 0;
    std::vector<uint8_t> staging_;
    size_t droppedControlUnits_ = 0;

    std::vector<Completion> completions_;
};

} // namespace vkusbh

// One attached device: its Plug and Play and power state machine over the channel engine, with
// the lock that serialises every call into the engine. Backends report transfers and device
// events here; the interface server hands handle requests here.
#pragma once

#include "ChannelEngine.h"

#include <functional>
#include <mutex>
#include <string>

namespace vkusbh {

// What a backend offers for one device.
class UsbBackend : public BulkPipes {
public:
    // A standard GET_DESCRIPTOR request; returns a status and the bytes read.
    virtual uint32_t ReadDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                    size_t length, size_t* got) = 0;
    // configuration 0 deconfigures the device.
    virtual uint32_t SelectConfiguration(uint8_t configuration, uint8_t interfaceNumber) = 0;
};

// Where the device reports outward. Called with the device's lock held: it must not call back
// into the device.
class DeviceSink {
public:
    virtual ~DeviceSink() = default;
    virtual void Completed(std::vector<Completion>&& completions) = 0;
    virtual void InterfaceChanged(bool enabled) = 0;
    // The bulk transfers failed beyond their retries: the device was treated as surprise-removed
    // and its backend should remove it.
    virtual void DeviceLost() = 0;
    virtual void PowerDownDone() {}
};

class UsbDevice {
public:
    enum PnpState {
        NotStarted = 0,
        Started = 1,
        StopPending = 2,
        RemovePending = 3,
        SurpriseRemoved = 4,
        Removed = 5,
    };
    enum class Power { D0, D3 };

    using DebugPrint = std::function<void(const std::string&)>;

    UsbDevice(UsbBackend& backend, DeviceSink& sink, DebugPrint debug = {});
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    // Plug and Play events.
    uint32_t Start();
    void QueryStop();
    void CancelStop();
    void Stop();
    void QueryRemove();
    void CancelRemove();
    void SurpriseRemoval();
    void Remove();

    // Power: system state 0 is working, every other maps to D3. Returns true when the change is
    // done; a power-down that waits for transfers finishes later through PowerDownDone.
    bool SetSystemPower(int systemState);
    bool SetDevicePower(Power power);

    // The periodic 100 ms timer; does nothing while the timer is not running.
    void Tick();

    // Transfer completions from the backend.
    void InComplete(TransferResult result, const uint8_t* bytes, size_t length);
    void OutComplete(TransferResult result);

    // Handles.
    HandleId OpenHandle();
    void CleanupHandle(HandleId handle);
    void CloseHandle(HandleId handle);
    void Submit(HandleId handle, HandleRequest request);
    void Cancel(HandleId handle, uint64_t requestId);

    PnpState state() const;
    Power power() const;
    bool interfaceEnabled() const;
    bool timerRunning() const;
    std::string product() const;

    // Tests reach the engine through this, under the device lock.
    template <class F> auto WithEngine(F&& f) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return f(engine_);
    }

private:
    uint32_t configure();
    void stopDevice(bool deselect);
    void setInterface(bool enabled);
    void powerDown();
    void powerUp();
    void afterEngine();
    void readString(uint8_t index, const char* format);

    mutable std::recursive_mutex mutex_;
    UsbBackend& backend_;
    DeviceSink& sink_;
    DebugPrint debug_;
    ChannelEngine engine_;
    PnpState state_ = NotStarted;
    PnpState saved_ = NotStarted;
    Power power_ = Power::D0;
    bool interface_ = false;
    bool timer_ = false;
    bool configured_ = false;
    bool powerDownPending_ = false;
    bool lostReported_ = false;
    uint16_t language_ = 0;
    bool languageRead_ = false;
    std::string product_;
    uint8_t configurationValue_ = 0;
    uint8_t interfaceNumber_ = 0;
};

} // namespace vkusbh

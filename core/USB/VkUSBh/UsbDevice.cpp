/*
 * Moves one device through configuration, power changes and removal, keeping the channel engine in
 * step. Start reads and checks the descriptors, selects the configuration and begins reading;
 * handle requests and transfer results then pass straight to the engine. Public calls take the
 * mutex, and those that may finish requests end in afterEngine, which reports outward while the
 * lock is held. That function can itself start a surprise removal, which is why the mutex is
 * recursive.
 */
#include "UsbDevice.h"

#include "UsbDescriptors.h"

#include <cstdio>

namespace vkusbh {

UsbDevice::UsbDevice(UsbBackend& backend, DeviceSink& sink, DebugPrint debug)
    : backend_(backend), sink_(sink), debug_(std::move(debug)), engine_(backend) {}

// Every entry ends here with the lock held: completions go out in the order they were made, and
// transfers that failed past their retries turn into surprise removal.
void UsbDevice::afterEngine() {
    std::vector<Completion> done = engine_.TakeCompletions();
    if (!done.empty()) sink_.Completed(std::move(done));
    // SurpriseRemoval runs this function again from inside, so lostReported_ is set first to keep
    // the loss from being handled twice.
    if (engine_.transferLost() && !lostReported_ && state_ != Removed) {
        lostReported_ = true;
        SurpriseRemoval();
        sink_.DeviceLost();
    }
    // A delayed power-down ends here, after whichever call let the engine's last awaited transfer
    // finish. Until then power_ still reads D0. Clearing the flag first means PowerDownDone goes
    // out once.
    if (powerDownPending_ && !engine_.powerDownWaiting()) {
        powerDownPending_ = false;
        power_ = Power::D3;
        sink_.PowerDownDone();
    }
}

void UsbDevice::setInterface(bool enabled) {
    // The sink hears only real changes, so the stop and removal paths can call this without
    // checking.
    if (interface_ == enabled) return;
    interface_ = enabled;
    sink_.InterfaceChanged(enabled);
}

void UsbDevice::readString(uint8_t index, const char* format) {
    // Without a debug printer no string is requested from the device, and product_ stays empty.
    if (!index || !debug_) return;
    uint8_t buffer[256];
    size_t got = 0;
    if (!languageRead_) {
        // Marked before the request, so a failed one is not repeated and language 0 is used from
        // then on. String descriptor 0 lists language ids from byte 2: 09 04 gives 0x0409.
        languageRead_ = true;
        if (backend_.ReadDescriptor(kDescriptorString, 0, 0, buffer, sizeof buffer, &got) ==
                STATUS_SUCCESS &&
            got >= 4)
            language_ = uint16_t(buffer[2] | buffer[3] << 8);
    }
    if (backend_.ReadDescriptor(kDescriptorString, index, language_, buffer, sizeof buffer, &got) !=
        STATUS_SUCCESS)
        return;
    std::string text = StringDescriptorText(buffer, got);
    if (std::string(format).find("Product") != std::string::npos) product_ = text;
    char line[512];
    // The device's text is passed as an argument, never as the format, so a percent sign in it is
    // harmless. The format must hold exactly one %s; long text is cut to fit line.
    std::snprintf(line, sizeof line, format, text.c_str());
    debug_(line);
}

// Selects nothing until all descriptor checks pass, so an unsuitable device is left unconfigured
// and the engine untouched.
uint32_t UsbDevice::configure() {
    uint8_t device[18];
    size_t got = 0;
    uint32_t status = backend_.ReadDescriptor(kDescriptorDevice, 0, 0, device, sizeof device, &got);
    if (status != STATUS_SUCCESS) return status;
    if (got < sizeof device) return STATUS_DEVICE_CONFIGURATION_ERROR;
    // The three names are read only when the device has all of them.
    if (device[14] && device[15] && device[16]) {
        readString(device[14], "VKUSBH - Configuring device from %s\n");
        readString(device[15], "VKUSBH - Product is %s\n");
        readString(device[16], "VKUSBH - Serial number is %s\n");
    }

    // The 9-byte header is read first because it holds the total length of the whole block, in
    // bytes 2 and 3. One interface with two endpoints gives 9 + 9 + 7 + 7 = 32.
    uint8_t head[9];
    status = backend_.ReadDescriptor(kDescriptorConfiguration, 0, 0, head, sizeof head, &got);
    if (status != STATUS_SUCCESS) return status;
    if (got < sizeof head) return STATUS_DEVICE_CONFIGURATION_ERROR;
    size_t total = size_t(head[2] | head[3] << 8);
    if (total < sizeof head) return STATUS_DEVICE_CONFIGURATION_ERROR;
    std::vector<uint8_t> config(total);
    status = backend_.ReadDescriptor(kDescriptorConfiguration, 0, 0, config.data(), total, &got);
    if (status != STATUS_SUCCESS) return status;
    // Only the bytes that really arrived are parsed, not the zeros left behind a short read.
    config.resize(got);
    readString(head[6], "VKUSBH - Selecting configuration named %s\n");

    InterfaceInfo iface = FirstInterface(config.data(), config.size());
    if (!iface.found) return STATUS_DEVICE_CONFIGURATION_ERROR;
    readString(iface.nameIndex, "VKUSBH - Selecting interface named %s\n");
    const auto& ep = iface.endpoints;
    // Order matters: bulk IN at 0x81 must come before bulk OUT at 0x02. The declared count is
    // checked as well as the parsed one, so a block cut short fails.
    bool good = iface.declaredEndpoints == 2 && ep.size() == 2 && ep[0].address == kEndpointIn &&
                ep[0].bulk() && ep[1].address == kEndpointOut && ep[1].bulk();
    if (!good) return STATUS_DEVICE_CONFIGURATION_ERROR;

    status = backend_.SelectConfiguration(head[5], iface.number);
    if (status != STATUS_SUCCESS) return status;
    configurationValue_ = head[5];
    interfaceNumber_ = iface.number;
    configured_ = true;
    engine_.SetConfigured(true);
    // A device started while in D3 is configured but stays unpowered in the engine until powerUp.
    engine_.SetPowered(power_ == Power::D0);
    engine_.StartRead();
    timer_ = true;
    return STATUS_SUCCESS;
}

// Shared by stop and both removals. The configured_ test makes a second call leave the device's
// configuration alone; deselect says whether to send configuration 0 to the device.
void UsbDevice::stopDevice(bool deselect) {
    timer_ = false;
    engine_.CancelRead();
    engine_.SetPowered(false);
    if (configured_) {
        engine_.SetConfigured(false);
        if (deselect) backend_.SelectConfiguration(0, interfaceNumber_);
    }
    configured_ = false;
}

uint32_t UsbDevice::Start() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Removal is final for this object; a device that comes back needs a new one.
    if (state_ == Removed || state_ == SurpriseRemoved) return STATUS_DELETE_PENDING;
    uint32_t status = configure();
    if (status == STATUS_SUCCESS) {
        state_ = Started;
        setInterface(true);
    }
    afterEngine();
    return status;
}

void UsbDevice::QueryStop() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_ == Started) state_ = StopPending;
}

void UsbDevice::CancelStop() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_ == StopPending) state_ = Started;
}

void UsbDevice::Stop() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // After QueryStop the state is StopPending: channels are then not closed here and the
    // configuration is not deselected. A direct stop from Started does both.
    if (state_ != StopPending) engine_.CloseAllChannels();
    stopDevice(state_ == Started);
    setInterface(false);
    state_ = NotStarted;
    afterEngine();
}

void UsbDevice::QueryRemove() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_.CloseAllChannels();
    // Remembered for CancelRemove, which restores the state but not the channels closed above.
    saved_ = state_;
    state_ = RemovePending;
    afterEngine();
}

void UsbDevice::CancelRemove() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_ == RemovePending) state_ = saved_;
}

void UsbDevice::SurpriseRemoval() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_ == Removed || state_ == SurpriseRemoved) return;
    engine_.CloseAllChannels();
    setInterface(false);
    // Taken before state_ is overwritten, because stopDevice must know whether to deselect. A
    // later Remove sees SurpriseRemoved and does not deselect again.
    bool wasStarted = state_ == Started;
    state_ = SurpriseRemoved;
    stopDevice(wasStarted);
    afterEngine();
}

// Removal frees the device's buffers at once; open handles stay as stubs that fail.
void UsbDevice::Remove() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_ == Removed) return;
    engine_.CloseAllChannels();
    setInterface(false);
    stopDevice(state_ == Started);
    state_ = Removed;
    engine_.Release();
    // Dropped before afterEngine, so a power-down still waiting at this point is not announced
    // once the device is gone.
    powerDownPending_ = false;
    afterEngine();
}

bool UsbDevice::SetSystemPower(int systemState) {
    return SetDevicePower(systemState == 0 ? Power::D0 : Power::D3);
}

bool UsbDevice::SetDevicePower(Power power) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // While a power-down waits, power_ is still D0, so a request for D0 must not return here: it
    // has to reach powerUp to call the power-down off.
    if (power == power_ && !powerDownPending_) return true;
    if (power == Power::D0)
        powerUp();
    else
        powerDown();
    afterEngine();
    return !powerDownPending_;
}

void UsbDevice::powerUp() {
    powerDownPending_ = false;
    power_ = Power::D0;
    // An unconfigured device only records the new state; configure hands it to the engine at the
    // next Start.
    if (!configured_) return;
    engine_.EndPowerDown();
    engine_.SetPowered(true);
    timer_ = true;
    engine_.StartRead(); // an IN transfer still being cancelled is submitted again when it ends
}

void UsbDevice::powerDown() {
    engine_.SetPowered(false);
    engine_.BeginPowerDown();
    // With the timer off, Tick returns early, so the engine gets no ticks while powered down.
    timer_ = false;
    if (engine_.powerDownWaiting())
        powerDownPending_ = true;
    else
        power_ = Power::D3;
}

void UsbDevice::Tick() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!timer_) return;
    engine_.Tick();
    afterEngine();
}

void UsbDevice::InComplete(TransferResult result, const uint8_t* bytes, size_t length) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_.OnInComplete(result, bytes, length);
    afterEngine();
}

void UsbDevice::OutComplete(TransferResult result) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_.OnOutComplete(result);
    afterEngine();
}

HandleId UsbDevice::OpenHandle() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return engine_.CreateHandle();
}

void UsbDevice::CleanupHandle(HandleId handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_.CleanupHandle(handle);
    afterEngine();
}

void UsbDevice::CloseHandle(HandleId handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_.CloseHandle(handle);
    afterEngine();
}

// If the engine finishes the request at once, the sink's Completed runs before this returns, so
// the caller must be ready for the answer beforehand.
void UsbDevice::Submit(HandleId handle, HandleRequest request) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_.Submit(handle, std::move(request));
    afterEngine();
}

void UsbDevice::Cancel(HandleId handle, uint64_t requestId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_.Cancel(handle, requestId);
    afterEngine();
}

UsbDevice::PnpState UsbDevice::state() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return state_;
}

UsbDevice::Power UsbDevice::power() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return power_;
}

bool UsbDevice::interfaceEnabled() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return interface_;
}

bool UsbDevice::timerRunning() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return timer_;
}

std::string UsbDevice::product() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return product_;
}

} // namespace vkusbh

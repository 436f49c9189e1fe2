/*
 * Turns libusb's device list into device ports and moves their bulk transfers. Scan compares the
 * list with devices_, opens and starts newcomers, and hands vanished names to remove, which parks
 * their ports in retired_ until a later Scan can free them. A transfer ends in inDone or outDone
 * on the event thread, which calls straight into the UsbDevice; hot-plug events and failed submits
 * are posted to the server's loop instead. The event thread has to outlive the backends, because a
 * backend's destructor waits for its cancelled transfers to call back.
 */
#include "LibusbBus.h"

#include "UsbDescriptors.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <libusb-1.0/libusb.h>
#include <mutex>
#include <set>

namespace vkusbh {

namespace {

// Stalls, timeouts and overflows all end as Failed; only a vanished device becomes Gone.
TransferResult ResultOf(int status) {
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return TransferResult::Ok;
    case LIBUSB_TRANSFER_CANCELLED:
        return TransferResult::Cancelled;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return TransferResult::Gone;
    default:
        return TransferResult::Failed;
    }
}

// libusb errors are negative, while success is zero or a byte count, so a read that returned 18 is
// STATUS_SUCCESS.
uint32_t StatusOf(int error) {
    if (error >= 0) return STATUS_SUCCESS;
    return error == LIBUSB_ERROR_NO_DEVICE ? STATUS_DEVICE_REMOVED : STATUS_INVALID_PARAMETER;
}

// The name follows the physical port path, so it stays the same between scans: bus 1, ports 2 and
// 4 give "usb-1-2.4". Without a port path, as for a root hub, the device address takes its place.
std::string NameOf(libusb_device* dev) {
    uint8_t ports[8];
    int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    std::string name = "usb-" + std::to_string(libusb_get_bus_number(dev)) + "-";
    for (int i = 0; i < n; ++i) name += (i ? "." : "") + std::to_string(ports[i]);
    if (n <= 0) name += std::to_string(libusb_get_device_address(dev));
    return name;
}

// Without a vendor and product to match, a device is taken when the first interface of its
// active configuration is vendor-specific with the driver's two bulk endpoints.
bool Candidate(libusb_device* dev, const std::optional<LibusbBus::Match>& match) {
    libusb_device_descriptor d;
    if (libusb_get_device_descriptor(dev, &d) != 0) return false;
    if (match) return d.idVendor == match->vendor && d.idProduct == match->product;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(dev, &config) != 0 || !config) return false;
    bool ok = false;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        // Only the first alternate setting counts, and the order of the endpoints matters: IN has
        // to be listed before OUT.
        const libusb_interface_descriptor& i = config->interface[0].altsetting[0];
        ok = i.bInterfaceClass == 0xFF && i.bNumEndpoints == 2 &&
             i.endpoint[0].bEndpointAddress == kEndpointIn &&
             i.endpoint[1].bEndpointAddress == kEndpointOut;
    }
    libusb_free_config_descriptor(config);
    return ok;
}

} // namespace

class LibusbBus::Device : public UsbBackend {
public:
    explicit Device(libusb_device_handle* handle)
        : handle_(handle), in_(libusb_alloc_transfer(0)), out_(libusb_alloc_transfer(0)),
          inBuffer_(ChannelEngine::kInBufferSize), outBuffer_(ChannelEngine::kOutBufferSize) {}

    // Cancelling only asks; the callbacks clear the flags later on the event thread. Freeing a
    // transfer or closing the handle before that would leave libusb with dangling pointers.
    // Running this on the event thread with a transfer in flight would wait forever, since that
    // thread delivers the callbacks.
    ~Device() override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (inFlight_) libusb_cancel_transfer(in_);
        if (outFlight_) libusb_cancel_transfer(out_);
        idle_.wait(lock, [this] { return !inFlight_ && !outFlight_; });
        lock.unlock();
        if (claimed_) libusb_release_interface(handle_, interface_);
        libusb_free_transfer(in_);
        libusb_free_transfer(out_);
        libusb_close(handle_);
    }

    bool ok() const { return in_ && out_; }
    bool idle() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !inFlight_ && !outFlight_;
    }
    // Weak because the port owns this backend; a shared pointer would be a cycle that keeps both
    // alive.
    void SetPort(std::weak_ptr<DevicePort> port) { port_ = std::move(port); }

    void SubmitIn(size_t maxBytes) override {
        // The last argument is the timeout; 0 means none, so a read stays pending until data
        // arrives, it is cancelled or it fails.
        libusb_fill_bulk_transfer(in_, handle_, kEndpointIn, inBuffer_.data(),
                                  int(std::min(maxBytes, inBuffer_.size())), &Device::inDone, this,
                                  0);
        // Held across the submit: a transfer that ends at once makes inDone wait here until
        // inFlight_ is set. Otherwise inDone could clear the flag first and leave it stuck at
        // true.
        std::lock_guard<std::mutex> lock(mutex_);
        int r = libusb_submit_transfer(in_);
        if (r == 0) {
            inFlight_ = true;
            return;
        }
        TransferResult result =
            r == LIBUSB_ERROR_NO_DEVICE ? TransferResult::Gone : TransferResult::Failed;
        later([result](UsbDevice& d) { d.InComplete(result, nullptr, 0); });
    }

    void SubmitOut(const uint8_t* bytes, size_t length) override {
        length = std::min(length, outBuffer_.size());
        // Copied because the transfer outlives this call, so the caller's bytes need not stay
        // valid until outDone.
        std::memcpy(outBuffer_.data(), bytes, length);
        libusb_fill_bulk_transfer(out_, handle_, kEndpointOut, outBuffer_.data(), int(length),
                                  &Device::outDone, this, 0);
        std::lock_guard<std::mutex> lock(mutex_);
        int r = libusb_submit_transfer(out_);
        if (r == 0) {
            outFlight_ = true;
            return;
        }
        TransferResult result =
            r == LIBUSB_ERROR_NO_DEVICE ? TransferResult::Gone : TransferResult::Failed;
        later([result](UsbDevice& d) { d.OutComplete(result); });
    }

    void CancelIn() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reports nothing itself: the read still ends through inDone, as Cancelled or with data
        // that arrived first.
        if (inFlight_) libusb_cancel_transfer(in_);
    }

    uint32_t ReadDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                            size_t length, size_t* got) override {
        // Only string descriptors take the language. A positive result is the byte count; on an
        // error *got becomes 0.
        int r = type == kDescriptorString
                    ? libusb_get_string_descriptor(handle_, index, language, buffer, int(length))
                    : libusb_get_descriptor(handle_, type, index, buffer, int(length));
        *got = r > 0 ? size_t(r) : 0;
        return StatusOf(r);
    }

    uint32_t SelectConfiguration(uint8_t configuration, uint8_t interfaceNumber) override {
        // Deconfiguring only gives the interface back; the device keeps its active configuration.
        if (configuration == 0) {
            if (claimed_) libusb_release_interface(handle_, interface_);
            claimed_ = false;
            return STATUS_SUCCESS;
        }
        // Lets the claim below detach a kernel driver bound to the interface, and the release
        // attach it again.
        libusb_set_auto_detach_kernel_driver(handle_, 1);
        int current = 0;
        // Selecting the configuration that is already active would make the device do a light
        // reset, so it is set only when it differs.
        if (libusb_get_configuration(handle_, &current) == 0 && current != configuration) {
            int r = libusb_set_configuration(handle_, configuration);
            if (r != 0) return StatusOf(r);
        }
        int r = libusb_claim_interface(handle_, interfaceNumber);
        if (r != 0) return StatusOf(r);
        claimed_ = true;
        interface_ = interfaceNumber;
        return STATUS_SUCCESS;
    }

private:
    // A submit never completes inside the call: failures are reported from the loop.
    void later(std::function<void(UsbDevice&)> fn) {
        // The posted call may run after the port is gone; the weak pointer then turns it into
        // nothing.
        std::weak_ptr<DevicePort> weak = port_;
        loop_->Post([weak, fn] {
            if (auto p = weak.lock()) fn(p->device());
        });
    }

    static void LIBUSB_CALL inDone(libusb_transfer* t) {
        Device* self = static_cast<Device*>(t->user_data);
        TransferResult result = ResultOf(t->status);
        {
            // Cleared before InComplete, so that a SubmitIn made from inside it can set the flag
            // again without losing it here. The lock is dropped as well, because SubmitIn takes
            // the same mutex, which is not recursive.
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->inFlight_ = false;
        }
        if (auto port = self->port_.lock())
            port->device().InComplete(result, self->inBuffer_.data(), size_t(t->actual_length));
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->idle_.notify_all();
    }

    static void LIBUSB_CALL outDone(libusb_transfer* t) {
        Device* self = static_cast<Device*>(t->user_data);
        TransferResult result = ResultOf(t->status);
        // libusb can report a short write as completed: 100 of 512 bytes sent counts as Failed
        // here.
        if (result == TransferResult::Ok && t->actual_length != t->length)
            result = TransferResult::Failed;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->outFlight_ = false;
        }
        if (auto port = self->port_.lock()) port->device().OutComplete(result);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->idle_.notify_all();
    }

public:
    // Set by Scan before the device starts; later() dereferences it unchecked.
    EventLoop* loop_ = nullptr;

private:
    libusb_device_handle* handle_;
    libusb_transfer* in_;
    libusb_transfer* out_;
    // One buffer per direction, so at most one transfer each way at a time. The next SubmitIn
    // reuses the bytes handed to InComplete.
    std::vector<uint8_t> inBuffer_;
    std::vector<uint8_t> outBuffer_;
    std::weak_ptr<DevicePort> port_;
    // Guards the two in-flight flags, which the event thread clears while other threads set or
    // test them.
    std::mutex mutex_;
    std::condition_variable idle_;
    bool inFlight_ = false;
    bool outFlight_ = false;
    bool claimed_ = false;
    uint8_t interface_ = 0;
};

LibusbBus::LibusbBus(InterfaceServer& server, std::optional<Match> match)
    : server_(server), match_(match) {}

LibusbBus::~LibusbBus() {
    // Deregistered first, so no new scans are posted while the devices are taken down.
    if (hotplug_) libusb_hotplug_deregister_callback(context_, hotplug_);
    while (!devices_.empty()) remove(devices_.begin()->first);
    retired_.clear(); // each waits for its transfers while the event thread still runs
    // The event thread sees this within about 100 ms, its poll timeout. The context is freed only
    // after the join, since that thread uses it.
    stop_ = true;
    if (events_.joinable()) events_.join();
    if (context_) libusb_exit(context_);
}

bool LibusbBus::Start() {
    int r = libusb_init(&context_);
    if (r != 0) {
        std::fprintf(stderr, "VkUSBh: libusb cannot start: %s\n", libusb_error_name(r));
        context_ = nullptr;
        return false;
    }
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        // Runs on the event thread: the loop's thread does the work, as for a scan.
        auto changed = [](libusb_context*, libusb_device*, libusb_hotplug_event,
                          void* self) -> int {
            auto* bus = static_cast<LibusbBus*>(self);
            bus->server_.loop().Post([bus] { bus->Scan(); });
            // Zero keeps the callback registered; 1 would remove it after the first event.
            return 0;
        };
        libusb_hotplug_callback_handle handle = 0;
        if (libusb_hotplug_register_callback(
                context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                LIBUSB_HOTPLUG_MATCH_ANY, changed, this, &handle) == LIBUSB_SUCCESS)
            hotplug_ = handle;
    }
    events_ = std::thread([this] {
        while (!stop_) {
            // 100 ms: the longest an idle wait can delay noticing stop_.
            timeval tv{0, 100000};
            libusb_handle_events_timeout_completed(context_, &tv, nullptr);
        }
    });
    // Registration without the enumerate flag does not report devices that are already plugged in,
    // so they are found here.
    Scan();
    return true;
}

void LibusbBus::remove(std::string name) {
    auto it = devices_.find(name);
    if (it == devices_.end()) return;
    std::shared_ptr<DevicePort> port = it->second;
    // Out of the map before the device is told, so a second remove for the same name finds nothing
    // and returns.
    devices_.erase(it);
    port->device().SurpriseRemoval();
    server_.RemoveDevice(port);
    // Keeps the port past this call, so the backend's destructor, which may block, does not run
    // here.
    retired_.push_back(port);
    std::fprintf(stderr, "VkUSBh: %s removed\n", name.c_str());
}

void LibusbBus::Scan() {
    // A count of 1 means only retired_ still holds the port, and an idle backend has no transfer
    // to wait for. The cast holds because the ports in retired_ were created by Scan with a Device
    // as backend.
    std::erase_if(retired_, [](const std::shared_ptr<DevicePort>& p) {
        return p.use_count() == 1 && static_cast<Device&>(p->backend()).idle();
    });
    if (!context_) return;
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(context_, &list);
    if (n < 0) return;
    std::set<std::string> present;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device* dev = list[i];
        if (!Candidate(dev, match_)) continue;
        std::string name = NameOf(dev);
        // Noted before the open, so presence depends only on the bus. A device that fails to open
        // is not in devices_ and is tried again on the next scan.
        present.insert(name);
        if (devices_.count(name)) continue;
        libusb_device_handle* handle = nullptr;
        if (libusb_open(dev, &handle) != 0) continue;
        auto backend = std::make_unique<Device>(handle);
        if (!backend->ok()) continue;
        // Taken before the move; the loop and the port must both be set before Start, whose
        // transfers may complete through them.
        Device* raw = backend.get();
        raw->loop_ = &server_.loop();
        std::shared_ptr<DevicePort> port = server_.AddDevice(name, std::move(backend));
        raw->SetPort(port);
        port->OnLost([this, name] { remove(name); });
        devices_[name] = port;
        // A failed start is only logged. The entry stays, so later scans skip the device until it
        // is removed.
        uint32_t status = port->device().Start();
        if (status != STATUS_SUCCESS)
            std::fprintf(stderr, "VkUSBh: %s did not start (status 0x%08X)\n", name.c_str(),
                         status);
    }
    // The 1 drops the list's references; an open handle keeps its own reference to its device.
    libusb_free_device_list(list, 1);
    // Collected first, because remove erases from devices_ and would invalidate the loop's
    // iterator.
    std::vector<std::string> gone;
    for (auto& [name, port] : devices_)
        if (!present.count(name)) gone.push_back(name);
    for (const std::string& name : gone) remove(name);
}

} // namespace vkusbh

/*
 * Plays the part of a USB bus over a Unix socket, with one Device per accepted connection. Attach
 * registers the port, but the device starts only once its first packet, the hello with its
 * descriptors, has been parsed. After that the socket is polled for input only while a bulk IN is
 * wanted, so unread packets wait in the socket and hold the sender back. A hang-up, a leave packet
 * or a lost device ends in unplug, which may free the Device, so callers return at once.
 */
#include "SimBus.h"

#include "SimBusWire.h"
#include "UsbDescriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vkusbh {

// One simulated device. Its socket handler and posted completions run on the loop's thread.
class SimBus::Device : public UsbBackend {
public:
    Device(SimBus& bus, UniqueFd fd, std::string name)
        : bus_(bus), server_(bus.server_), fd_(std::move(fd)), name_(std::move(name)) {}

    static void Attach(SimBus& bus, UniqueFd fd, std::string name);
    // Unplugs the device: it is removed and, once no handle holds it, freed.
    // Gone without notice (surprise removal), or announced (query remove, then remove).
    void unplug(bool orderly = false);

    void SubmitIn(size_t) override {
        // Nothing is read here; onReadable completes the request when a packet comes. The size is
        // ignored, the limit being ChannelEngine::kInBufferSize.
        inWanted_ = true;
        server_.loop().SetEvents(fd_.get(), POLLIN);
    }

    void SubmitOut(const uint8_t* bytes, size_t length) override {
        // One extra byte for the kind: 5 payload bytes travel as a 6-byte packet.
        std::vector<uint8_t> packet(1 + length);
        packet[0] = kSimOut;
        std::memcpy(packet.data() + 1, bytes, length);
        // MSG_NOSIGNAL turns a closed peer into EPIPE, reported as Gone, instead of a SIGPIPE that
        // would end the process. A full socket does not block but counts as Failed.
        ssize_t n = ::send(fd_.get(), packet.data(), packet.size(), MSG_NOSIGNAL);
        TransferResult result = n == ssize_t(packet.size()) ? TransferResult::Ok
                                : (n < 0 && errno == EPIPE) ? TransferResult::Gone
                                                            : TransferResult::Failed;
        post([result](UsbDevice& d) { d.OutComplete(result); });
    }

    void CancelIn() override {
        // Without a wanted read no completion is posted. Otherwise clearing the flag keeps
        // onReadable from completing the same read too, and a packet already queued stays for the
        // next SubmitIn.
        if (!inWanted_) return;
        inWanted_ = false;
        server_.loop().SetEvents(fd_.get(), 0);
        post([](UsbDevice& d) { d.InComplete(TransferResult::Cancelled, nullptr, 0); });
    }

    uint32_t ReadDescriptor(uint8_t type, uint8_t index, uint16_t, uint8_t* buffer, size_t length,
                            size_t* got) override {
        auto it = descriptors_.find({type, index});
        // An unknown descriptor leaves *got untouched. A known one is cut to the buffer: 18 bytes
        // read with length 8 give 8.
        if (it == descriptors_.end()) return STATUS_INVALID_PARAMETER;
        *got = std::min(length, it->second.size());
        std::memcpy(buffer, it->second.data(), *got);
        return STATUS_SUCCESS;
    }

    uint32_t SelectConfiguration(uint8_t configuration, uint8_t) override {
        // Only informs the simulated device; a failed send is ignored and the selection still
        // succeeds.
        uint8_t packet[2] = {kSimConfig, configuration};
        ::send(fd_.get(), packet, sizeof packet, MSG_NOSIGNAL | MSG_DONTWAIT);
        return STATUS_SUCCESS;
    }

private:
    void post(std::function<void(UsbDevice&)> fn) {
        // Weak, so a completion posted before an unplug does not reach a freed device.
        std::weak_ptr<DevicePort> port = port_;
        server_.loop().Post([port, fn] {
            if (auto p = port.lock()) fn(p->device());
        });
    }
    bool hello(const uint8_t* p, size_t n);
    void onReadable(short revents);

    SimBus& bus_;
    InterfaceServer& server_;
    UniqueFd fd_;
    std::string name_;
    std::weak_ptr<DevicePort> port_;
    // The port owns this object in turn, so the pair keeps itself alive until unplug moves this
    // pointer out.
    std::shared_ptr<DevicePort> attached_; // held while plugged in
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> descriptors_;
    // A bulk IN is asked for and not yet completed.
    bool inWanted_ = false;
    bool started_ = false;
};

bool SimBus::Device::hello(const uint8_t* p, size_t n) {
    // Skips the kind byte. Lengths are little-endian: a 23-byte packet with type 1, index 0 and
    // length bytes 18, 0 has its data at 5 and ends at 23, so it is accepted. A record running
    // past the end, or 1 to 3 stray bytes, is refused; a repeated type and index replaces the
    // earlier bytes.
    size_t at = 1;
    while (at + 4 <= n) {
        uint8_t type = p[at], index = p[at + 1];
        size_t len = size_t(p[at + 2] | p[at + 3] << 8);
        at += 4;
        if (at + len > n) return false;
        descriptors_[{type, index}].assign(p + at, p + at + len);
        at += len;
    }
    return at == n;
}

void SimBus::Device::Attach(SimBus& bus, UniqueFd fd, std::string name) {
    InterfaceServer& server = bus.server_;
    // Read before the descriptor moves into the backend, which moves on into the port.
    int raw = fd.get();
    auto backend = std::make_unique<Device>(bus, std::move(fd), name);
    Device* dev = backend.get();
    bus.devices_.insert(dev);
    dev->attached_ = server.AddDevice(name, std::move(backend));
    dev->port_ = dev->attached_;
    dev->attached_->OnLost([dev] { dev->unplug(); });
    server.loop().Watch(raw, POLLIN, [dev](short revents) { dev->onReadable(revents); });
}

void SimBus::Device::unplug(bool orderly) {
    // Empty after the first unplug, which makes a repeated call harmless.
    if (!attached_) return;
    if (orderly) attached_->device().QueryRemove();
    bus_.devices_.erase(this);
    // Unwatched before it is closed, since the system may give the same number to a new
    // descriptor.
    server_.loop().Unwatch(fd_.get());
    fd_.reset();
    inWanted_ = false;
    // The local reference keeps the port, and with it this object, alive through the calls below.
    std::shared_ptr<DevicePort> port = std::move(attached_);
    if (!orderly) port->device().SurpriseRemoval();
    server_.RemoveDevice(port);
    std::fprintf(stderr, "VkUSBh: %s removed%s\n", name_.c_str(), orderly ? " in order" : "");
    // The last reference to this object may go with `port`.
}

void SimBus::Device::onReadable(short revents) {
    // Room for the kind byte and a full transfer. With MSG_TRUNC recv returns the packet's real
    // length, so n can exceed the buffer and reveal an oversized packet.
    static thread_local std::vector<uint8_t> buffer(1 + ChannelEngine::kInBufferSize);
    if (!started_ || inWanted_) {
        ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
        // A wake-up with nothing to read. After a hang-up, queued packets are still read first.
        if (n < 0 && errno == EAGAIN && !(revents & (POLLHUP | POLLERR))) return;
        if (n <= 0) return unplug();
        if (!started_) {
            if (buffer[0] != kSimHello || size_t(n) > buffer.size() ||
                !hello(buffer.data(), size_t(n)))
                return unplug();
            started_ = true;
            // Polling stops before Start, because a SubmitIn made during Start turns it on again
            // and must not be undone.
            server_.loop().SetEvents(fd_.get(), 0);
            // Holds this object while Start runs; name_ is used afterwards.
            std::shared_ptr<DevicePort> port = attached_;
            uint32_t status = port->device().Start();
            if (status != STATUS_SUCCESS)
                std::fprintf(stderr, "VkUSBh: %s did not start (status 0x%08X)\n", name_.c_str(),
                             status);
            return;
        }
        if (buffer[0] == kSimLeave) return unplug(true);
        if (buffer[0] != kSimIn) return; // nothing else travels this way
        // Cleared before InComplete, so a SubmitIn from inside it stays in force.
        inWanted_ = false;
        server_.loop().SetEvents(fd_.get(), 0);
        std::shared_ptr<DevicePort> port = attached_;
        // A payload of exactly kInBufferSize makes n equal to the buffer size and passes; one byte
        // more fails the transfer.
        if (size_t(n) > buffer.size()) // longer than the transfer asked for
            port->device().InComplete(TransferResult::Failed, nullptr, 0);
        else
            port->device().InComplete(TransferResult::Ok, buffer.data() + 1, size_t(n) - 1);
        return;
    }
    // No read is wanted, yet poll reports a hang-up even with no events requested, so an idle
    // device's departure is still noticed.
    if (revents & (POLLHUP | POLLERR)) unplug();
}

SimBus::SimBus(InterfaceServer& server, std::string path)
    : server_(server), path_(std::move(path)) {}

// Each unplug erases its device from devices_, which ends the loop. Without a successful Listen
// there is no socket file to unlink.
SimBus::~SimBus() {
    while (!devices_.empty()) (*devices_.begin())->unplug();
    if (listener_) {
        server_.loop().Unwatch(listener_.get());
        ::unlink(path_.c_str());
    }
}

bool SimBus::Listen() {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Leaves room for the terminating zero: with Linux's 108-byte sun_path, 107 characters fit and
    // 108 are refused.
    if (path_.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    // Sequenced packets keep their boundaries, so one send arrives as one recv.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return false;
    ::unlink(path_.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd.get(), 16) != 0)
        return false;
    server_.loop().Watch(fd.get(), POLLIN, [this](short) { accept(); });
    listener_ = std::move(fd);
    return true;
}

void SimBus::accept() {
    for (;;) {
        // Non-blocking, so the loop takes every waiting connection and ends when none is left. The
        // numbers count up and are not reused after an unplug.
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        Device::Attach(*this, UniqueFd(fd), "sim-" + std::to_string(next_++));
    }
}

} // namespace vkusbh

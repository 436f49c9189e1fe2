/*
 * Offers USB devices as listening Unix sockets in the interface folder and carries requests
 * between their clients and the devices. A connection stands for one device handle: its messages
 * become HandleRequests, and completions go back as replies on the same socket. Device callbacks
 * are posted to the event loop, so they touch the tables of ports and connections on its thread. A
 * connection shares ownership of its port, so a removed device's port lives until its last client
 * has gone. Prepare must have made the folder before a socket can be bound in it.
 */
#include "InterfaceServer.h"

#include "UsbHandleWire.h"

#include <platform/AcceptErrors.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace vkusbh {

namespace {

// Makes the path one prefix at a time, so /a/b gives /a and then /a/b; starting at 1 skips the
// leading slash. EEXIST also comes back for a plain file, hence the closing check that the path is
// a folder.
bool MakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

DevicePort::DevicePort(InterfaceServer& server, std::string name,
                       std::unique_ptr<UsbBackend> backend)
    : server_(server), name_(std::move(name)), backend_(std::move(backend)) {
    device_ = std::make_unique<UsbDevice>(
        *backend_, *this, [](const std::string& line) { std::fputs(line.c_str(), stderr); });
}

DevicePort::~DevicePort() {
    device_.reset(); // before the backend it uses
}

// Posts the completions to the loop with a weak reference: if the port is gone when the work runs,
// they are dropped. weak_from_this needs a port owned by a shared_ptr, which AddDevice provides.
void DevicePort::Completed(std::vector<Completion>&& completions) {
    std::weak_ptr<DevicePort> self = weak_from_this();
    server_.loop().Post([self, done = std::move(completions)]() mutable {
        if (auto port = self.lock()) port->server_.deliver(*port, done);
    });
}

void DevicePort::InterfaceChanged(bool enabled) {
    std::weak_ptr<DevicePort> self = weak_from_this();
    server_.loop().Post([self, enabled] {
        if (auto port = self.lock()) port->server_.enable(*port, enabled);
    });
}

void DevicePort::DeviceLost() {
    std::weak_ptr<DevicePort> self = weak_from_this();
    server_.loop().Post([self] {
        if (auto port = self.lock())
            if (port->onLost_) port->onLost_();
    });
}

void DevicePort::PowerDownDone() {
    std::weak_ptr<DevicePort> self = weak_from_this();
    server_.loop().Post([self] {
        if (auto port = self.lock()) port->server_.poweredDown(*port);
    });
}

InterfaceServer::InterfaceServer(EventLoop& loop, std::string dir, gid_t group)
    : loop_(loop), dir_(std::move(dir)), group_(group) {}

InterfaceServer::~InterfaceServer() {
    Shutdown();
}

std::string InterfaceServer::interfaceFolder() const {
    return dir_ + "/" + kInterfaceGuid;
}

bool InterfaceServer::Prepare() {
    const std::string folder = interfaceFolder();
    if (!MakeFolders(folder)) return false;
    // Sockets are bound inside it, so none is reachable by others before its mode is set.
    if (group_ != gid_t(-1) && ::chown(folder.c_str(), uid_t(-1), group_) != 0) return false;
    return ::chmod(folder.c_str(), kFolderMode) == 0;
}

std::shared_ptr<DevicePort> InterfaceServer::AddDevice(const std::string& name,
                                                       std::unique_ptr<UsbBackend> backend) {
    auto port = std::make_shared<DevicePort>(*this, name, std::move(backend));
    ports_[port.get()] = port;
    return port;
}

void InterfaceServer::RemoveDevice(const std::shared_ptr<DevicePort>& port) {
    // The caller's reference may be the table's own entry, which the erase destroys.
    const std::shared_ptr<DevicePort> keep = port;
    // Connected clients are left in place: their connections hold the port too, so it can outlive
    // its entry in ports_.
    keep->device().Remove();
    enable(*keep, false);
    ports_.erase(keep.get());
    poweredDown(*keep); // a removed device holds no sleep back
}

// sleeping_ collects the devices that cannot power down at once; done runs here if there are none,
// otherwise from poweredDown when the last has reported. The callback is taken out before it is
// called, so one sleep reports at most once.
void InterfaceServer::SystemSleep(std::function<void()> done) {
    sleepDone_ = std::move(done);
    sleeping_.clear();
    // Any sleeping state maps to D3; a device that must wait for its transfers reports later.
    for (auto& [raw, port] : ports_)
        if (!port->device().SetSystemPower(3)) sleeping_.insert(raw);
    if (sleeping_.empty() && sleepDone_) std::exchange(sleepDone_, nullptr)();
}

void InterfaceServer::SystemWake() {
    sleeping_.clear();
    sleepDone_ = nullptr;
    for (auto& [raw, port] : ports_) port->device().SetSystemPower(0);
}

// A report from a device that no sleep is waiting for changes nothing, which lets RemoveDevice
// call this without a check.
void InterfaceServer::poweredDown(DevicePort& port) {
    if (!sleeping_.erase(&port) || !sleeping_.empty()) return;
    if (sleepDone_) std::exchange(sleepDone_, nullptr)();
}

void InterfaceServer::Tick() {
    for (auto& [raw, port] : ports_) {
        if (port->acceptPaused_ && port->listener_) {
            port->acceptPaused_ = false;
            loop_.SetEvents(port->listener_.get(), POLLIN);
        }
        port->device().Tick();
    }
}

void InterfaceServer::Shutdown() {
    while (!connections_.empty()) dropConnection(connections_.begin()->first);
    while (!ports_.empty()) RemoveDevice(ports_.begin()->second);
}

void InterfaceServer::enable(DevicePort& port, bool enabled) {
    std::string path = interfaceFolder() + "/" + port.name();
    if (!enabled || port.device().state() == UsbDevice::Removed) {
        if (port.listener_) {
            loop_.Unwatch(port.listener_.get());
            port.listener_.reset();
            ::unlink(path.c_str());
        }
        return;
    }
    // An enabling call was posted, so its flag may be stale by now; the device's present state
    // decides, and a port that is already listening is left alone.
    if (port.listener_ || !port.device().interfaceEnabled()) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return;
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd.get(), 64) != 0) {
        std::fprintf(stderr, "VkUSBh: cannot offer %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    if ((group_ != gid_t(-1) && ::chown(path.c_str(), uid_t(-1), group_) != 0) ||
        ::chmod(path.c_str(), kSocketMode) != 0) {
        std::fprintf(stderr, "VkUSBh: cannot set the access of %s: %s\n", path.c_str(),
                     std::strerror(errno));
        ::unlink(path.c_str());
        return;
    }
    // The raw pointer stays valid because RemoveDevice has enable unwatch the listener before it
    // lets the port go.
    DevicePort* raw = &port;
    loop_.Watch(fd.get(), POLLIN, [this, raw](short) { accept(*raw); });
    port.listener_ = std::move(fd);
    std::fprintf(stderr, "VkUSBh: offering %s\n", path.c_str());
}

// Takes waiting clients until accept4 fails, normally because none is left on the non-blocking
// socket, and gives each a device handle of its own.
void InterfaceServer::accept(DevicePort& port) {
    for (;;) {
        int fd = ::accept4(port.listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // the listening socket stays readable while descriptors are short: it rests until
            // the next tick instead of waking the loop at once again
            if (vkplatform::AcceptMustWait(errno) && !port.acceptPaused_) {
                std::fprintf(stderr, "VkUSBh: accept: %s; waiting\n", std::strerror(errno));
                port.acceptPaused_ = true;
                loop_.SetEvents(port.listener_.get(), 0);
            }
            return;
        }
        HandleId handle = port.device().OpenHandle();
        auto shared = ports_.at(&port);
        port.handles_[handle] = fd;
        connections_[fd] = Connection{shared, handle, UniqueFd(fd)};
        loop_.Watch(fd, POLLIN, [this, fd](short revents) { onConnection(fd, revents); });
    }
}

// The order matters. The descriptor is unwatched before it is closed, as the system may reuse its
// number, and the handle leaves handles_ before the clean-up, so deliver skips the cancellations
// this causes. The local port reference keeps the device alive once the connection is erased.
void InterfaceServer::dropConnection(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    loop_.Unwatch(fd);
    std::shared_ptr<DevicePort> port = it->second.port;
    HandleId handle = it->second.handle;
    port->handles_.erase(handle);
    connections_.erase(it); // closes the socket
    port->device().CleanupHandle(handle);
    port->device().CloseHandle(handle);
}

void InterfaceServer::onConnection(int fd, short revents) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& conn = it->second;
    // With no events requested, poll still reports hang-ups and errors, so a paused client that
    // leaves is noticed.
    if (conn.paused) {
        if (revents & (POLLHUP | POLLERR)) dropConnection(fd);
        return;
    }
    static thread_local std::vector<uint8_t> buffer(sizeof(HandleMessage) + kHandleMaxPayload);
    for (;;) {
        if (conn.pending.size() >= kMaxPendingRequests || conn.pendingBytes >= kMaxPendingBytes) {
            conn.paused = true; // read on once completions make room
            loop_.SetEvents(fd, 0);
            return;
        }
        // One recv takes one whole message. MSG_TRUNC makes it return the message's true length,
        // so one larger than the buffer is recognised and ends the connection.
        ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            // After a hang-up the messages already received are handled first; the connection is
            // dropped when none is left.
            if (revents & (POLLHUP | POLLERR)) break;
            return;
        }
        if (got <= 0) break;
        HandleMessage m;
        if (size_t(got) < sizeof m || size_t(got) > buffer.size()) break; // not a message of ours
        std::memcpy(&m, buffer.data(), sizeof m);
        UsbDevice& device = it->second.port->device();
        HandleId handle = it->second.handle;
        if (m.op == kHandleCancel) {
            // In a cancel message the code field carries the tag of the request to end.
            device.Cancel(handle, m.code);
            continue;
        }
        HandleRequest r;
        r.id = m.tag;
        r.code = m.code;
        r.length = m.length;
        r.input.assign(buffer.begin() + sizeof m, buffer.begin() + got);
        switch (m.op) {
        case kHandleRead:
            r.kind = RequestKind::Read;
            r.length = std::min(m.length, kHandleMaxPayload);
            break;
        case kHandleWrite:
            r.kind = RequestKind::Write;
            break;
        case kHandleControl:
            r.kind = RequestKind::Control;
            r.length = std::min(m.length, kHandleMaxPayload);
            break;
        default: {
            HandleReply reply{m.tag, STATUS_INVALID_DEVICE_REQUEST, 0, 0};
            ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
            continue;
        }
        }
        // A request counts with the larger of its input and output sizes: a read of 100 bytes
        // without input counts 100. settle takes the same amount off again.
        const size_t held = std::max<size_t>(r.input.size(), r.length);
        conn.pending.emplace(r.id, held);
        conn.pendingBytes += held;
        device.Submit(handle, std::move(r));
    }
    dropConnection(fd);
}

// Takes a completed request off the connection's load. Reading resumes when both the count and the
// bytes are below half their limits, so a busy client does not switch between paused and running
// at each completion.
void InterfaceServer::settle(Connection& c, uint64_t tag) {
    auto p = c.pending.find(tag);
    if (p == c.pending.end()) return;
    c.pendingBytes -= p->second;
    c.pending.erase(p);
    if (c.paused && c.pending.size() < kMaxPendingRequests / 2 &&
        c.pendingBytes < kMaxPendingBytes / 2) {
        c.paused = false;
        loop_.SetEvents(c.fd.get(), POLLIN);
    }
}

void InterfaceServer::deliver(DevicePort& port, std::vector<Completion>& completions) {
    // Dropping waits until after the loop, because dropConnection changes the tables that the loop
    // reads. A descriptor listed twice does no harm: the second drop finds no connection.
    std::vector<int> broken;
    for (Completion& c : completions) {
        auto h = port.handles_.find(c.handle);
        if (h == port.handles_.end()) continue; // the handle was closed meanwhile
        if (auto conn = connections_.find(h->second); conn != connections_.end())
            settle(conn->second, c.id);
        HandleReply reply{uint32_t(c.id), c.status, c.information, 0};
        // Header and data must go out in one send, as the socket keeps message boundaries.
        std::vector<uint8_t> packet(sizeof reply + c.data.size());
        std::memcpy(packet.data(), &reply, sizeof reply);
        if (!c.data.empty())
            std::memcpy(packet.data() + sizeof reply, c.data.data(), c.data.size());
        if (::send(h->second, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            ssize_t(packet.size()))
            broken.push_back(h->second); // a client that does not read its answers is dropped
    }
    for (int fd : broken) dropConnection(fd);
}

} // namespace vkusbh

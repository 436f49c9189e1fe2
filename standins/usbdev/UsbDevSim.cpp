/*
 * Plays a USB device on a Unix socket and carries its channels over TCP, one connection per
 * channel. Run connects to the bus, sends the descriptors, then serves everything from a single
 * poll loop. Bytes from the host pass through onOut to onUnit or onData and on to a channel's
 * socket; bytes from a server are wrapped by pumpTcp into units in outbound_, which flushBus cuts
 * into packets. Credit in both directions limits how much either side may send. Closing a channel
 * erases it from channels_, so references to it must be looked up again after any call that can
 * close it.
 */
#include "UsbDevSim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace usbdev {

namespace {

// Each unit starts with 8 little-endian bytes: code (2), channel id (2), value (4). Only Data has
// a payload, and its value is the length; in Open the low 16 bits of the value are the port.
enum : uint16_t { Open = 0xAC01, Reply = 0xAC02, Close = 0xAC03, Credit = 0xAC04, Data = 0xAC05 };
constexpr uint32_t Accept = 0xAE01, Refuse = 0xAE02;
constexpr uint16_t UnknownCode = 0xAC7F;
constexpr size_t MaxPayload = 4096;

void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
}

// Each byte is widened before the shift, as a top byte of 0x80 or more shifted by 24 would
// overflow a signed int.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The length byte counts itself and the type: "SIM0001" gives 2 + 14 = 16. Each character becomes
// two bytes, low first, so s must be ASCII and at most 126 characters for the length to fit.
std::vector<uint8_t> StringDescriptor(const std::string& s) {
    std::vector<uint8_t> d = {uint8_t(2 + 2 * s.size()), 3};
    for (char c : s) d.insert(d.end(), {uint8_t(c), 0});
    return d;
}

// Returns a connected socket or -1. The host must be a dotted IPv4 address, as no name is looked
// up. The connect itself blocks the whole loop; the socket becomes non-blocking only afterwards.
int ConnectTcp(const std::string& host, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    // The range is tested on the int because the cast above wraps: 65636 would become port 100.
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

} // namespace

UsbDevSim::UsbDevSim(Options options) : options_(std::move(options)) {}

UsbDevSim::~UsbDevSim() {
    for (auto& [id, ch] : channels_)
        if (ch.tcp >= 0) ::close(ch.tcp);
    if (bus_ >= 0) ::close(bus_);
}

bool UsbDevSim::connectBus() {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte must remain for the terminating zero, which the copy below includes.
    if (options_.bus.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, options_.bus.c_str(), options_.bus.size() + 1);
    // Each try takes a fresh socket and a failed one waits 50 ms, so 100 tries last about 5
    // seconds.
    for (int i = 0; i < options_.connectTries; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            bus_ = fd;
            return true;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the driver is starting
    }
    return false;
}

// Descriptors as records {type, index, length, bytes} after the packet kind 'H'.
void UsbDevSim::sendHello() {
    // The 1, 2, 3 near the end are the indexes of the string records below; change them together.
    std::vector<uint8_t> device = {18,   1,    0x00, 0x02, 0xFF, 0, 0, 64, 0x09,
                                   0x12, 0x5A, 0x5A, 0x00, 0x01, 1, 2, 3,  1};
    std::vector<uint8_t> config = {9,    2,  0, 0, 1, 1, 0,
                                   0x80, 50, 9, 4, 0, 0, uint8_t(options_.endpoints.size()),
                                   0xFF, 0,  0, 0};
    // Adds 7 bytes per endpoint, with a packet size of 0x0200 = 512. endpointTypes must have an
    // entry for each endpoint.
    for (size_t i = 0; i < options_.endpoints.size(); ++i)
        config.insert(config.end(),
                      {7, 5, options_.endpoints[i], options_.endpointTypes[i], 0, 2, 0});
    // The total length is known only now: two endpoints give 9 + 9 + 14 = 32.
    config[2] = uint8_t(config.size());
    config[3] = uint8_t(config.size() >> 8);
    std::vector<std::pair<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>>> records = {
        {{1, 0}, device},
        {{2, 0}, config},
        {{3, 0}, {4, 3, 0x09, 0x04}},
        {{3, 1}, StringDescriptor("Velkor Simulated Devices")},
        {{3, 2}, StringDescriptor(options_.product)},
        {{3, 3}, StringDescriptor("SIM0001")},
    };
    std::vector<uint8_t> packet = {'H'};
    for (auto& [key, bytes] : records) {
        packet.push_back(key.first);
        packet.push_back(key.second);
        Put16(packet, uint16_t(bytes.size()));
        packet.insert(packet.end(), bytes.begin(), bytes.end());
    }
    ::send(bus_, packet.data(), packet.size(), MSG_NOSIGNAL);
}

// Appends to one byte stream shared by all channels. Packet borders mean nothing in it, so the
// host has to reassemble units that flushBus splits.
void UsbDevSim::queueUnit(uint16_t code, uint16_t id, uint32_t value, const uint8_t* payload,
                          size_t length) {
    auto header = [&](uint16_t c, uint16_t i, uint32_t v) {
        uint8_t h[8] = {uint8_t(c), uint8_t(c >> 8), uint8_t(i),       uint8_t(i >> 8),
                        uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        outbound_.insert(outbound_.end(), h, h + 8);
    };
    // A header with a code of its own goes before each real unit; no payload follows, whatever its
    // value says.
    if (options_.unknown) header(UnknownCode, id, 0x12345678);
    header(code, id, value);
    if (length) outbound_.insert(outbound_.end(), payload, payload + length);
}

// Sends the stream to the host as IN transfers of at most the split size; false when the bus
// is gone.
bool UsbDevSim::flushBus() {
    // A split of 0 is raised to 1, as otherwise the loop would send empty transfers forever.
    size_t most = std::clamp<size_t>(options_.split, 1, 2048);
    std::vector<uint8_t> packet;
    while (!outbound_.empty()) {
        size_t n = std::min(most, outbound_.size());
        packet.assign(1, 'I');
        packet.insert(packet.end(), outbound_.begin(), outbound_.begin() + long(n));
        ssize_t sent = ::send(bus_, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // The bytes stay queued, and Run asks for POLLOUT while outbound_ is not empty, so the
        // next pass continues here.
        if (sent < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (sent < 0) return false;
        // A SOCK_SEQPACKET send takes the whole packet or nothing, so n bytes can go without
        // looking at how many were sent.
        outbound_.erase(outbound_.begin(), outbound_.begin() + long(n));
    }
    return true;
}

// Units may arrive split or several at once, so bytes gather in inbound_ and at marks how far they
// have been handled.
void UsbDevSim::onOut(const uint8_t* bytes, size_t length) {
    inbound_.insert(inbound_.end(), bytes, bytes + length);
    size_t at = 0;
    while (inbound_.size() - at >= 8) {
        const uint8_t* h = inbound_.data() + at;
        uint16_t code = uint16_t(h[0] | h[1] << 8), id = uint16_t(h[2] | h[3] << 8);
        uint32_t value = Get32(h + 4);
        if (code == Data) {
            // With a value of 10 and only 6 payload bytes here, at stays on the header and the
            // unit is read again when more arrives.
            if (inbound_.size() - at - 8 < value) break; // wait for the whole payload
            onData(id, h + 8, value);
            at += 8 + value;
            continue;
        }
        at += 8;
        onUnit(code, id, value);
    }
    // Erased once after the loop, because h points into inbound_ while units are being handled.
    inbound_.erase(inbound_.begin(), inbound_.begin() + long(at));
}

void UsbDevSim::onUnit(uint16_t code, uint16_t id, uint32_t value) {
    switch (code) {
    case Open:
        // The answer is put off, not the loop: Run wakes at the due time and calls answerOpen
        // then.
        if (options_.lateMs > 0) {
            late_.push_back(
                {Clock::now() + std::chrono::milliseconds(options_.lateMs), id, uint16_t(value)});
            return;
        }
        answerOpen(id, uint16_t(value));
        return;
    case Close:
        // The host may close a channel that has already ended here; that is neither logged nor
        // answered.
        if (channels_.count(id))
            std::fprintf(stderr, "vkusbdev: channel closed by the host (id 0x%04X)\n", id);
        closeChannel(id, false);
        return;
    case Credit:
        if (auto it = channels_.find(id); it != channels_.end()) it->second.hostCredit += value;
        return;
    default:
        return;
    }
}

// Refuses a port on the refuse list, an id already in use, whose channel stays as it is, and a
// failed connect. With portBase 5000, port 102 connects to 5002.
void UsbDevSim::answerOpen(uint16_t id, uint16_t port) {
    int fd = -1;
    if (!options_.refuse.count(port) && !channels_.count(id))
        fd = ConnectTcp(options_.host, options_.portBase + (int(port) - 100));
    if (fd < 0) {
        std::fprintf(stderr, "vkusbdev: channel %u refused (id 0x%04X)\n", port, id);
        queueUnit(Reply, id, Refuse);
        return;
    }
    Channel ch;
    ch.port = port;
    ch.tcp = fd;
    channels_[id] = std::move(ch);
    // The acceptance is queued before the credit, so the host knows the channel when its allowance
    // arrives.
    queueUnit(Reply, id, Accept);
    queueUnit(Credit, id, options_.grant);
    std::fprintf(stderr, "vkusbdev: channel %u open (id 0x%04X)\n", port, id);
    // The first open starts the countdown; later ones do not move the deadline while it is armed.
    // A negative vanishMs turns it off.
    if (options_.vanishMs >= 0 && !vanishArmed_) {
        vanishArmed_ = true;
        vanishAt_ = Clock::now() + std::chrono::milliseconds(options_.vanishMs);
    }
}

void UsbDevSim::onData(uint16_t id, const uint8_t* bytes, size_t length) {
    auto it = channels_.find(id);
    // Data for a channel that has ended is dropped, as the host may have sent it before seeing the
    // Close.
    if (it == channels_.end()) return;
    it->second.toTcp.insert(it->second.toTcp.end(), bytes, bytes + length);
    flushTcp(id, it->second);
}

// Returns credit only for bytes the TCP socket took. If 600 of 1000 bytes go out, the host gets
// 600 back and the other 400 wait for POLLOUT, so a slow server slows the host.
void UsbDevSim::flushTcp(uint16_t id, Channel& ch) {
    while (!ch.toTcp.empty()) {
        ssize_t n = ::send(ch.tcp, ch.toTcp.data(), ch.toTcp.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // closeChannel destroys ch, so nothing may touch it after this.
        if (n <= 0) return closeChannel(id, true);
        ch.toTcp.erase(ch.toTcp.begin(), ch.toTcp.begin() + n);
        ch.unreturned += uint32_t(n);
    }
    if (ch.unreturned) {
        queueUnit(Credit, id, ch.unreturned); // the room is free again
        ch.unreturned = 0;
    }
}

// Reads no more than the host has granted: a credit of 5000 allows 4096 and then 904 bytes. It
// also pauses once 65536 bytes wait for the bus, a limit all channels share.
void UsbDevSim::pumpTcp(uint16_t id, Channel& ch) {
    uint8_t buffer[MaxPayload];
    while (ch.hostCredit > 0 && outbound_.size() < 65536) {
        size_t want = std::min<size_t>(ch.hostCredit, sizeof buffer);
        ssize_t n = ::recv(ch.tcp, buffer, want, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return closeChannel(id, true); // the server closed its end
        ch.hostCredit -= uint32_t(n);
        queueUnit(Data, id, uint32_t(n), buffer, size_t(n));
    }
}

// tellHost is true when this side ends the channel; a Close from the host is not echoed. An
// unknown id does nothing.
void UsbDevSim::closeChannel(uint16_t id, bool tellHost) {
    auto it = channels_.find(id);
    if (it == channels_.end()) return;
    if (it->second.tcp >= 0) ::close(it->second.tcp);
    channels_.erase(it);
    if (tellHost) queueUnit(Close, id, 0);
}

// Returns 1 if the bus cannot be reached or poll fails and 0 once the bus is gone.
int UsbDevSim::Run() {
    if (!connectBus()) {
        std::fprintf(stderr, "vkusbdev: cannot reach the bus at %s\n", options_.bus.c_str());
        return 1;
    }
    sendHello();
    std::vector<uint8_t> packet(1 + 65536);
    for (;;) {
        // Tested before vanishing and disarms the timer, so a device that leaves announces it with
        // 'L' and keeps serving until the bus closes.
        if (vanishArmed_ && options_.leave && Clock::now() >= vanishAt_) {
            vanishArmed_ = false;
            const uint8_t leave = 'L';
            std::fprintf(stderr, "vkusbdev: leaving\n");
            std::fflush(stderr);
            if (::send(bus_, &leave, 1, MSG_NOSIGNAL) != 1) return 0;
        }
        if (vanishArmed_ && Clock::now() >= vanishAt_) {
            std::fprintf(stderr, "vkusbdev: vanishing\n");
            std::fflush(stderr);
            _exit(3); // unplugged: nothing is closed in order
        }
        // POLLOUT is asked for only with bytes waiting; a socket is writable most of the time and
        // the loop would spin.
        std::vector<pollfd> fds = {{bus_, short(POLLIN | (outbound_.empty() ? 0 : POLLOUT)), 0}};
        // fds[i] belongs to ids[i - 1]. The ids are copied because channels_ can change before the
        // results are read.
        std::vector<uint16_t> ids;
        for (auto& [id, ch] : channels_) {
            fds.push_back({ch.tcp,
                           short((ch.hostCredit ? POLLIN : 0) | (ch.toTcp.empty() ? 0 : POLLOUT)),
                           0});
            ids.push_back(id);
        }
        int timeout = -1;
        auto now = Clock::now();
        auto until = [&](Clock::time_point t) {
            // Rounded up, so 2.3 ms waits 3; rounding down would wake too early and poll again
            // with 0 until the time came. The earliest deadline wins, and -1 waits without limit.
            int ms = int(std::chrono::ceil<std::chrono::milliseconds>(t - now).count());
            timeout = timeout < 0 ? std::max(ms, 0) : std::min(timeout, std::max(ms, 0));
        };
        for (const LateOpen& l : late_) until(l.due);
        if (vanishArmed_) until(vanishAt_);
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return 1;

        now = Clock::now();
        for (size_t i = 0; i < late_.size();) {
            if (late_[i].due <= now) {
                answerOpen(late_[i].id, late_[i].port);
                late_.erase(late_.begin() + long(i));
            } else {
                ++i;
            }
        }
        // Input is read before a hang-up is heeded, so packets sent just before the bus closed are
        // still handled.
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::recv(bus_, packet.data(), packet.size(), MSG_DONTWAIT);
            if (n == 0) return 0; // the driver went away
            if (n > 0 && packet[0] == 'O') onOut(packet.data() + 1, size_t(n) - 1);
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            return 0;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            auto it = channels_.find(ids[i - 1]);
            if (it == channels_.end() || !fds[i].revents) continue;
            if (fds[i].revents & POLLOUT) flushTcp(it->first, it->second);
            // flushTcp may have closed the channel, so the old iterator cannot be used again.
            it = channels_.find(ids[i - 1]);
            if (it != channels_.end() && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                pumpTcp(it->first, it->second);
        }
        if (!flushBus()) return 0;
    }
}

} // namespace usbdev

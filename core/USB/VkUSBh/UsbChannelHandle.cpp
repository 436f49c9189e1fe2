/*
 * Sends handle requests over a sequenced-packet Unix socket and blocks until the matching answer
 * arrives. Open connects, then Control, Read and Write each shape their arguments for exchange,
 * which builds the packet, pairs the reply by tag and records its status. The socket, tag counter
 * and last status are shared without a lock, so calls on one object must not overlap. A failed
 * exchange leaves the socket open; only Close, a new Open or destruction releases it.
 */
#include "UsbChannelHandle.h"

#include "UsbHandleWire.h"
#include "UsbWire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vkusbh {

UsbChannelHandle::~UsbChannelHandle() {
    Close();
}

bool UsbChannelHandle::Open(const std::string& path) {
    Close();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so one that exactly fills sun_path is refused
    // too.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void UsbChannelHandle::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool UsbChannelHandle::exchange(uint32_t op, uint32_t code, const void* payload,
                                uint32_t payloadLength, uint32_t length, void* out,
                                uint32_t outCapacity, uint32_t* information) {
    if (information) *information = 0;
    // Preset for the early returns: with no usable reply, lastStatus reports STATUS_DEVICE_REMOVED
    // and the returned count is 0.
    status_ = STATUS_DEVICE_REMOVED;
    if (fd_ < 0 || payloadLength > kHandleMaxPayload) return false;
    HandleMessage m{op, nextTag_++, code, length};
    std::vector<uint8_t> packet(sizeof m + payloadLength);
    std::memcpy(packet.data(), &m, sizeof m);
    if (payloadLength) std::memcpy(packet.data() + sizeof m, payload, payloadLength);
    ssize_t sent;
    do sent = ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(packet.size())) return false;

    // Sized for the largest reply, since a sequenced packet's bytes beyond the buffer would be
    // lost.
    std::vector<uint8_t> reply(sizeof(HandleReply) + kHandleMaxPayload);
    for (;;) {
        ssize_t got;
        do got = ::recv(fd_, reply.data(), reply.size(), 0);
        while (got < 0 && errno == EINTR);
        if (got < ssize_t(sizeof(HandleReply))) return false; // the driver went away
        HandleReply r;
        std::memcpy(&r, reply.data(), sizeof r);
        if (r.tag != m.tag) continue; // the answer to an earlier, abandoned request
        status_ = r.status;
        size_t data = std::min<size_t>(size_t(got) - sizeof r, outCapacity);
        if (data && out) std::memcpy(out, reply.data() + sizeof r, data);
        // The count never exceeds what was copied: 10 data bytes into a 4-byte buffer report at
        // most 4.
        if (information) *information = std::min<uint32_t>(r.information, uint32_t(data));
        // A write reply is measured against an output capacity of 0, so the cap above would turn
        // its count into 0.
        if (op == kHandleWrite && information) *information = r.information;
        // STATUS_TIMEOUT is 0x102, positive as a signed number, so it returns true; callers that
        // care must look at lastStatus.
        return StatusSucceeded(r.status);
    }
}

bool UsbChannelHandle::Control(uint32_t code, const void* input, uint32_t inputLength, void* output,
                               uint32_t outputLength, uint32_t* returned) {
    return exchange(kHandleControl, code, input, inputLength, outputLength, output, outputLength,
                    returned);
}

bool UsbChannelHandle::Read(void* buffer, uint32_t length, uint32_t* got) {
    length = std::min(length, kHandleMaxPayload);
    return exchange(kHandleRead, 0, nullptr, 0, length, buffer, length, got);
}

bool UsbChannelHandle::Write(const void* bytes, uint32_t length, uint32_t* written) {
    // Longer writes are cut, not split: of 100000 bytes at most 65536 are sent, and the caller
    // continues from written.
    length = std::min(length, kHandleMaxPayload);
    return exchange(kHandleWrite, 0, bytes, length, 0, nullptr, 0, written);
}

} // namespace vkusbh

/*
 * Moves message bytes between the serialization layer and one USB channel through two 4096-byte
 * buffers. SendBytes() collects bytes and writes them out when the buffer is full or a flush is
 * asked for; ReceiveBytes() hands out buffered bytes and reads the channel when none are left.
 * connect() gets its channel from FindServer(), which opens candidates and reads a name from each
 * through a temporary instance that only borrows the handle. Otherwise owned_ holds the handle and
 * handle_ points to it, and a null handle_ makes sending fail.
 */
#include "QsaVaneUSB.h"

#include "UsbChannelHandle.h"
#include "UsbDeviceTable.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

constexpr int kChannelBase = 100;
constexpr uint32_t kRingBytes = 4096;
constexpr uint32_t kTimeoutMs = 1000;

// Writes up to 127 bytes with the terminator, so the target must be at least as large as wanted_.
void CopyName(char* to, const char* from) {
    std::snprintf(to, QsaVaneUSB::kNameLength + 1, "%s", from ? from : "");
}

} // namespace

// With one idle read allowed, the second empty read in a row fails, so a probe gives up on a
// silent channel far sooner than a normal connection.
QsaVaneUSB::QsaVaneUSB(vkusbh::UsbChannelHandle* borrowed)
    : handle_(borrowed), borrowed_(true), n_(1), idleReads_(kSearchIdleReads),
      receive_(new (std::nothrow) unsigned char[kBufferSize]),
      send_(new (std::nothrow) unsigned char[kBufferSize]) {
    setName();
}

QsaVaneUSB::QsaVaneUSB(const char* name, int n)
    : n_(n), receive_(new (std::nothrow) unsigned char[kBufferSize]),
      send_(new (std::nothrow) unsigned char[kBufferSize]) {
    CopyName(wanted_, name);
    connect();
}

QsaVaneUSB::QsaVaneUSB(const char* name)
    : n_(1), search_(true), receive_(new (std::nothrow) unsigned char[kBufferSize]),
      send_(new (std::nothrow) unsigned char[kBufferSize]) {
    CopyName(wanted_, name);
    connect();
}

QsaVaneUSB::~QsaVaneUSB() {
    CloseStream();
}

void QsaVaneUSB::setName() {
    char name[256]; // the transport name keeps the first 63 characters
    std::snprintf(name, sizeof name, "USB@%s$%d(%d)", wanted_, n_, kChannelBase + n_);
    SetTransportName(name);
}

QsaVaneUSB::Found QsaVaneUSB::FindServer(char* wanted, int firstChannel, int span) {
    Found none;
    UsbDeviceTable table(false);
    int32_t ids[32];
    UsbDeviceListRecord list{sizeof list, ids, 32, 0};
    if (table.RefreshAndList(&list) != 0 || list.count == 0) return none;
    for (uint32_t d = 0; d < list.count; ++d) {
        for (int channel = firstChannel; channel < firstChannel + span; ++channel) {
            UsbOpenChannelRequest open;
            open.device = ids[d];
            open.channel = uint32_t(channel);
            open.sendRing = kRingBytes;
            open.receiveRing = kRingBytes;
            open.readTimeout = kTimeoutMs;
            open.writeTimeout = kTimeoutMs;
            if (table.OpenChannel(&open) != 0) continue;
            char name[128] = {};
            int answer;
            {
                // The probe must end before the handle is moved on; being a borrower, its
                // destructor leaves the channel open.
                QsaVaneUSB probe(open.handle.get());
                answer = probe.fetch_message(1000, name, 127);
            }
            bool accept = false;
            if (answer > 0) {
                if (!wanted) {
                    accept = true;
                } else if (!*wanted) {
                    // Taking over the name makes a later Reconnect() look for this same server.
                    CopyName(wanted, name);
                    accept = true;
                } else {
                    accept = strncasecmp(wanted, name, 127) == 0;
                }
            }
            if (accept) return Found{std::move(open.handle), channel};
        }
    }
    return none;
}

bool QsaVaneUSB::connect() {
    if (borrowed_) return false;
    int first = kChannelBase + n_;
    Found found = FindServer(wanted_, first, search_ ? kSearchSpan : 1);
    if (found.handle) {
        // After a hit, Reconnect() tries only the channel found. A failed search leaves search_
        // set, so the next Reconnect() scans all 32 channels again.
        search_ = false;
        n_ = found.channel - kChannelBase;
    }
    owned_ = std::move(found.handle);
    handle_ = owned_.get();
    // Bytes buffered for the previous connection must not mix with the new stream.
    receiveCount_ = receivePos_ = sendCount_ = 0;
    setName();
    return handle_ != nullptr;
}

bool QsaVaneUSB::SendBytes(const uint8_t* bytes, int length, bool flush) {
    if (!send_ || !handle_ || length < 0) return false;
    const uint8_t* p = bytes;
    int taken = 0;
    // The body runs once even for length 0, so an empty flush still sends what is buffered. With
    // 4000 bytes buffered and 200 more unflushed, the first round copies 96 and writes 4096; the
    // second leaves 104 waiting.
    do {
        int n = std::min(length - taken, kBufferSize - sendCount_);
        if (n > 0) std::memcpy(send_.get() + sendCount_, p + taken, size_t(n));
        sendCount_ += n;
        taken += n;
        if ((sendCount_ == kBufferSize || flush) && sendCount_ > 0) {
            int sent = 0, idle = 0;
            while (sent < sendCount_) {
                uint32_t written = 0;
                if (!handle_->Write(send_.get() + sent, uint32_t(sendCount_ - sent), &written))
                    return false;
                if (written == 0 && ++idle > idleReads_) return false;
                if (written) idle = 0;
                sent += int(written);
            }
            sendCount_ = 0;
        }
    } while (taken < length);
    return true;
}

bool QsaVaneUSB::ReceiveBytes(uint8_t* bytes, int length) {
    if (!receive_ || length < 0) return false;
    uint8_t* p = bytes;
    int handed = 0, idle = 0;
    while (handed < length) {
        // Buffered bytes go out before the handle is looked at. A read may bring more than was
        // asked for; the rest stays for the next call.
        if (receivePos_ < receiveCount_) {
            int n = std::min(length - handed, receiveCount_ - receivePos_);
            std::memcpy(p + handed, receive_.get() + receivePos_, size_t(n));
            receivePos_ += n;
            handed += n;
            continue;
        }
        if (!handle_) return false;
        uint32_t got = 0;
        if (!handle_->Read(receive_.get(), kBufferSize, &got)) return false;
        receivePos_ = 0;
        receiveCount_ = int(got);
        if (got == 0 && ++idle > idleReads_) return false; // a silent channel
        if (got) idle = 0;
    }
    return true;
}

bool QsaVaneUSB::Reconnect() {
    // For a borrowed handle this drops the pointer and connect() refuses, so the instance stays
    // unconnected.
    CloseStream();
    return connect();
}

void QsaVaneUSB::CloseStream() {
    if (!borrowed_) owned_.reset();
    handle_ = nullptr;
}

bool QsaVaneUSB::ConnectionDescription(QsaConnectionDescription* desc) {
    if (!desc) return false;
    std::snprintf(desc->address, sizeof desc->address, "%s", wanted_);
    std::snprintf(desc->transport, sizeof desc->transport, "USB%d", n_);
    return true;
}

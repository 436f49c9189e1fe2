/*
 * Runs a request and reply link over a serial port. Outgoing bytes collect in a fixed buffer that
 * Flush writes out; replies are read as a header, a count, the items and a trailer, and bad ones
 * come back as result codes. Opening, closing and the test exchange take the lock, which must be
 * recursive because they call each other. The sending and reading functions take no lock, so their
 * callers must hold it.
 */
#include "LegacyLink.h"

#include "LegacyLogs.h"
#include "QsaLegacyLogs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using legacylog::Log;

namespace {
// Accepted speeds in hundreds of baud: 96 is 9600.
constexpr int kSpeeds[] = {96, 144, 192, 384, 576, 768, 1152};
constexpr char kTestText[] =
    " ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890 abcdefghijklmnopqrstuvwxyz1234567890";
constexpr int kTestLength = 74;
// TestExchange copies and compares by this length, so text and number must change together.
static_assert(sizeof kTestText - 1 == kTestLength);

struct CodeText {
    int code;
    const char* text;
};
// Code 0 stands for a reply of which nothing was stored. A partial reply, 1 to 73 characters, has
// no row and is logged as an unknown error.
constexpr CodeText kTestFailures[] = {
    {LegacyLink::kNotOurListener, "Server response is not for a listener on this client."},
    {LegacyLink::kWrongId, "Server response message does not match AVNETST."},
    {LegacyLink::kWrongClient, "Server response for wrong client."},
    {LegacyLink::kNoReply, "Timed-out ... No server response."},
    {LegacyLink::kNoTrailer, "Server response had no EndOfTransmission trailer."},
    {0, "Buffer failure."},
};
} // namespace

LegacySettings ParseLegacySettings(const char* value) {
    LegacySettings s;
    if (!value) return s;
    if (strncasecmp(value, "COM", 3) == 0) value += 3;
    int port = 0, speed = 0;
    char mode[2] = {};
    int n = std::sscanf(value, "%d@%d.%1s", &port, &speed, mode);
    if (n >= 1 && port >= 1 && port <= 255) s.port = port;
    if (n >= 2)
        for (int v : kSpeeds)
            if (v == speed) s.speed = speed;
    // The cast is needed because tolower is undefined for negative char values.
    if (n >= 3 && std::tolower(static_cast<unsigned char>(mode[0])) == 'z') s.zMode = true;
    return s;
}

LegacySettings ReadLegacySettings() {
    return ParseLegacySettings(std::getenv("VANECOM"));
}

LegacyLink::LegacyLink() : lock_(ownLock_) {}
// Only a reference is kept, so the lock passed in must outlive the link.
LegacyLink::LegacyLink(std::recursive_mutex& lock) : lock_(lock) {}
LegacyLink::~LegacyLink() = default;

LegacyLink& LegacyLink::Instance() {
    static LegacyLink link(QsaLegacySerialLock());
    return link;
}

// Returns 1 for a link that is already open, without reading the settings again. The new port
// stays in a local variable until it has opened, so a failure leaves the link closed and port_
// untouched.
int LegacyLink::OpenLink() {
    std::lock_guard lock(lock_);
    if (open) {
        legacylog::Add(Log::Message, "\nPort already connected and initialized.");
        return 1;
    }
    settings = ReadLegacySettings();
    char text[256];
    if (verbose) {
        std::snprintf(text, sizeof text, "Initializing serial port %d at %d00 baud ...",
                      settings.port, settings.speed);
        legacylog::Add(Log::Message, text);
    }
    auto port = std::make_unique<rs232port>();
    char name[32];
    std::snprintf(name, sizeof name, "COM%d", settings.port);
    if (!port->OpenPort(name, settings.speed * 100)) {
        std::snprintf(text, sizeof text,
                      "Attempt to open serial port COM%d at %d00 baud FAILED\nThe failure status "
                      "reports: \"%s\"\nPort could be already in use, or not exist.",
                      settings.port, settings.speed, port->StatusText());
        legacylog::Add(Log::Error, text);
        return 0;
    }
    // Both flow characters have the top bit set, so they can't be confused with the 7-bit bytes of
    // encoded values.
    port->SetSoftwareFlow(0xF7, 0xF8);
    port_ = std::move(port);
    fill_ = 0;
    if (verbose) {
        legacylog::Add(Log::Message, "\n");
        if (echo) std::fputs("\n", stdout);
    }
    open = true;
    return 1;
}

void LegacyLink::CloseLink() {
    std::lock_guard lock(lock_);
    if (!open) return;
    verbose = false;
    // Runs while open is still set, so it doesn't reopen the link. Its result is ignored, but the
    // close can be held up by the wait for a reply.
    TestExchange(false);
    if (port_) {
        Flush();
        port_->Drain(5000);
        port_->Close();
        port_.reset();
    }
    open = false;
    maxSources = 0;
}

void LegacyLink::PutByte(uint8_t b) {
    // Makes room before storing, so a frame longer than the buffer goes out in several writes.
    // SendFrame's result covers only the last one.
    if (fill_ >= kOutputSize) Flush();
    output_[fill_++] = b;
}

void LegacyLink::Put(const legacy::Bytes& bytes) {
    for (uint8_t b : bytes) PutByte(b);
}

// Empties the buffer whether or not the write worked, so failed bytes are not sent again later. An
// empty buffer counts as success if there is a port.
bool LegacyLink::Flush() {
    if (!port_) {
        fill_ = 0;
        return false;
    }
    int queued = 0;
    bool ok = fill_ == 0 || port_->Write(output_, int(fill_), &queued, 5000) == 1;
    fill_ = 0;
    port_->Drain(5000);
    return ok;
}

// Goes around the output buffer, so this byte overtakes anything still collected there.
bool LegacyLink::SendByteNow(uint8_t b) {
    int n = 0;
    return port_ && port_->Write(&b, 1, &n, 5000) == 1;
}

bool LegacyLink::WaitTaken() {
    return port_ && port_->Drain(5000) == 1;
}

bool LegacyLink::SendFrame(const legacy::Bytes& frame) {
    WaitTaken();
    Put(frame);
    return Flush();
}

// Returns 0 for a time-out and for a received zero byte alike; callers can't tell them apart.
int LegacyLink::ReadByte(int timeoutMs) {
    uint8_t b = 0;
    int n = 0;
    if (!port_ || !port_->Read(&b, 1, &n, timeoutMs)) return 0;
    return b;
}

// Returns the third header byte, which ReadData uses as the index of the first item, or one of the
// failure codes. A negative expectedId accepts any open listener.
int LegacyLink::ReadHeader(int code, int expectedId) {
    if (!port_) return kNoReply;
    port_->WaitReceived(100, 1);
    // Bytes without the top bit can't begin a reply, so they are skipped while more input is
    // waiting.
    int status = ReadByte();
    while (status && !(status & 0x80) && port_->Received() > 0) status = ReadByte();
    if (status == 0) return kNoReply;
    if (client != 0) {
        // For code 0x30 and client 2, status 0xB2 passes, as its low six bits are 0x32. While the
        // client is unknown only the bits of 0x34 are compared, so 0xB2 passes there too but 0xB5
        // doesn't.
        if ((status & 0x3F) != code + client) return kWrongClient;
    } else if ((status & 0x34) != code) {
        return kWrongClient;
    }
    int id = ReadByte();
    if (expectedId < 0) {
        if (!ListenerOpen(id & 0x1F)) return kNotOurListener;
    } else if (id != expectedId) {
        return kWrongId;
    }
    // Learned only after the id was accepted, so a rejected reply can't set the client number.
    if (client == 0) client = status & 0x07;
    return ReadByte();
}

int LegacyLink::ReadData(int expectedId, void* buffer, Item kind, int capacity) {
    int start = ReadHeader(0x30, expectedId);
    if (start < 0) return start;
    int count = ReadByte();
    if (capacity < 0) capacity = 0;
    // characters keep room for their terminator
    const int room = kind == Item::Chars ? (capacity > 0 ? capacity - 1 : 0) : capacity;
    int stored = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t b[5] = {};
        const int size = kind == Item::Chars    ? 1
                         : kind == Item::Tenths ? 2
                         : kind == Item::Ints   ? 5
                                                : 3;
        for (int k = 0; k < size; ++k) b[k] = uint8_t(ReadByte());
        const int at = start + i;
        // The item's bytes have been read by now even if it isn't stored; otherwise the next items
        // and the trailer would be read out of step.
        if (!buffer || at >= room) continue;
        switch (kind) {
        case Item::Chars:
            static_cast<char*>(buffer)[at] = char(b[0]);
            break;
        case Item::Tenths:
            static_cast<float*>(buffer)[at] = float(legacy::Int14Signed(b) / 10.0);
            break;
        case Item::Ints:
            static_cast<int32_t*>(buffer)[at] = int32_t(legacy::Int32x5(b));
            break;
        case Item::Positions:
            // A scale of 0 counts as 1 to avoid dividing by zero.
            static_cast<float*>(buffer)[at] =
                float(double(legacy::Int21Unsigned(b)) / double(positionScale ? positionScale : 1));
            break;
        }
        ++stored;
    }
    // With capacity 4 and five characters from index 0, three are stored and the terminator goes
    // to index 3.
    if (buffer && kind == Item::Chars && capacity > 0)
        static_cast<char*>(buffer)[start + stored < room ? start + stored : room] = 0;
    // The trailer is read only after two or more items. When it is missing, the items are already
    // in the buffer although a failure code is returned.
    if (count > 1 && ReadByte() != legacy::kEot) return kNoTrailer;
    return buffer ? stored : 0;
}

int LegacyLink::TestExchange(bool verbose_) {
    std::lock_guard lock(lock_);
    // Set before OpenLink, which looks at it to decide on its messages.
    verbose = verbose_;
    if (!open && !OpenLink()) return -1;
    // Must follow the open, which reads the settings. In z mode success is reported without any
    // exchange.
    if (settings.zMode) return 1;
    char buffer[256] = {};
    std::memcpy(buffer, kTestText, kTestLength);
    WaitTaken();
    PurgePort();
    // The frame is FD, the length 4A, 74 characters, the client number and the end byte: 78 bytes.
    legacy::Bytes f{0xFD};
    legacy::PutText7(f, buffer);
    legacy::PutPlain(f, client);
    f.push_back(legacy::kEot);
    if (settings.zMode) f.push_back(legacy::kZTrailer);
    SendFrame(f);
    int r = kNoReply;
    if (port_ && port_->WaitReceived(4000, 1)) r = ReadData(125, buffer, Item::Chars, 256);
    if (r < kTestLength) {
        const char* text = "Unknown error";
        for (const auto& c : kTestFailures)
            if (c.code == r) text = c.text;
        legacylog::Add(Log::Error, text);
        return r;
    }
    // The result adds up: 1 for the exact length or 129 for a longer reply, 256 for a "$"
    // anywhere, and the first letter's distance from "A" if there is a newline. A longer reply
    // with "$" whose first line starts with "C" gives 129 + 256 + 2 = 387.
    int result = r == kTestLength ? 1 : 129;
    if (std::strchr(buffer, '$')) result += 256;
    if (char* lf = std::strchr(buffer, '\n')) {
        *lf = 0;
        legacylog::Add(Log::Message, buffer);
        if (verbose) std::printf("%s", legacylog::Newest(Log::Message).c_str());
        result += buffer[0] - 'A';
    }
    return result;
}

// Wave, event clock and MIDI operations of the legacy serial transport.
#include "QsaVane232.h"
#include "WaveHandles.h"

#include "LegacyLink.h"
#include "LegacyLogs.h"

#include <cstdio>
#include <cstring>
#include <new>

using legacy::Bytes;
using legacylog::Log;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
constexpr uint8_t kEot = legacy::kEot;
// All sixteen bits set, in the range of the handle's 16-bit number field. It marks a handle with
// no wave, and ctrl_wave() also sends it as the number when command 7 comes without a handle.
constexpr int kNoWave = 65535;

// The handle with the words this transport keeps where the 32-bit layout had them at bytes 56
// and 60 (the name pointer lives there on this target).
struct Wave232 {
    // Must stay the first member: callers hold a pointer to this part, and waveOf() turns it back
    // into the whole struct by a plain cast.
    QsaWaveHandle handle;
    int32_t word56;
    int32_t word60;
};
static_assert(offsetof(Wave232, handle) == 0);

// Valid just for handles made by open_wave(). On any other QsaWaveHandle the two extra words would
// lie beyond the object.
Wave232* waveOf(QsaWaveHandle* h) {
    return reinterpret_cast<Wave232*>(h);
}

// Numbers below 64 take one value. Larger ones are split, with the low six bits plus 0x40 first
// and the rest after: 200 gives 8 + 0x40 = 0x48, then 200 >> 6 = 3. The 0x40 bit tells the two
// forms apart.
void putWaveNumber(Bytes& f, int n) {
    if (n < 64) {
        legacy::PutPlain(f, n);
    } else {
        f.push_back(uint8_t((n & 0x3F) + 0x40));
        legacy::PutPlain(f, n >> 6);
    }
}

// Writes by byte offset, through memcpy so that neither alignment nor the type of the field there
// matters. The offset plus four must stay inside the handle.
void setWord(QsaWaveHandle& h, int offset, int32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(&h) + offset, &v, sizeof v);
}

// The name goes first because its pointer is inside the handle. The delete has to use the Wave232
// type, which is what open_wave() allocated.
void freeWave(QsaWaveHandle* h) {
    if (!h) return;
    delete[] h->name;
    delete waveOf(h);
}

bool isStatus(unsigned char b) {
    return (b & 0x80) != 0;
}
} // namespace

// Builds the local handle first, then asks the server for a wave number and stores it in the
// handle. Each failure after the allocation frees what was built, so the caller gets either a
// numbered handle or null.
QsaWaveHandle* QsaVane232::open_wave(const char* name, int mode) {
    Lock lock(link_.Lock());
    // Opens the link on demand, unlike ctrl_wave() and the clock calls, which return their
    // closed-link code instead. A wave can therefore be the first use of the link.
    if (!link_.open && !link_.OpenLink()) return nullptr;
    if (link_.settings.zMode) {
        legacylog::Add(Log::Error, "\nZvane Error:  Use External Audio.");
        return nullptr;
    }
    if (!name || !*name) return nullptr;
    auto* w = new (std::nothrow) Wave232{};
    if (!w) {
        legacylog::Add(Log::Error, "\nWAVE struct:  Waveform handle malloc fail.");
        return nullptr;
    }
    // The handle keeps its own copy, so the caller's string may go away after the call.
    const size_t len = std::strlen(name);
    char* copy = new (std::nothrow) char[len + 1];
    if (!copy) {
        legacylog::Add(Log::Error, "\nWAVE fname:  Waveform name malloc fail.");
        delete w;
        return nullptr;
    }
    std::memcpy(copy, name, len + 1);
    QsaWaveHandle& h = w->handle;
    h.name = copy;
    // Just the low 32 bits of the pointer. On a 64-bit target they cannot be turned back into an
    // address; h.name is the one to free.
    h.nameLow = uint32_t(reinterpret_cast<uintptr_t>(copy));
    h.real20 = 44100.0f;
    h.real24 = 1.0f;
    // Index 4 is the wave number. It stays 0 until the server has answered and is overwritten
    // below.
    const uint16_t defaults[7] = {1, 2, 2, 0, 0, 65535, 65535};
    std::memcpy(h.values, defaults, sizeof defaults);
    for (int offset : {44, 48, 52}) setWord(h, offset, -1);
    w->word56 = w->word60 = 0;

    // Let the previous frame go out, then drop leftover input. Otherwise an old reply could be
    // read as the answer to this open.
    link_.WaitTaken();
    if (link_.Received() > 0) link_.PurgePort();
    Bytes f{0xD0, 0};
    legacy::PutPlain(f, mode);
    legacy::PutText7(f, name);
    legacy::PutPlain(f, link_.client);
    f.push_back(kEot);
    link_.SendFrame(f);
    // One byte is enough to go on, as the header read takes it from there. Opening a file can be
    // slow, hence ten seconds for a wait.
    if (!link_.Port()->WaitReceived(10000, 1)) {
        if (link_.verbose)
            std::printf("Timed out waiting for the server to open the wavefile and respond.");
        freeWave(&h);
        return nullptr;
    }
    int number = link_.ReadHeader(0x30, 16);
    // 127 means that the number did not fit in the header. It follows as a 14-bit value in two
    // bytes, and one more byte is read and dropped so that it does not stay in the input.
    if (number == 127) {
        // The braces matter: they evaluate the two reads from left to right, which keeps the bytes
        // in wire order.
        uint8_t b[2] = {uint8_t(link_.ReadByte()), uint8_t(link_.ReadByte())};
        number = legacy::Int14Signed(b);
        link_.ReadByte();
    }
    if (number <= 0) {
        freeWave(&h);
        return nullptr;
    }
    h.values[4] = uint16_t(number);
    // Counted once the server has accepted the wave; close_wave() uses the count to decide when
    // the link can go.
    ++link_.openWaves;
    return &h;
}

// Checks the arguments, sends one 0x90 frame and, unless events are queued, reads the reply.
// Returns 1 for success, 0 for a source out of range, -1 for a missing handle, -3 for a handle
// without a wave and -4 for a badly ended status. Other values come from CheckControl() or the
// reply header.
int QsaVane232::ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::ctrl_wave);
    if (link_.settings.zMode) return 1;
    // The source limit applies to commands 4 to 8; the remaining commands pass whatever source
    // they were given.
    if (command >= 4 && command <= 8 && source >= granted()) return 0;
    // Runs before any use of value, which commands 1 and 10 dereference below. A nonzero result
    // ends the call with nothing sent.
    if (int bad = wavehandle::CheckControl(command, value)) return bad;
    int number = kNoWave;
    if (wave) {
        number = wave->values[4];
        if (number == kNoWave) return -3;
    } else if (command != 7) {
        return -1;
    }
    link_.WaitTaken();
    link_.PurgePort();
    Bytes f{0x90};
    putWaveNumber(f, number);
    legacy::PutPlain(f, source);
    // 0x40 announces that a value follows: command 1 goes out as 0x41 and command 10 as 0x4A,
    // while command 4 stays 4.
    legacy::PutPlain(f, command + (command == 1 || command == 10 ? 0x40 : 0));
    if (command == 1) {
        legacy::PutInt32x5(f, uint32_t(*value));
    } else if (command == 10) {
        float v;
        // The pointer is typed int, but for command 10 its bits are a float. Copying them keeps
        // the value; a conversion from int would change it.
        std::memcpy(&v, value, sizeof v);
        legacy::PutCompactReal(f, v);
    }
    legacy::PutPlain(f, link_.client);
    f.push_back(kEot);
    link_.SendFrame(f);
    // While queue_events() calls outnumber set_events() calls no reply is awaited, so 1 then means
    // "sent". Command 12 still reads, because its status is the whole point of the call.
    if (link_.queuedEvents > 0 && command != 12) return 1;
    int v = link_.ReadHeader(0x30, 16);
    // Command 8 hands its header value to the caller as it is; for the others a value of 1 or more
    // is reduced to 1.
    if (v < 1 || command == 8) return v;
    if (command != 12) return 1;
    // status of the wave, into the handle (a status without a handle is read and dropped)
    QsaWaveHandle scratch{};
    Wave232* w = wave ? waveOf(wave) : nullptr;
    QsaWaveHandle& h = wave ? *wave : scratch;
    h.values[1] = uint16_t(link_.ReadByte());
    h.values[3] = uint16_t(link_.ReadByte());
    uint8_t b[5];
    // Each status word arrives as five bytes and is decoded to 32 bits.
    auto read5 = [&] {
        for (auto& x : b) x = uint8_t(link_.ReadByte());
        return int32_t(legacy::Int32x5(b));
    };
    // Through uint32_t, so that a word with the top bit set stays positive: 0x80000000 becomes
    // 2147483648.0.
    h.real20 = float(uint32_t(read5()));
    setWord(h, 44, read5());
    // The reads follow the wire, not the layout: word 56 comes before the one for offset 52.
    // Reordering these lines would swap the fields.
    int32_t w56 = read5();
    setWord(h, 52, read5());
    int32_t w60 = read5();
    if (w) {
        w->word56 = w56;
        w->word60 = w60;
    }
    // The fields are already overwritten when a wrong end byte gives -4, so the handle's status is
    // not to be relied on then.
    return link_.ReadByte() == kEot ? 1 : -4;
}

// Sends the close without waiting for an answer, then frees the handle. The last wave also takes
// the link down, unless listeners are still in use.
int QsaVane232::close_wave(QsaWaveHandle* wave) {
    Lock lock(link_.Lock());
    if (!wave) return -1;
    if (!link_.open && !link_.OpenLink()) return -1;
    if (link_.settings.zMode) return 1;
    Bytes f{0xD0};
    putWaveNumber(f, wave->values[4]);
    f.insert(f.end(), {0, 0});
    link_.SendFrame(f);
    wave->values[4] = uint16_t(kNoWave);
    freeWave(wave);
    if (link_.openWaves > 0) --link_.openWaves;
    // Listeners share this link, so no open waves is not reason enough to close it. With both
    // gone, maxSources is reset along with the link.
    if (link_.openWaves == 0 && link_.listenerMask == 0) {
        link_.CloseLink();
        link_.maxSources = 0;
    }
    return 1;
}

// No reply is read: 1 says that the frame was sent, not that the server has set the clock.
int QsaVane232::set_clock(int clock, double time) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::set_clock);
    if (link_.settings.zMode) return 1;
    if (clock < 0) return 0;
    Bytes f{0xA5};
    legacy::PutPlain(f, clock);
    legacy::PutDouble(f, time);
    f.push_back(kEot);
    link_.SendFrame(f);
    return 1;
}

// With a closed link *out is set to 0; on the other failures it keeps its old value. Callers
// should test the result before using the time.
int QsaVane232::get_clock(int clock, double* out) {
    Lock lock(link_.Lock());
    if (!link_.open) {
        if (out) *out = 0;
        return code(QsaFn::get_clock);
    }
    if (link_.settings.zMode) return 1;
    if (clock < 0) return 0;
    Bytes f{0xA6};
    legacy::PutPlain(f, clock);
    f.push_back(kEot);
    link_.SendFrame(f);
    uint8_t b[10];
    int got = 0;
    // The reply is ten raw bytes without a header. The five seconds bound each wait inside Read(),
    // and got tells a partial reply from a full one.
    link_.Port()->Read(b, 10, &got, 5000);
    if (got < 10) return LegacyLink::kNoReply; // a time that did not come is no time
    if (out) *out = legacy::DoubleFrom(b);
    return 1;
}

int QsaVane232::sync_clock(int a, int b, double time) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::sync_clock);
    if (link_.settings.zMode) return 1;
    if (a < 0 || b < 0) return 0;
    Bytes f{0xA7};
    legacy::PutPlain(f, a);
    legacy::PutPlain(f, b);
    legacy::PutDouble(f, time);
    f.push_back(kEot);
    link_.SendFrame(f);
    return 1;
}

int QsaVane232::queue_events(int a, double time, int b) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::queue_events);
    if (link_.settings.zMode) return 1;
    if (a < 0) return 0;
    Bytes f{0xA8};
    legacy::PutPlain(f, a);
    legacy::PutDouble(f, time);
    legacy::PutPlain(f, b);
    f.push_back(kEot);
    link_.SendFrame(f);
    // From here ctrl_wave() stops waiting for replies, until set_events() has brought the count
    // back down.
    ++link_.queuedEvents;
    return 1;
}

int QsaVane232::set_events() {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::set_events);
    // Returns -1 in this mode, where the neighbouring event calls return 1.
    if (link_.settings.zMode) return -1;
    link_.SendFrame({0xA9, 0, kEot});
    --link_.queuedEvents;
    return 1;
}

int QsaVane232::clear_events(int a, double from, double to) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::clear_events);
    if (link_.settings.zMode) return 1;
    if (a < 0) return 0;
    Bytes f{0xAA};
    legacy::PutPlain(f, a);
    legacy::PutDouble(f, from);
    legacy::PutDouble(f, to);
    f.push_back(kEot);
    link_.SendFrame(f);
    return 1;
}

// Unlike the other event calls this one waits for the server and returns its header value. The
// frame therefore also carries the client number.
int QsaVane232::load_events(int a, const char* file) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::load_events);
    if (link_.settings.zMode) return 1;
    if (a < 0) return 0;
    Bytes f{0xE6};
    legacy::PutPlain(f, a);
    legacy::PutText7(f, file);
    legacy::PutPlain(f, link_.client);
    f.push_back(kEot);
    link_.SendFrame(f);
    return link_.ReadHeader(0x30, 38);
}

// Returns as soon as the frame is sent, so 1 does not tell whether the file was written.
int QsaVane232::save_events(int a, const char* file) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::save_events);
    if (link_.settings.zMode) return 1;
    if (a < 0) return 0;
    Bytes f{0xE5};
    legacy::PutPlain(f, a);
    legacy::PutText7(f, file);
    f.push_back(kEot);
    link_.SendFrame(f);
    return 1;
}

// The status byte is pushed raw because its top bit must survive; the data bytes go through
// PutPlain. The frame has no end byte.
void QsaVane232::midiShort(int head, const unsigned char* message, int dataBytes) {
    Bytes f{0x8F};
    legacy::PutPlain(f, head);
    f.push_back(message[0]);
    for (int i = 1; i <= dataBytes; ++i) legacy::PutPlain(f, message[i]);
    link_.SendFrame(f);
}

// Splits a byte stream into messages and sends one frame for each, until 0xFD stands where a
// status byte is due. For 90 3C 40 FD it counts two data bytes, sends a short message, advances by
// three and stops. Messages ahead of a bad one have already gone out when an error is returned.
int QsaVane232::send_midi(int head, const unsigned char* bytes) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::send_midi);
    if (link_.settings.zMode) return 1;
    if (head >= granted()) return 0;
    if (!bytes) return -1;
    const unsigned char* p = bytes;
    while (*p != 0xFD) {
        const unsigned char s = *p;
        if (!isStatus(s)) return -1;
        if (s == 0xF4 || s == 0xF5) return -2;
        // data bytes that follow, up to the next status byte (a closing F7 counts for F0)
        int data = 0;
        while (!isStatus(p[1 + data])) ++data;
        if (s == 0xF0 && p[1 + data] == 0xF7) ++data;
        // Number of data bytes for a short message, or -1 for the long frame. F0 goes long at any
        // length, a channel status once three or more data bytes follow.
        int want;
        if (s == 0xF1 || s == 0xF3)
            want = 1;
        else if (s == 0xF2)
            want = 2;
        else if (s >= 0xF6)
            want = 0;
        else if (s != 0xF0 && data < 3)
            want = 2;
        else
            want = -1; // long frame
        if (want >= 0) {
            // a short message never takes a status byte as its data
            const int n = want < data ? want : data;
            midiShort(head, p, n);
            p += 1 + n;
            continue;
        }
        if (data >= 127 || (s != 0xF0 && data == 3)) return -3; // no frame for these
        Bytes f{0xCF};
        legacy::PutPlain(f, head);
        legacy::PutPlain(f, data);
        f.push_back(s);
        // Pushed raw, since the last byte of an F0 message may be the F7 counted above. F0 01 02
        // F7 has a count of 3.
        for (int i = 1; i <= data; ++i) f.push_back(p[i]);
        f.push_back(kEot);
        link_.SendFrame(f);
        p += 1 + data;
    }
    return 1;
}

int QsaVane232::set_midi(int head, int kind, const char* text) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::set_midi);
    if (link_.settings.zMode) return 1;
    if (head >= granted()) return 0;
    if (kind > 5) return -1;
    size_t len = 0;
    // Kind 3 is the one that carries text; for the others the pointer is ignored and the length is
    // 0. Below 128 the length fits in seven bits.
    if (kind == 3) {
        if (!text) return -2;
        len = std::strlen(text);
        if (len >= 128) return -3;
    }
    Bytes f{0xCF};
    // Same 0xCF opcode as the long frame of send_midi(), but with 0x40 added to the low six bits
    // of the head: head 5 becomes 0x45.
    legacy::PutPlain(f, (head & 0x3F) + 0x40);
    legacy::PutPlain(f, int(len));
    legacy::PutPlain(f, kind);
    if (kind == 3) {
        for (size_t i = 0; i < len; ++i) legacy::PutPlain(f, text[i]);
        f.push_back(kEot);
    }
    link_.SendFrame(f);
    return link_.ReadHeader(0x30, 15);
}

// Builds a channel message from its parts: kinds 0 to 6 give status 0x80 to 0xE0. Callers see
// channels 0 to 7; odd heads use the upper eight. Head 3, kind 1, channel 2 gives 0x80 + 16 + 10 =
// 0x9A.
int QsaVane232::msg_midi(int head, int kind, int channel, int data1, int data2) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::msg_midi);
    if (link_.settings.zMode) return 1;
    if (head < -1 || head >= granted()) return 0;
    if (kind < 0 || kind > 6) return -1;
    if (channel < 0 || channel > 7) return -2;
    // Kinds 4 and 5 are the MIDI statuses 0xC0 and 0xD0, which take a single data byte.
    const int dataBytes = kind == 4 || kind == 5 ? 1 : 2;
    auto send = [&](int headByte, int c) {
        // The masks keep data from looking like a status byte: 200 becomes 72.
        const unsigned char m[3] = {uint8_t(0x80 + kind * 16 + c), uint8_t(data1 & 0x7F),
                                    uint8_t(data2 & 0x7F)};
        midiShort(headByte, m, dataBytes);
    };
    // Head -1 addresses every head through 0x7F. The message goes out twice because even and odd
    // heads listen on different halves of the channels.
    if (head == -1) {
        send(0x7F, channel);
        send(0x7F, channel + 8);
    } else {
        send(head, (head & 1) ? channel + 8 : channel);
    }
    return 1;
}

// Has no early return for zMode, unlike its neighbours; the frame is completed by trailerZ() and
// sent in either mode.
int QsaVane232::set_dplr(int a, float value) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::set_dplr);
    Bytes f{0x8D};
    legacy::PutPlain(f, a);
    legacy::PutCompactReal(f, value);
    trailerZ(f);
    link_.SendFrame(f);
    return 1;
}

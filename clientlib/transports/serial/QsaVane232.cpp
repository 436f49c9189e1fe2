// Listener, scene and query operations of the legacy serial transport.
#include "QsaVane232.h"

#include "LegacyDefineRules.h"
#include "LegacyLink.h"
#include "LegacyLogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using legacy::Bytes;
using legacylog::Log;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
constexpr uint8_t kEot = legacy::kEot;
constexpr int kPurgeRounds = 64;

bool isOneOf(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

using legacydefine::MoveSingle;
using legacydefine::Operation;
using legacydefine::RuleFor;
using legacydefine::Transport;

// Copies the bytes instead of casting the pointer, so the caller's buffer need not be aligned for
// a float. Item i starts at byte 4 * i.
float floatAt(const void* values, int i) {
    float f;
    std::memcpy(&f, static_cast<const uint8_t*>(values) + 4 * i, sizeof f);
    return f;
}

int32_t intAt(const void* values, int i) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(values) + 4 * i, sizeof v);
    return v;
}

// The 8-byte pair: a 16-bit integer (low half of the first word), then a real.
void putPair(Bytes& f, const void* values) {
    int16_t i;
    std::memcpy(&i, values, sizeof i);
    legacy::PutInt14(f, i);
    legacy::PutTenths14(f, floatAt(values, 1));
}

// |v| times 127/pi, cut to 7 bits; NaN gives 0.
int directivityByte(float v) {
    // The result wraps rather than saturates: pi gives 127, but two pi gives 254, and 254 & 0x7F
    // is 126.
    double d = std::fabs(double(v)) * 40.42535554534142;
    // The negated test is also true for NaN, so NaN and huge values are both replaced before the
    // conversion to int, which is undefined for a value that int cannot hold.
    if (!(d < 1e9)) d = std::isnan(d) ? 0 : 1e9;
    return int(d) & 0x7F;
}

void logError(const char* text, bool toConsole) {
    legacylog::Add(Log::Error, text);
    if (toConsole) std::fputs(text, stderr);
}

void logMessage(const char* text, bool toConsole) {
    legacylog::Add(Log::Message, text);
    if (toConsole) std::fputs(text, stdout);
}
} // namespace

// Objects built this way share the process's link, so its settings, granted sources and open
// listeners are common to them.
QsaVane232::QsaVane232() : QsaVane232(LegacyLink::Instance()) {}

QsaVane232::QsaVane232(LegacyLink& link) : link_(link) {
    char name[64];
    std::snprintf(name, sizeof name, "COM%d", ReadLegacySettings().port);
    SetTransportName(name);
}

QsaVane232::~QsaVane232() = default;

// Reads shared link state, so the caller must already hold the link's lock.
int QsaVane232::granted() const {
    return link_.maxSources;
}

void QsaVane232::trailer(Bytes& f) const {
    f.push_back(kEot);
    if (link_.settings.zMode) f.push_back(legacy::kZTrailer);
}

// Unlike trailer(), this adds nothing outside z mode, so the frame then goes out without a closing
// EOT unless the caller has already put one in.
void QsaVane232::trailerZ(Bytes& f) const {
    if (!link_.settings.zMode) return;
    f.push_back(kEot);
    f.push_back(legacy::kZTrailer);
}

namespace {
// Position units of init's flags (bits 4 and 5): the divisor of a position in metres.
int positionScaleOf(int flags) {
    static constexpr int kScales[4] = {100, 1000, 1, 10};
    // Flags of 0x10 select index 1, a scale of 1000; flags with both bits clear select 100.
    return kScales[(flags >> 4) & 3];
}

// The checks and link settings before the init frame: 0, or the failure code. Cuts `sources`
// and `flags` to what the frame carries.
int prepareInit(LegacyLink& link, int driver, int head, int& sources, int& flags) {
    flags &= 0xFFFFFF;
    if ((head & 0x3F) >= 16) {
        char text[512];
        std::snprintf(text, sizeof text, "\a\nHead ID out of range (MAX=%d).\n", 16);
        // The link's echo setting has not been taken from this call yet, so the flag is read
        // directly. This error is logged whether or not the link is verbose.
        logError(text, flags & 0x10000);
        return -4;
    }
    // the warnings of the first listener are those of its own init
    if (link.maxSources == 0) link.warnings = 0;
    if (sources > LegacyLink::kMaxSources) {
        // The request is cut rather than refused because the link's orientation and level tables
        // have kMaxSources entries. Warning bit 0 records the cut.
        sources = LegacyLink::kMaxSources;
        link.warnings |= 1u;
    }
    link.echo = (flags & 0x10000) != 0;
    link.verbose = (flags & 0x8000) != 0;
    // Echo and verbose have already been replaced at this point, so a call refused for its driver
    // still changes how later calls log.
    if (!((driver >= 3 && driver <= 7) || (driver >= 12 && driver <= 16))) {
        if (link.verbose)
            logError(isOneOf(driver, {1, 2, 8, 11})
                         ? "\a\nRetired driver (Use NRD1, KLX1-4, or WTE1).\n"
                         : "\a\nUnsupported driver (Use NRD1, KLX1-4, or WTE1).\n",
                     link.echo);
        return -5;
    }
    int mode = flags & 0xF;
    // With sources already granted, a different mode raises warning bit 13 and is kept. Otherwise
    // a mode above 4 raises bit 12 and becomes 0 in the frame's flags too: 0x25 holds mode 5 and
    // turns into 0x20.
    if (link.maxSources > 0 && mode != link.initMode) {
        link.warnings |= 1u << 13;
    } else if (mode > 4) {
        link.warnings |= 1u << 12;
        mode = 0;
        flags &= ~0xF;
    }
    link.initMode = mode;
    link.positionScale = positionScaleOf(flags);
    // The orientation marks decide which frame locate_source sends. They are cleared only while no
    // sources are granted, because the init of a further listener must not disturb sources already
    // in use.
    if (link.maxSources == 0)
        std::fill(std::begin(link.orientation), std::end(link.orientation), 0);
    return 0;
}

// Waits up to four seconds for the server's answer; a verbose link shows a dot every 20 ms.
bool waitForBoot(LegacyLink& link) {
    if (!link.verbose) return link.Port()->WaitReceived(4000, 1) != 0;
    logMessage("\nBooting AVANE server ... ", link.echo);
    bool arrived = link.Received() > 0;
    for (int waited = 0; !arrived && waited < 4000; waited += 5) {
        link.Port()->SleepServiced(5);
        // The wait runs in 5 ms steps, at most 800 of them, and this holds on every fourth one: at
        // waited = 15, 35 and so on.
        if ((waited + 5) % 20 == 0) {
            legacylog::AppendToLast(Log::Message, ".");
            if (link.echo) std::fputs(".", stdout);
        }
        arrived = link.Received() > 0;
    }
    return arrived;
}

// The reason a server gives for an init that granted nothing.
void initFailureReason(int value, int driver, int head, int got, char* reason, size_t size) {
    switch (value) {
    case 0:
        std::snprintf(reason, size, "Nothing to initialize. D=%d, H=%d, S=%d.", driver, head, got);
        break;
    case -1:
        std::snprintf(reason, size, "Driver (%d) invalid or not supported.", driver);
        break;
    case -2:
        std::snprintf(reason, size, "Listener (%0d%d) invalid.", driver, head);
        break;
    case -3:
        std::snprintf(reason, size, "Memory alloc or DSP load problem.\n%14s%s", "",
                      "See _vane_error codes.");
        break;
    case -4:
        std::snprintf(reason, size, "HRTF map load failure.");
        break;
    default:
        std::snprintf(reason, size, "error level out of range.");
        break;
    }
}

// What a verbose link logs of the server's answer to init.
void reportInit(LegacyLink& link, int value, int driver, int head, int got) {
    if (value > 0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      " booted.\n>> Initialized Ambivane on %s%d @ %d00 \n     for listener "
                      "ID:%d with %d sources.",
                      "COM", link.settings.port, link.settings.speed, head, got);
        // Continues the newest message, the one waitForBoot started for a verbose link. A message
        // added between the two would split the line.
        legacylog::AppendToLast(Log::Message, text);
        if (link.echo) std::fputs(text, stdout);
    } else {
        char reason[256];
        initFailureReason(value, driver, head, got, reason, sizeof reason);
        logError("\nQSAinitError: ", link.echo);
        legacylog::AppendToLast(Log::Error, reason);
        if (link.echo) std::fputs(reason, stderr);
    }
    logMessage("\n", link.echo);
}
} // namespace

// Opens the link if needed, drops old input, checks the arguments, sends the frame and reads the
// server's answer. Returns the sources granted, or zero or a negative code. The source count,
// listener count and listener mask are raised here only after a positive answer, so a refused init
// leaves earlier grants in place.
int QsaVane232::init(int driver, int head, int sources, int flags) {
    Lock lock(link_.Lock());
    link_.queuedEvents = 0;
    if (!link_.open && !link_.OpenLink()) return 0;
    // a peer that never stops sending cannot hold the call here
    for (int i = 0; i < kPurgeRounds && link_.Received() > 0; ++i) link_.PurgePort();
    // Sources and flags are passed by reference and may be cut here, so the frame must be built
    // after this call.
    if (int refused = prepareInit(link_, driver, head, sources, flags)) return refused;

    Bytes f{0xC0};
    legacy::PutPlain(f, driver);
    legacy::PutPlain(f, head);
    legacy::PutPlain(f, sources);
    legacy::PutPlain(f, flags);
    legacy::PutPlain(f, flags >> 7);
    legacy::PutPlain(f, link_.client);
    trailer(f);
    link_.SendFrame(f);

    if (!waitForBoot(link_)) return LegacyLink::kNoReply;
    int value = link_.ReadHeader(0x30, head);
    // A value up to the number requested is a plain count, so 64 granted of 64 is not taken for a
    // negative number although its bit 6 is set. Anything larger is read as a signed 7-bit value:
    // 0x7F becomes 127 - 128 = -1, a server failure code, while 20 for a request of 16 stays 20
    // and is cut to 16 below.
    if (value > sources) value = (value & 0x40) ? (value & 0x7F) - 128 : (value & 0x7F);
    // The decoded server codes go no lower than -64, so they cannot be confused with the link's
    // own reading codes from -256 down, which all become -6 here.
    if (value < -255) {
        if (link_.verbose) {
            legacylog::AppendToLast(Log::Message, " No response.");
            if (value == LegacyLink::kWrongClient)
                legacylog::AppendToLast(Log::Message, "\nServer responding to wrong head ID.");
        }
        return -6;
    }
    const int got = std::min(sources, value);
    if (link_.verbose) reportInit(link_, value, driver, head, got);
    if (value <= 0) return value;
    // The maximum keeps a later listener with a smaller grant from shrinking the range of sources
    // that earlier callers may use.
    link_.maxSources = std::max(link_.maxSources, got);
    // This is the highest head opened plus one, not the number of open heads: head 3 alone gives
    // 4.
    link_.listenerCount = std::max(link_.listenerCount, head + 1);
    link_.listenerMask |= LegacyLink::HeadBit(head);
    link_.MarkPending(LegacyLink::kAllPending);
    return got;
}

int QsaVane232::update_audio() {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::update_audio);
    if (link_.settings.zMode) return 1;
    // The bits of the pending mask are not sent; one byte covers whatever changed. With nothing
    // pending, the call sends nothing and still returns 1.
    if (link_.pending) link_.SendByteNow(0x80);
    link_.pending = 0;
    return 1;
}

int QsaVane232::hold_audio(int flag) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::hold_audio);
    if (link_.settings.zMode) return 1;
    // Only the lowest bit of the flag counts, so a flag of 2 goes out as 0.
    link_.SendFrame({0xC0, 0x0A, uint8_t(flag & 1)});
    link_.MarkPending(LegacyLink::kAllPending);
    return 1;
}

// A negative head closes every listener. The link itself stays up while other listeners or waves
// are open, unless the driver is 0.
int QsaVane232::close(int driver, int head) {
    Lock lock(link_.Lock());
    if (driver > 16) return -1;
    if (head < 0) {
        link_.listenerMask = 0;
    } else {
        // A head that is not open is refused only while sources are granted. With none granted the
        // call goes on, so the close frame can still be sent.
        if (head >= 32 || (!link_.ListenerOpen(head) && link_.maxSources > 0)) return -2;
        link_.listenerMask &= ~LegacyLink::HeadBit(head);
    }
    // The close frame needs a working port, so a closed link is opened first just to send it.
    if (!link_.open && !link_.OpenLink()) return -3;
    Bytes f{0xC0};
    legacy::PutPlain(f, driver);
    legacy::PutPlain(f, head);
    f.insert(f.end(), {0, 0, 0});
    legacy::PutPlain(f, link_.client);
    trailer(f);
    link_.SendFrame(f);
    if (driver == 0 || (link_.listenerMask == 0 && link_.openWaves == 0)) {
        link_.CloseLink();
        link_.maxSources = 0;
    }
    return 1;
}

void QsaVane232::close_all() {
    // Driver 0 makes close() shut the link even when waves are still open.
    close(0, -1);
}

// The values are encoded into a buffer of their own before the header is built, because the
// branches check count and the text types replace it with a length, and the header must carry the
// final one.
int QsaVane232::define_head(int head, int type, int count, void* values) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::define_head);
    if (granted() == 0) return 0;
    const auto& rule = RuleFor(Operation::Head, Transport::Serial);
    if (type > rule.maxType) return -1;
    if (count > rule.maxCount) return -2;
    // Head -1 is let through without a check of the listener mask; any other head must be open.
    if (head != -1 && !link_.ListenerOpen(head)) return -4;
    const bool textType = isOneOf(type, {5, 6, 22, 19});
    if (textType && count < 0) return 1;
    if (count < 0) count = legacydefine::kMaxCount;
    MoveSingle(rule, type, count, values);
    Bytes v;
    if (isOneOf(type, {0, 1, 2, 4, 8, 11, 15, 16})) {
        if (!values) return -2;
        if (count > 1) return -3;
        legacy::PutCompactReal(v, floatAt(values, 0));
    } else if (type == 24) {
        if (!values) return -2;
        if (count > 1) return -3;
        legacy::PutInt32x5(v, uint32_t(intAt(values, 0)));
    } else if (type == 3 || type == 17) {
        if (!values) return -2;
        if (count > 4) return -3;
        for (int i = 0; i < count; ++i) legacy::PutCompactReal(v, floatAt(values, i));
    } else if (textType) {
        const char* text = static_cast<const char*>(values);
        if (!text || !*text) return -2;
        const int len = int(std::min<size_t>(std::strlen(text), 127));
        // The text "abc" gives a count of 3 for type 19 and 4 for types 5, 6 and 22. For those
        // three the short form below leaves the count out of the frame.
        count = type == 19 ? len : len + 1;
        legacy::PutText7(v, text);
    } else if (isOneOf(type, {9, 10, 12, 23, 25})) {
        if (values) return -2;
    } else if (type == 18) {
        if (count != 8) return 0;
        if (!values) return -2;
        putPair(v, values);
    } else if (type == 20) {
        if (!values) return -3;
        legacy::PutInt32x5(v, uint32_t(intAt(values, 0)));
    } else if (type == 21) {
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
    } else {
        return -1; // 7, 13, 14, 26 to 30
    }
    Bytes f{0xC1};
    legacy::PutPlain(f, head);
    if (count < 128) {
        legacy::PutPlain(f, type);
        if (!isOneOf(type, {5, 6, 22})) legacy::PutPlain(f, count);
    } else {
        // Adding 0x40 to the type marks the long form, in which the count takes two places. Type 9
        // with a count of 300 gives 0x49, then 300, then 300 >> 7 = 2.
        legacy::PutPlain(f, (type & 0x3F) + 0x40);
        legacy::PutPlain(f, count);
        legacy::PutPlain(f, count >> 7);
    }
    f.insert(f.end(), v.begin(), v.end());
    if (link_.settings.zMode)
        trailer(f);
    else if (count != 0)
        f.push_back(kEot);
    link_.SendFrame(f);
    return 1;
}

int QsaVane232::locate_head(int head, const float* pose) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::locate_head);
    if (granted() == 0) return 0;
    if (!pose) return -1;
    if (!link_.ListenerOpen(head)) return -2;
    Bytes f{0x81};
    legacy::PutPlain(f, head);
    legacy::PutPose(f, pose, link_.positionScale);
    trailer(f);
    link_.SendFrame(f);
    // A listener's move marks everything as changed, where a source's move marks that source
    // alone.
    link_.MarkPending(LegacyLink::kAllPending);
    return 1;
}

int QsaVane232::select_source(int source, int channel) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::select_source);
    if (source >= granted()) return 0;
    if (channel < 0) return -1;
    // 16383 is the largest channel that fits in two groups of seven bits.
    if (channel >= 16384) return -2;
    Bytes f;
    if (channel < 128) {
        f = {0xC2};
        legacy::PutPlain(f, source);
        legacy::PutPlain(f, channel);
    } else {
        f = {0xC3};
        legacy::PutPlain(f, source);
        // This is type 9 with the long-form bit 0x40, so the frame has the same layout as the one
        // define_source builds for type 9 with a large count. Channel 300 sends 300 and then 300
        // >> 7 = 2.
        f.push_back(0x49);
        legacy::PutPlain(f, channel);
        legacy::PutPlain(f, channel >> 7);
        link_.MarkPending(source);
    }
    trailerZ(f);
    link_.SendFrame(f);
    return 1;
}

int QsaVane232::direct_source(int source, float a, float b) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::direct_source);
    if (source >= granted()) return 0;
    Bytes f{0xC3};
    legacy::PutPlain(f, source);
    // These two bytes stand where define_source puts the type and the count: type 0 with two
    // values.
    f.insert(f.end(), {0, 2});
    legacy::PutPlain(f, directivityByte(a));
    legacy::PutPlain(f, directivityByte(b));
    trailer(f);
    link_.SendFrame(f);
    // A nonzero mark makes locate_source send the full pose from now on. The test keeps a negative
    // source, which passes the check against granted(), from writing before the start of the
    // table.
    if (source >= 0) link_.orientation[source] = 1;
    link_.MarkPending(source);
    return 1;
}

// Each branch checks count and values, may rewrite type and count, and encodes the values. The
// shared end then builds one frame from the results. A negative source passes the range check, and
// MarkPending then marks everything.
int QsaVane232::define_source(int source, int type, int count, void* values) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::define_source);
    if (source >= granted()) return 0;
    const auto& rule = RuleFor(Operation::Source, Transport::Serial);
    if (type > rule.maxType) return -1;
    if (count > rule.maxCount) return -2;
    MoveSingle(rule, type, count, values);
    if (type == 23) return 0;
    int dummy = 0;
    // With the dummy, the branches can set the mark without testing for a negative source, which
    // has no entry in the table.
    int& orientation = source >= 0 ? link_.orientation[source] : dummy;
    Bytes v;
    bool sent = false;   // values go out
    bool ownEot = false; // the values end with their own EOT
    if (type == 0) {
        if (count != 2) return -2;
        if (!values) return -3;
        orientation = -1;
        legacy::PutAngle14(v, floatAt(values, 0));
        legacy::PutAngle14(v, floatAt(values, 1));
        sent = true;
    } else if (type == 1) {
        if (count > 30) return -2;
        // The mark follows the count, so a count of 0 clears it and locate_source goes back to
        // sending the position alone.
        orientation = count;
        if (!values) {
            // Type 1 without values is sent as type 2, with the count kept and no data after it.
            type = 2;
        } else {
            for (int i = 0; i < count; ++i) legacy::PutTenths14(v, floatAt(values, i));
            sent = true;
        }
    } else if (type == 2) {
        if (values) return -1;
        if (count > 30) return -2;
        orientation = count;
    } else if (type == 3) {
        if (count < 0) {
            if (values) return -3;
            count = 0;
            // A negative count turns the request into type 4 with a count of 0. Type 5 becomes
            // type 6 in the same way.
            type = 4;
        } else if (count == 0) {
            if (values) return -3;
        } else if (count <= 2) {
            if (!values) return -1;
            for (int i = 0; i < count; ++i) legacy::PutTenths14(v, floatAt(values, i));
            sent = true;
        } else {
            return -2;
        }
    } else if (type == 4 || type == 6) {
        count = 0;
    } else if (type == 5) {
        if (values) return -3;
        if (count < 0) {
            count = 0;
            type = 6;
        }
    } else if (isOneOf(type, {7, 8, 11, 22})) {
        if (count != 1) return -1;
        if (!values) return -3;
        legacy::PutCompactReal(v, floatAt(values, 0));
        v.push_back(kEot);
        // The EOT is already in the value bytes, so ownEot keeps the shared end from adding
        // another there. In z mode trailerZ still appends its own EOT and trailer byte.
        sent = ownEot = true;
    } else if (type == 14) {
        if (!values) return -3;
        legacy::PutInt32x5(v, uint32_t(intAt(values, 0)));
        v.push_back(kEot);
        sent = ownEot = true;
    } else if (type == 16 || type == 20) {
        if (count != 1 || !values) return 0;
        legacy::PutInt32x5(v, uint32_t(intAt(values, 0)));
        v.push_back(kEot);
        sent = ownEot = true;
    } else if (type == 13) {
        if (count < 0) return 1;
        const char* text = static_cast<const char*>(values);
        if (!text) return -2;
        count = int(std::min<size_t>(std::strlen(text), 127));
        legacy::PutText7(v, text);
        // An empty text goes out as a count of 0 with neither data nor EOT.
        if (count) v.push_back(kEot);
        sent = ownEot = true;
    } else if (type == 15) {
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
    } else if (type == 18) {
        if (count != 8 || !values) return 0;
        putPair(v, values);
        sent = true;
    } else { // 9, 10, 12, 17, 19, 21
        // A negative count becomes the largest 14-bit number. From 32 up the type gains bit 0x40
        // and a second count byte follows, so type 9 with a count of -1 sends 0x49, then 16383,
        // then 16383 >> 7 = 127.
        if (count < 0) count = 16383;
        if (count >= 32) type += 0x40;
    }
    Bytes f{0xC3};
    legacy::PutPlain(f, source);
    legacy::PutPlain(f, type);
    legacy::PutPlain(f, count);
    if (type & 0x40) legacy::PutPlain(f, count >> 7);
    f.insert(f.end(), v.begin(), v.end());
    if (sent && count != 0 && !ownEot) f.push_back(kEot);
    trailerZ(f);
    link_.SendFrame(f);
    link_.MarkPending(source);
    return 1;
}

int QsaVane232::locate_source(int source, const float* pose) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::locate_source);
    if (source >= granted()) return 0;
    if (!pose) return -1;
    Bytes f;
    // A source marked by direct_source or define_source sends its pose; any other sends three
    // coordinates. A negative source has no mark and takes the second way.
    if (source >= 0 && link_.orientation[source]) {
        f = {0x83};
        legacy::PutPlain(f, source);
        legacy::PutPose(f, pose, link_.positionScale);
    } else {
        f = {0x82};
        legacy::PutPlain(f, source);
        for (int i = 0; i < 3; ++i) legacy::PutPosition21(f, pose[i], link_.positionScale);
    }
    trailer(f);
    link_.SendFrame(f);
    link_.MarkPending(source);
    return 1;
}

int QsaVane232::amplfy_source(int source, float gain) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::amplfy_source);
    if (source >= granted()) return 0;
    if (std::fabs(gain) > 2000) return -1;
    Bytes f{0x84};
    legacy::PutPlain(f, source);
    legacy::PutTenths14(f, gain);
    trailerZ(f);
    link_.SendFrame(f);
    link_.MarkPending(source);
    return 1;
}

// Source -1 asks for the levels of all granted sources. The caller's array must then have room for
// that many floats, since they are all copied.
int QsaVane232::pmeter_source(int source, float* level) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::pmeter_source);
    if (source < -1 || source >= granted()) return 0;
    Bytes f{0x91};
    legacy::PutPlain(f, source);
    legacy::PutPlain(f, link_.client);
    trailerZ(f);
    link_.SendFrame(f);
    // every answer lands at its start index in the level table
    int r = link_.ReadData(17, link_.levels, LegacyLink::Item::Tenths, granted());
    if (r < 0) return r;
    // A missing buffer is refused only after the reply has been read, so that its bytes do not
    // stay behind and get taken for the next reply.
    if (!level) return -1;
    if (source == -1)
        std::copy(link_.levels, link_.levels + granted(), level);
    else
        *level = link_.levels[source];
    return 1;
}

int QsaVane232::define_medium(int medium, int type, int count, void* values) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::define_medium);
    if (granted() == 0) return 0;
    const auto& rule = RuleFor(Operation::Medium, Transport::Serial);
    if (medium > 0) return -3;
    if (type > rule.maxType) return -1;
    Bytes v;
    const char* text = static_cast<const char*>(values);
    if (type == 7) {
        if (values) return -2;
        count = 0;
    } else if (type == 8) {
        if (!text || !*text) return -2;
        count = int(std::min<size_t>(std::strlen(text), 127));
        legacy::PutText7(v, text);
    } else if (type == 10) {
        if (count < 0 || count > 5) return -2;
        if (values) return -3;
        count = 0;
    } else if (type == 9) {
        if (!values) return -2;
        legacy::PutInt32x5(v, uint32_t(intAt(values, 0)));
        count = 1;
    } else {
        if (count != 1 || !values) return -2;
        legacy::PutCompactReal(v, floatAt(values, 0));
    }
    Bytes f{0xCE};
    legacy::PutPlain(f, medium);
    legacy::PutPlain(f, type);
    legacy::PutPlain(f, count);
    f.insert(f.end(), v.begin(), v.end());
    if (link_.settings.zMode)
        trailer(f);
    else if (count > 1)
        f.push_back(kEot);
    link_.SendFrame(f);
    return 1;
}

int QsaVane232::define_router(int router, int type, int count, void* values) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::define_router);
    // Decided from the caller's count, before the lines below reduce it. Type 1 always takes the
    // long form, type 4 only when it brings items.
    bool longForm = type == 1 || (type == 4 && count > 0);
    if (granted() == 0) return 0;
    if (type > 7) return -1;
    if (type >= 2 && type != 5 && count > 0 && !values) return -2;
    if (router < 0) return -3;
    if (count < 0) return -4;
    std::vector<int32_t> items;
    if (type >= 2) {
        count &= 0xFF;
        if (longForm && type > 1 && values)
            for (int i = 0; i < count; ++i) items.push_back(intAt(values, i));
    } else if (count > 255) {
        // For types 0 and 1, a count that does not fit in eight bits travels as an item instead.
        // Type 0 with a count of 300 becomes type 2 with one item, 300, in the long form.
        items.push_back(count);
        type += 2;
        count = 1;
        longForm = true;
    }
    if (longForm)
        for (int32_t i : items)
            if (i > 16383) return -5;
    // Earlier output must be gone and old input dropped before the frame is sent, or the header
    // read below could belong to an earlier exchange.
    link_.WaitTaken();
    link_.PurgePort();
    Bytes f{uint8_t(longForm ? 0xE0 : 0xA0)};
    legacy::PutInt14(f, router);
    legacy::PutPlain(f, type);
    legacy::PutPlain(f, count);
    if (longForm && type > 1)
        for (int32_t i : items) legacy::PutInt14(f, i);
    legacy::PutPlain(f, link_.client);
    trailer(f);
    link_.SendFrame(f);
    if (!link_.Port()->WaitReceived(1000, 1)) return 0;
    int v = link_.ReadHeader(0x30, 32);
    if (v < 0) return v;
    // The answer is a signed 7-bit value from -64 to 63: 5 stays 5 and 0x7F becomes -1. Failure
    // codes of ReadHeader were returned unchanged above.
    return (v & 0x40) ? (v & 0x7F) - 128 : (v & 0x7F);
}

int QsaVane232::set_rel_pos(int a, int b, float x, float y, float z) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::set_rel_pos);
    if (link_.verbose) {
        char text[256];
        std::snprintf(text, sizeof text, "QSA_SET_REL_POS(%d, %d, %g, %g %g) is unsupported.", a, b,
                      double(x), double(y), double(z));
        legacylog::Add(Log::Error, text);
    }
    return 0;
}

// Gives the same answer whether the link is open or closed, and touches no link state, so it takes
// no lock.
int QsaVane232::get_polar(int, int, int) {
    return code(QsaFn::get_polar);
}

int QsaVane232::query_head(int head, int type, int count, void* out) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::query_head);
    if (head >= link_.listenerCount) return -1;
    if (granted() == 0) return 0;
    if (head < 0) return -3;
    if (count < 0) return -4;
    if (type > 24) return -2;
    if (type == 22) {
        count = std::min(count, 1);
    } else if (type == 23) {
        if (count <= 0) return -12;
        if (!out) return -13;
    } else {
        return -9;
    }
    Bytes f{0xA1};
    legacy::PutPlain(f, head);
    legacy::PutPlain(f, type);
    legacy::PutPlain(f, count);
    if (link_.settings.zMode)
        trailer(f);
    else if (count > 1)
        f.push_back(kEot);
    link_.SendFrame(f);
    if (type == 22) {
        // The answer to type 22 is the value byte of the reply header itself, returned and, if
        // asked for, also stored. Type 23 gets a data reply, read as tenths below.
        int v = link_.ReadHeader(0x30, 33);
        if (count == 1 && out && v >= 0) *static_cast<int32_t*>(out) = v;
        return v;
    }
    return link_.ReadData(33, out, LegacyLink::Item::Tenths, count);
}

// Sends nothing to the server. Arguments out of range get -1 or -2, and valid ones get -9; the
// medium and router queries below work the same way.
int QsaVane232::query_source(int source, int type, int, void*) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::query_source);
    if (source >= granted()) return -1;
    if (type < 0 || type > 10) return -2;
    return -9;
}

int QsaVane232::query_medium(int medium, int type, int, void*) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::query_medium);
    if (medium > 0) return -1;
    if (type < 0 || type > 5) return -2;
    return -9;
}

int QsaVane232::query_router(int router, int type, int, void*) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::query_router);
    if (router < 0) return -1;
    if (type < 0 || type > 12) return -2;
    return -9;
}

int QsaVane232::query_system(int head, int what, int count, void* out) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::query_system);
    if (head < 0) return -1;
    if (what > 6) return -2;
    // After this test only 0, 1 and 4 are left to be sent.
    if (what < 0 || isOneOf(what, {2, 3, 5, 6})) return -9;
    Bytes f{0xA1};
    legacy::PutPlain(f, head);
    legacy::PutPlain(f, what);
    legacy::PutPlain(f, count);
    if (count > 1) f.push_back(kEot);
    link_.SendFrame(f);
    return link_.ReadData(43, out, LegacyLink::Item::Positions, count);
}

int QsaVane232::test_avane(int verbose) {
    return link_.TestExchange(verbose != 0);
}

int QsaVane232::reset_avane(int verbose) {
    Lock lock(link_.Lock());
    if (!link_.open && !link_.OpenLink()) return -1;
    link_.verbose = verbose != 0;
    if (granted() == 0) link_.maxSources = 1;
    link_.queuedEvents = 0;
    // Head -1 clears all listeners, so close() also shuts the link unless waves are open. It takes
    // the lock a second time, which works because the lock is re-entrant.
    return close(9, -1);
}

// The log lock is taken inside the link's lock here, as it is in init. Code that holds the log
// lock must not wait for the link's lock, or two threads could block each other.
int QsaVane232::fetch_message(int index, char* buffer, int length) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::fetch_message);
    return legacylog::Fetch(Log::Message, index, buffer, length);
}

int QsaVane232::fetch_error(int index, char* buffer, int length) {
    Lock lock(link_.Lock());
    if (!link_.open) return code(QsaFn::fetch_error);
    return legacylog::Fetch(Log::Error, index, buffer, length);
}

// Answers with the link closed too, unlike the two fetches above. Values 2, 4 and 63 are accepted
// but give 0, and unknown ones give -2.
int QsaVane232::fetch_value(int what) {
    Lock lock(link_.Lock());
    switch (what) {
    case 0:
        return link_.listenerCount;
    case 1:
        return link_.maxSources;
    case 3:
        return link_.initMode;
    case 2:
    case 4:
    case 63:
        return 0;
    default:
        return -2;
    }
}

bool QsaVane232::ConnectionDescription(QsaConnectionDescription* desc) {
    if (!desc) return false;
    // The address is left as an empty string, so a caller can read the field without a check.
    desc->address[0] = 0;
    std::snprintf(desc->transport, sizeof desc->transport, "%s", "RS232");
    return true;
}

/*
 * Answers a byte protocol on a serial descriptor by applying each request to the scene or the
 * sound. Run polls the descriptor and passes bytes to Feed; process cuts them into frames with the
 * help of frameLength, and handle picks the handler, logs the frame and sends what the handler put
 * in its output. An init frame sets the position scale that later frames are read with, so it has
 * to come first. Stop, Frames and WaitFrames are meant for other threads: the first uses a pipe,
 * the others a mutex.
 */
#include "LegacySerialServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vkstandin {

namespace {
// Closes a reply that lists more than one item; in a define frame it can stand where a value would
// otherwise begin.
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kXon = 0xF7, kXoff = 0xF8;
// An unfinished frame is taken as it stands once the line has been quiet this long.
constexpr int kIdleMs = 20;
// Divisor for 14-bit angles: 8191, the largest value int14 returns, becomes 3.14159, half a turn
// in radians.
constexpr double kAngleScale = 2607.2762777314297;

// A set top bit starts a new frame. The two flow control bytes have it as well but do not count,
// so 0x81 starts a frame and 0xF7 does not.
bool isOp(uint8_t b) {
    return (b & 0x80) != 0 && b != kXon && b != kXoff;
}

// Fourteen bits in two's complement, low seven first: 7F 7F is 0x3FFF and becomes -1, and the
// range is -8192 to 8191.
int32_t int14(const uint8_t* b) {
    int32_t v = (b[0] & 0x7F) | ((b[1] & 0x7F) << 7);
    return v >= 0x2000 ? v - 0x4000 : v;
}
// The same scheme in three bytes, from -1048576 to 1048575.
int32_t int21(const uint8_t* b) {
    int32_t v = (b[0] & 0x7F) | ((b[1] & 0x7F) << 7) | ((b[2] & 0x7F) << 14);
    return v >= 0x100000 ? v - 0x200000 : v;
}
// Four bytes give 28 bits and the fifth only its low four, which makes 32.
uint32_t int32x5(const uint8_t* b) {
    return uint32_t(b[0] & 0x7F) | (uint32_t(b[1] & 0x7F) << 7) | (uint32_t(b[2] & 0x7F) << 14) |
           (uint32_t(b[3] & 0x7F) << 21) | (uint32_t(b[4] & 0x0F) << 28);
}
// Reads ten bytes, so the caller must have checked the length. The low half of the double comes
// first, and memcpy moves the bits without breaking the aliasing rules.
double real64(const uint8_t* b) {
    uint64_t bits = uint64_t(int32x5(b)) | (uint64_t(int32x5(b + 5)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
void putInt14(std::vector<uint8_t>& o, int32_t v) {
    o.push_back(uint8_t(v & 0x7F));
    o.push_back(uint8_t((v >> 7) & 0x7F));
}
// The cast to unsigned makes the shifts well defined for negative values: -1 goes out as 7F 7F 7F.
void putInt21(std::vector<uint8_t>& o, int32_t v) {
    for (int s = 0; s < 21; s += 7) o.push_back(uint8_t((uint32_t(v) >> s) & 0x7F));
}
void putInt32x5(std::vector<uint8_t>& o, uint32_t v) {
    for (int s = 0; s < 28; s += 7) o.push_back(uint8_t((v >> s) & 0x7F));
    o.push_back(uint8_t((v >> 28) & 0x0F));
}
// Clamps to what 14 bits can hold, since a larger number would come back with the wrong sign; NaN
// becomes 0. A level of -120.0 is -1200 and goes out as 50 76.
void putTenths(std::vector<uint8_t>& o, double v) {
    double t = std::isnan(v) ? 0 : std::round(v * 10);
    putInt14(o, int32_t(t < -8192 ? -8192 : t > 8191 ? 8191 : t));
}
// Wave numbers: one byte below 64, else the low six bits plus 0x40 and bits 6 to 12.
int waveNumber(const uint8_t* b, size_t n, size_t* used) {
    // 45 02 is 5 plus 2 * 64, which is 133. When the second byte is missing it counts as 0, but
    // *used still says 2, so callers must check the length before reading on.
    if (b[0] & 0x40) {
        *used = 2;
        return (b[0] & 0x3F) | (n > 1 ? (b[1] & 0x7F) << 6 : 0);
    }
    *used = 1;
    return b[0] & 0x3F;
}
// One-byte numbers run from 0 to 126, because 0x7F stands for -1.
int signedHead(uint8_t b) {
    return b == 0x7F ? -1 : b;
}
// x = m * 10^e: m in ten bits (three in the first byte, seven in the second), e in four.
double compactReal(const uint8_t* b) {
    // 7F 01 gives m = 7 + 8 = 15 and e = 15, which is -1 after the sign step: 1.5. The mantissa
    // runs from -512 to 511, the exponent from -8 to 7.
    int m = ((b[0] >> 4) & 0x7) | ((b[1] & 0x7F) << 3);
    int e = b[0] & 0xF;
    if (m >= 512) m -= 1024;
    if (e >= 8) e -= 16;
    return m * std::pow(10.0, e);
}

// A defined value as a legacy frame carries it, decoded.
struct LegacyValue {
    int count = 0;
    bool hasValues = false; // the frame carried values
    bool hasText = false;
    std::string text;
    std::vector<float> floats;
};

// The renderer's view of a defined value.
vkrender::PropertyArgs soundArgs(const LegacyValue& v) {
    vkrender::PropertyArgs a;
    a.count = v.count;
    // The text and the floats are borrowed from v, so v must outlive the result; define keeps it
    // in a local for that reason.
    a.text = v.hasText ? v.text.c_str() : nullptr;
    a.floats = v.floats.data();
    a.floatCount = int(v.floats.size());
    a.hasValues = v.hasValues;
    return a;
}

// The wave number of a wave answer (values 4 and 5), 0 when the wave did not open.
int waveNumberOf(const vkrender::WaveAnswer& w) {
    // Value 4 holds the low 16 bits and value 5 the high ones: 5 and 1 make 65541.
    return w.result > 0 ? int(uint32_t(w.values[4]) | (uint32_t(w.values[5]) << 16)) : 0;
}

// How the values of a define frame are written: a text, reals (`reals` of them, 0 for the
// count), or something the sound does not read.
struct ValueForm {
    std::initializer_list<int> text;
    std::initializer_list<int> oneReal;
    std::initializer_list<int> countReals;
};
const ValueForm kHeadValues{{5, 6, 19, 22}, {0, 1, 2, 4, 8, 11, 15, 16}, {3, 17}};
const ValueForm kSourceValues{{13}, {7, 8, 11, 22}, {}};
const ValueForm kMediumValues{{8}, {}, {0, 1, 2, 3, 4, 5, 6}};

bool among(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// The property of a define frame (0xC1 head, 0xC3 source, 0xCE medium) as the sound reads it.
LegacyValue defineValue(uint8_t op, const uint8_t* f, size_t n, int* type) {
    const ValueForm& form = op == 0xC1 ? kHeadValues : op == 0xC3 ? kSourceValues : kMediumValues;
    LegacyValue v;
    // Index of the first value byte: 3 when the frame has no count, 4 after a one-byte count, 5
    // after a two-byte count.
    size_t p = 3;
    const int t = n > 2 ? f[2] & 0x7F : 0;
    *type = t & 0x3F;
    if (t & 0x40) { // long count
        // int14 extends the sign; the mask undoes that, so counts up to 16383 stay positive.
        v.count = n > 4 ? int14(f + 3) & 0x3FFF : 0;
        p = 5;
    } else if (op != 0xC1 || !among(t, {5, 6, 22})) { // these head texts carry no count
        v.count = n > 3 ? f[3] : 0;
        p = 4;
    }
    if (among(*type, form.text)) {
        if (p < n) {
            // The text is a length byte followed by its characters. A length beyond the end of the
            // frame is cut to what arrived.
            const size_t len = std::min<size_t>(f[p], n - p - 1);
            v.text.assign(reinterpret_cast<const char*>(f) + p + 1, len);
            v.hasText = v.hasValues = true;
            // Head texts sent without a count get one made from the text, plus one as for a
            // closing zero: "kemar" counts 6.
            if (op == 0xC1 && !(t & 0x40) && *type != 19) v.count = int(len) + 1;
        }
        return v;
    }
    // A one-real type reads a single value whatever the count says. The loop below needs both
    // bytes of a value, so a short frame yields fewer reals than it announced.
    const int reals = among(*type, form.oneReal) ? 1 : among(*type, form.countReals) ? v.count : 0;
    for (int i = 0; i < reals && p + 1 < n; ++i, p += 2)
        v.floats.push_back(float(compactReal(f + p)));
    // When no reals are expected, a byte other than kEot still tells the sound that the frame
    // carried something.
    v.hasValues = !v.floats.empty() || (reals == 0 && p < n && f[p] != kEot);
    return v;
}

// Names a frame for the log only; it has no part in choosing the handler. Some operations share a
// byte, so the bytes after it decide, and n guards each look at them.
const char* opName(uint8_t op, const uint8_t* f, size_t n) {
    switch (op) {
    case 0x80:
        return "update_audio";
    case 0x81:
        return "locate_head";
    case 0x82:
    case 0x83:
        return "locate_source";
    case 0x84:
        return "amplfy_source";
    case 0x8D:
        return "set_dplr";
    case 0x8F:
        return "midi";
    case 0x90:
        return "ctrl_wave";
    case 0x91:
        return "pmeter_source";
    case 0xA0:
    case 0xE0:
        return "define_router";
    case 0xA1:
        return n > 2 && (f[2] == 22 || f[2] == 23) ? "query_head" : "query_system";
    case 0xA5:
        return "set_clock";
    case 0xA6:
        return "get_clock";
    case 0xA7:
        return "sync_clock";
    case 0xA8:
        return "queue_events";
    case 0xA9:
        return "set_events";
    case 0xAA:
        return "clear_events";
    case 0xC0:
        if (n > 1 && f[1] == 0x0A) return "hold_audio";
        // Bytes 3 to 5 hold the sources and the flags. With all of them zero the frame closes, the
        // same test that init makes.
        return n > 5 && (f[3] || f[4] || f[5]) ? "init" : "close";
    case 0xC1:
        return "define_head";
    case 0xC2:
        return "select_source";
    case 0xC3:
        return "define_source";
    case 0xCE:
        return "define_medium";
    case 0xCF:
        return n > 1 && (f[1] & 0x40) ? "set_midi" : "midi";
    case 0xD0:
        return n > 1 && f[1] == 0 ? "open_wave" : "close_wave";
    case 0xE5:
        return "save_events";
    case 0xE6:
        return "load_events";
    case 0xFD:
        return "test_avane";
    default:
        return "unknown";
    }
}
} // namespace

// The scene, the descriptor and any operations passed in stay the caller's and must outlive the
// server. Without operations, sceneOnly_ applies the requests to the scene alone.
LegacySerialServer::LegacySerialServer(SceneState& scene, int fd, FrameLog log, Options options)
    : scene_(scene), sceneOnly_(scene, nullptr),
      ops_(options.operations ? *options.operations : sceneOnly_), fd_(fd), log_(std::move(log)),
      options_(std::move(options)) {
    // The pipe does not block either, so calling Stop again and again cannot hang on a full pipe.
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    // writes never block the server: a peer that does not read loses its reply (see write)
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

LegacySerialServer::~LegacySerialServer() {
    for (int p : stopPipe_)
        if (p >= 0) ::close(p);
}

// The byte wakes the poll in Run and is never read, so the pipe stays readable: a Run that begins
// after Stop returns at once too.
void LegacySerialServer::Stop() {
    if (stopPipe_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t r = ::write(stopPipe_[1], &b, 1);
    }
}

// Returns true when stopped and false when the device fails, ends or hangs up.
bool LegacySerialServer::Run() {
    for (;;) {
        struct pollfd p[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // With nothing half received there is no reason to wake up; otherwise the timeout lets
        // Idle finish the partial frame.
        int n = ::poll(p, 2, in_.empty() ? -1 : kIdleMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (p[1].revents) return true;
        if (n == 0) {
            Idle();
            continue;
        }
        // Input is looked at before the hang-up flags, so bytes sent just before the peer closed
        // are still handled.
        if (p[0].revents & POLLIN) {
            uint8_t b[512];
            ssize_t r = ::read(fd_, b, sizeof b);
            if (r > 0) {
                Feed(b, size_t(r));
                continue;
            }
            if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return false;
        }
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    }
}

void LegacySerialServer::Feed(const uint8_t* bytes, size_t n) {
    in_.insert(in_.end(), bytes, bytes + n);
    process(false);
}

void LegacySerialServer::Idle() {
    process(true);
}

std::vector<std::string> LegacySerialServer::Frames() const {
    std::lock_guard lock(framesMutex_);
    return {frames_.begin(), frames_.end()};
}

// Waits for a total counted since construction, not for n further frames. frameCount_ keeps
// growing while frames_ drops its oldest entries, so the size of frames_ would not do. False means
// that the time ran out.
bool LegacySerialServer::WaitFrames(size_t n, int timeoutMs) const {
    std::unique_lock lock(framesMutex_);
    return framesChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return frameCount_ >= n; });
}

// Length of the frame at b, operation byte included. 0 means that more bytes are needed to tell,
// and -1 that the frame runs up to the next operation byte. The result may exceed n, and process
// then waits for the rest.
long LegacySerialServer::frameLength(const uint8_t* b, size_t n) const {
    auto need = [n](size_t k) { return n >= k; };
    switch (b[0]) {
    case 0x80:
        return 1;
    case 0x81:
    case 0x83:
        // Operation, number, three positions of three bytes and three angles of two: 2 + 9 + 6.
        // Frame 0x82 leaves out the angles and has 11.
        return 17;
    case 0x82:
        return 11;
    case 0x84:
    case 0x8D:
        return 4;
    case 0x91:
        return 3;
    case 0xA1:
        return 4;
    case 0xA5:
        return 12;
    case 0xA6:
    case 0xA9:
        return 2;
    case 0xA7:
    case 0xA8:
        return 13;
    case 0xAA:
        return 22;
    case 0xC2:
        return 3;
    case 0xC0:
        if (!need(2)) return 0;
        return b[1] == 0x0A ? 3 : 7;
    case 0x90: {
        if (!need(2)) return 0;
        size_t w = (b[1] & 0x40) ? 2 : 1;
        if (!need(1 + w + 2)) return 0;
        uint8_t cmd = b[1 + w + 1];
        // Bit 0x40 of the command says that a value follows: five bytes for command 1, two for
        // command 10. So 90 05 00 41 is the start of a frame of 1 + 1 + 2 + 5 + 1 = 10 bytes.
        size_t value = cmd == 0x41 ? 5 : cmd == 0x4A ? 2 : 0;
        return long(1 + w + 2 + value + 1);
    }
    case 0xA0:
    case 0xE0: {
        if (!need(5)) return 0;
        // Values take two bytes each and are present only in 0xE0 with b[3] above 1: a count of 3
        // gives 5 + 6 + 1 = 12.
        long values = (b[0] == 0xE0 && b[3] > 1) ? 2L * b[4] : 0;
        return 5 + values + 1;
    }
    case 0xCF:
        if (!need(4)) return 0;
        return 4 + b[2]; // set_midi text or MIDI data count
    case 0xD0:
        if (!need(2)) return 0;
        if (b[1] == 0) {
            if (!need(4)) return 0;
            // Four bytes up to the length, the name and a closing byte: "u2" makes a frame of 7.
            return 4 + b[3] + 1;
        }
        return (b[1] & 0x40) ? 5 : 4;
    case 0xE5:
        if (!need(3)) return 0;
        return 3 + b[2];
    case 0xE6:
        if (!need(3)) return 0;
        return 3 + b[2] + 1;
    case 0xFD:
        if (!need(2)) return 0;
        return 2 + b[1] + 1;
    case 0x8F:
        return -1; // the status byte at 2 is part of it; ends at the next operation
    default:
        return -1;
    }
}

// Cuts frames off the front of in_ until it is empty or holds only a partial one. With idle set,
// the partial one is handled too, so handlers must cope with short frames.
void LegacySerialServer::process(bool idle) {
    // a frame that never ends is taken as it stands once it passes the longest a frame can be
    idle = idle || in_.size() >= kMaxFrameBytes;
    for (;;) {
        // Bytes that cannot start a frame are dropped and logged, which finds the next frame again
        // after line noise. From here on in_[0] is an operation byte.
        size_t start = 0;
        while (start < in_.size() && !isOp(in_[start])) ++start;
        if (start > 0) {
            logLine("skip", in_.data(), start);
            in_.erase(in_.begin(), in_.begin() + long(start));
        }
        if (in_.empty()) return;
        long len = frameLength(in_.data(), in_.size());
        if (len == 0) {
            if (!idle) return;
            len = long(in_.size()); // the line went quiet in the middle of a frame
        } else if (len < 0) {
            // In 0x8F the byte at index 2 may have its top bit set and would look like a new
            // operation, so the search starts behind it. Without the next operation in sight the
            // frame may still grow, so only idle ends it.
            size_t end = in_[0] == 0x8F ? 3 : 1;
            while (end < in_.size() && !isOp(in_[end])) ++end;
            if (end >= in_.size() && !idle) return;
            // The search may start beyond the bytes present, for example at 3 with a single byte
            // received, hence the minimum.
            len = long(std::min(end, in_.size()));
        } else if (size_t(len) > in_.size()) {
            if (!idle) return;
            len = long(in_.size());
        }
        // The frame is copied and removed before it is handled: a reply that cannot be written
        // clears in_, which would pull the bytes from under the handler.
        std::vector<uint8_t> frame(in_.begin(), in_.begin() + len);
        in_.erase(in_.begin(), in_.begin() + len);
        handle(frame.data(), frame.size());
    }
}

void LegacySerialServer::logLine(const char* what, const uint8_t* f, size_t n) {
    std::string hex;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", f[i]);
        hex += b;
    }
    // Skipped bytes and resets are not frames, so they must not count for WaitFrames.
    if (std::strcmp(what, "skip") != 0 && std::strcmp(what, "reset") != 0) {
        std::lock_guard lock(framesMutex_);
        frames_.push_back(hex);
        if (frames_.size() > kKeptFrames) frames_.pop_front();
        ++frameCount_;
        framesChanged_.notify_all();
    }
    // Called with the mutex released, so the callback may itself call Frames.
    if (log_) log_(what, hex);
}

// Begins an answer with three bytes; client 1, id 33 and value 2 give B1 21 02. The fault is asked
// for here, once per answer, and kept in fault_ because reply needs it as well.
void LegacySerialServer::header(std::vector<uint8_t>& out, int id, int value) {
    fault_ = options_.fault ? options_.fault() : Fault::None;
    const int client =
        fault_ == Fault::WrongClient ? options_.clientNumber + 1 : options_.clientNumber;
    out.push_back(uint8_t(0xB0 | (client & 7)));
    out.push_back(uint8_t((fault_ == Fault::WrongId ? id + 1 : id) & 0x7F));
    out.push_back(uint8_t(value & 0x7F));
}

void LegacySerialServer::reply(const std::vector<uint8_t>& bytes) {
    if (options_.silent || fault_ == Fault::Silent) return;
    if (!options_.replyPrefix.empty()) {
        std::vector<uint8_t> all = options_.replyPrefix;
        all.insert(all.end(), bytes.begin(), bytes.end());
        write(all);
        return;
    }
    write(bytes);
}

void LegacySerialServer::write(const std::vector<uint8_t>& bytes) {
    // Bounded: when the peer does not take the reply in time, the reply is dropped and the link
    // reset, so that neither it nor the requests behind it reach whoever opens the port next.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.writeTimeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            // The time left is taken from one fixed deadline, so repeated waits do not add up to
            // more than the timeout.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            struct pollfd p = {fd_, POLLOUT, 0};
            if (left > 0 && ::poll(&p, 1, int(left)) > 0) continue;
        }
        resetLink();
        return;
    }
}

// Also drops requests already received but not yet handled. A callback from the options takes the
// place of the terminal flush.
void LegacySerialServer::resetLink() {
    logLine("reset", nullptr, 0);
    in_.clear();
    if (options_.resetLink)
        options_.resetLink();
    else
        ::tcflush(fd_, TCIOFLUSH);
}

// Positions travel as integers: with a scale of 100, 150 means 1.5. A scale of 0 is read as 1 to
// avoid dividing by zero.
double LegacySerialServer::position(const uint8_t* b) const {
    return double(int21(b)) / double(positionScale_ ? positionScale_ : 1);
}

// Levels of one source, or of every granted source for -1: the sound's, else the gains.
void LegacySerialServer::levels(std::vector<uint8_t>& out, int source) {
    const int first = source < 0 ? 0 : source;
    const int items = source < 0 ? scene_.GrantedSources() : 1;
    header(out, 17, first);
    out.push_back(uint8_t(items));
    for (int i = 0; i < items; ++i) {
        // The value sent if the lookup below yields nothing: silence when sound is rendered,
        // otherwise a gain of 0.
        float db = ops_.Renders() ? -120.0f : 0.0f;
        Source s;
        if (ops_.Renders())
            ops_.Meter(first + i, &db);
        else if (scene_.GetSource(first + i, &s))
            db = s.gainDb;
        putTenths(out, db);
    }
    if (items > 1) out.push_back(kEot);
}

// The sound's sinks: 22 their number, 23 their levels.
void LegacySerialServer::queryHead(std::vector<uint8_t>& out, int head, int type, int count) {
    if (type == 22) {
        header(out, 33, ops_.SinkCount());
        return;
    }
    std::vector<float> sinks;
    // A failed query still gets an answer, with a count of 0 and no levels.
    if (ops_.SinkLevels(head, count, sinks) != 1) sinks.clear();
    header(out, 33, 0);
    out.push_back(uint8_t(sinks.size()));
    for (float db : sinks) putTenths(out, db);
    if (sinks.size() > 1) out.push_back(kEot);
}

void LegacySerialServer::openWave(std::vector<uint8_t>& out, const std::string& name) {
    int number = 0;
    if (ops_.Renders()) {
        // A wave that did not open is answered with number 0.
        number = waveNumberOf(ops_.OpenWave(name, -1));
    } else {
        number = nextWave_++;
        waves_[number] = name;
    }
    // Up to 126 the number fits in the header. 127 announces that it follows in two bytes and a
    // zero: 300 is sent as 127, then 2C 02 00.
    if (number < 127) {
        header(out, 16, number);
    } else {
        header(out, 16, 127);
        putInt14(out, number);
        out.push_back(0);
    }
}

void LegacySerialServer::controlWave(std::vector<uint8_t>& out, const uint8_t* f, size_t n) {
    auto at = [&](size_t i) -> int { return i < n ? f[i] & 0x7F : 0; };
    size_t used = 0;
    const int number = n > 1 ? waveNumber(f + 1, n - 1, &used) : 0;
    const int source = signedHead(uint8_t(at(1 + used)));
    const int cmd = at(1 + used + 1) & 0x3F;
    // the status: channels, flags (4 playing, 2 looping), the rate the wave plays at, then
    // the length, loops, position (frames of the file) and position in milliseconds
    int channels = 1, flags = 0;
    uint32_t rate = 44100;
    int32_t length = 0, loops = 0, position = 0, positionMs = 0;
    int result = 0;
    if (ops_.Renders()) {
        const size_t v = 1 + used + 2; // the value, when the command carries one
        int32_t value = 0;
        // A value counts only if its bytes have arrived in full; a cut-off one is passed on as no
        // value at all.
        const bool hasValue = (cmd == 1 && v + 5 <= n) || (cmd == 10 && v + 2 <= n);
        if (cmd == 1 && hasValue) value = int32_t(int32x5(f + v));
        if (cmd == 10 && hasValue) value = int32_t(std::lround(compactReal(f + v)));
        // 0x1FFF is the largest number two bytes can express (7F 7F) and stands for -1.
        vkrender::WaveAnswer w = ops_.ControlWave(source, number == 0x1FFF ? -1 : number, cmd,
                                                  hasValue ? &value : nullptr);
        result = w.result;
        if (result > 0) {
            channels = w.values[9];
            flags = (w.values[0] ? vkrender::kStatusPlaying : 0) |
                    (w.values[1] ? vkrender::kStatusLooping : 0);
            // Converting a negative float to an unsigned type is undefined, so the rate is held at
            // 0 or above first.
            rate = uint32_t(std::max(0.0f, w.a));
            length = w.values[11];
            position = w.values[10];
            loops = w.values[3];
            positionMs = w.values[7];
        }
    } else {
        // Without a renderer there is nothing to control, so the answer only tells whether the
        // wave was opened here.
        result = number == 0x1FFF || waves_.count(number) ? 1 : 0;
    }
    // Negative results are sent as 0; the header keeps seven bits, so -2 would otherwise arrive as
    // 126.
    header(out, 16, std::clamp(result, 0, 127));
    // Only command 12 returns the status: 2 single bytes, the rate and four more numbers of five
    // bytes each, and the end byte, 28 in all.
    if (result > 0 && cmd == 12) {
        out.push_back(uint8_t(channels & 0x7F));
        out.push_back(uint8_t(flags & 0x7F));
        putInt32x5(out, rate);
        for (int32_t w : {length, loops, position, positionMs}) putInt32x5(out, uint32_t(w));
        out.push_back(kEot);
    }
}

namespace {
// The 7-bit byte i of a frame, 0 past its end.
int byteAt(const uint8_t* f, size_t n, size_t i) {
    return i < n ? f[i] & 0x7F : 0;
}
} // namespace

void LegacySerialServer::handle(const uint8_t* f, size_t n) {
    using Handler = void (LegacySerialServer::*)(Out&, const uint8_t*, size_t);
    struct Row {
        uint8_t op;
        Handler handle;
    };
    static constexpr Row kFrames[] = {
        {0x80, &LegacySerialServer::update},       {0xC0, &LegacySerialServer::init},
        {0xFD, &LegacySerialServer::echoText},     {0x81, &LegacySerialServer::locate},
        {0x83, &LegacySerialServer::locate},       {0x82, &LegacySerialServer::locatePosition},
        {0x84, &LegacySerialServer::amplify},      {0xC2, &LegacySerialServer::selectSource},
        {0xC1, &LegacySerialServer::define},       {0xC3, &LegacySerialServer::define},
        {0xCE, &LegacySerialServer::define},       {0xA0, &LegacySerialServer::defineRouter},
        {0xE0, &LegacySerialServer::defineRouter}, {0xA1, &LegacySerialServer::query},
        {0x91, &LegacySerialServer::sourceLevels}, {0xA5, &LegacySerialServer::setClock},
        {0xA7, &LegacySerialServer::setClock},     {0xA6, &LegacySerialServer::getClock},
        {0xD0, &LegacySerialServer::wave},         {0x90, &LegacySerialServer::controlWave},
        {0xE6, &LegacySerialServer::answerOne},    {0xCF, &LegacySerialServer::midi},
    };
    Out out;
    // Clears what the previous answer left, since reply looks at this field.
    fault_ = Fault::None;
    for (const Row& row : kFrames)
        if (row.op == f[0]) {
            (this->*row.handle)(out, f, n);
            break;
        }                              // others are taken and logged
    logLine(opName(f[0], f, n), f, n); // after the scene has the change
    if (!out.empty()) reply(out);
}

void LegacySerialServer::update(Out&, const uint8_t*, size_t) {
    ops_.Update();
}

void LegacySerialServer::init(Out& out, const uint8_t* f, size_t n) {
    auto at = [&](size_t i) { return byteAt(f, n, i); };
    if (n >= 3 && at(1) == 0x0A) { // hold_audio
        ops_.Hold((at(2) & 1) != 0);
        return;
    }
    if (n < 7) return; // cut short
    const int driver = at(1), head = signedHead(uint8_t(at(2))), sources = at(3);
    const int flags = at(4) | (at(5) << 7);
    // No sources and no flags is a request to close, and it gets no answer.
    if (sources == 0 && flags == 0) {
        ops_.Close(driver, head);
        return;
    }
    static constexpr int kScales[4] = {100, 1000, 1, 10}; // by bits 4 and 5 of the flags
    // Flags 0x10 select index 1 and so 1000 units to one. The scale stays for later frames until
    // another init replaces it.
    positionScale_ = kScales[(flags >> 4) & 3];
    const int granted = ops_.Init(driver, head, sources, flags);
    // An initValue of 0 or more is answered in place of the number granted; the scene keeps the
    // real one.
    header(out, head, options_.initValue >= 0 ? options_.initValue : granted);
}

void LegacySerialServer::echoText(Out& out, const uint8_t* f, size_t n) {
    const size_t len = size_t(byteAt(f, n, 1));
    // Both ends are limited to n, so a frame cut off before or inside its text gives a shorter or
    // empty text.
    std::vector<uint8_t> text(f + std::min<size_t>(n, 2), f + std::min(n, 2 + len));
    header(out, 125, 0);
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    if (text.size() > 1) out.push_back(kEot);
}

void LegacySerialServer::locate(Out&, const uint8_t* f, size_t n) {
    if (n < 17) return;
    Pose p;
    for (int i = 0; i < 3; ++i) p[size_t(i)] = float(position(f + 2 + 3 * i));
    // Angles start at byte 11, right behind the nine position bytes, and are not affected by the
    // position scale.
    for (int i = 0; i < 3; ++i) p[size_t(3 + i)] = float(int14(f + 11 + 2 * i) / kAngleScale);
    if (f[0] == 0x81)
        ops_.LocateHead(byteAt(f, n, 1), p);
    else
        ops_.LocateSource(byteAt(f, n, 1), p);
}

// A source's position alone: its orientation stays.
void LegacySerialServer::locatePosition(Out&, const uint8_t* f, size_t n) {
    if (n < 11) return;
    const int source = byteAt(f, n, 1);
    Source s;
    Pose p{};
    // LocateSource takes a whole pose, so the present one is fetched first; a source the scene
    // does not know starts from zeros.
    if (scene_.GetSource(source, &s)) p = s.pose;
    for (int i = 0; i < 3; ++i) p[size_t(i)] = float(position(f + 2 + 3 * i));
    ops_.LocateSource(source, p);
}

void LegacySerialServer::amplify(Out&, const uint8_t* f, size_t n) {
    if (n < 4) return;
    // Gains come in tenths: -60 is -6.0. Source 0x7F is passed on as -1.
    ops_.Amplify(signedHead(uint8_t(byteAt(f, n, 1))), float(int14(f + 2) / 10.0));
}

void LegacySerialServer::selectSource(Out&, const uint8_t* f, size_t n) {
    ops_.SelectSource(byteAt(f, n, 1), byteAt(f, n, 2));
}

// 0xC1 head, 0xC3 source, 0xCE medium; a source's property 0x49 selects its live channel.
void LegacySerialServer::define(Out&, const uint8_t* f, size_t n) {
    auto at = [&](size_t i) { return byteAt(f, n, i); };
    const uint8_t op = f[0];
    PropertyValue v;
    v.count = at(3);
    // The scene gets the bytes after the count just as they came, while the sound gets the decoded
    // form built below.
    for (size_t i = 4; i < n; ++i) v.ints.push_back(f[i]);
    const int type = at(2) & 0x3F;
    int soundType = 0;
    const LegacyValue heard = defineValue(op, f, n, &soundType);
    const vkrender::PropertyArgs sound = soundArgs(heard);
    const int object = signedHead(uint8_t(at(1)));
    // 0x49 is type 9 with the two-byte count flag, and the count bytes hold the channel: 3 and 1
    // select 3 + 128 = 131.
    if (op == 0xC3 && at(2) == 0x49 && n >= 5)
        ops_.SelectSource(at(1), at(3) | (at(4) << 7));
    else if (op == 0xC1)
        ops_.DefineHead(object, type, v, sound);
    else if (op == 0xC3)
        ops_.DefineSource(at(1), type, v, sound);
    else
        ops_.DefineMedium(object, type, v, sound);
}

void LegacySerialServer::defineRouter(Out& out, const uint8_t* f, size_t n) {
    auto at = [&](size_t i) { return byteAt(f, n, i); };
    PropertyValue v;
    v.count = at(4);
    // Values are byte pairs; the condition leaves out the single closing byte of the frame.
    for (size_t i = 5; i + 1 < n; i += 2) v.ints.push_back(int14(f + i));
    const uint8_t router[2] = {uint8_t(at(1)), uint8_t(at(2))};
    header(out, 32, scene_.DefineRouter(int14(router), at(3), v));
}

void LegacySerialServer::query(Out& out, const uint8_t* f, size_t n) {
    const int head = byteAt(f, n, 1), type = byteAt(f, n, 2), count = byteAt(f, n, 3);
    // With a renderer these two types describe its sinks. Without one, the code below answers from
    // the scene: the listener's sources for 22 and its pose in tenths for 23.
    if (ops_.Renders() && (type == 22 || type == 23)) {
        queryHead(out, head, type, count);
        return;
    }
    Listener l;
    const bool open = scene_.GetListener(head, &l) && l.open;
    if (type == 22) {
        header(out, 33, open ? l.sources : 0);
    } else if (type == 23) {
        // A pose has six values, so a larger count must not read past them.
        const int items = std::min(count, 6);
        header(out, 33, 0);
        out.push_back(uint8_t(items));
        for (int i = 0; i < items; ++i) putTenths(out, open ? l.pose[size_t(i)] : 0);
        if (items > 1) out.push_back(kEot);
    } else {
        // system values: 0 open listeners, 1 engine version, 4 granted sources
        const double value = type == 1   ? options_.engineVersion
                             : type == 0 ? scene_.OpenListeners()
                                         : scene_.GrantedSources();
        const int items = std::min(count, 1);
        header(out, 43, 0);
        out.push_back(uint8_t(items));
        // System values use the scale of positions as well: at 100, four granted sources are sent
        // as 400.
        for (int i = 0; i < items; ++i) putInt21(out, int32_t(std::lround(value * positionScale_)));
    }
}

void LegacySerialServer::sourceLevels(Out& out, const uint8_t* f, size_t n) {
    levels(out, signedHead(uint8_t(byteAt(f, n, 1))));
}

void LegacySerialServer::setClock(Out&, const uint8_t* f, size_t n) {
    // The time is the last ten bytes of either frame: 0xA5 has 12 bytes and 0xA7 has 13, so it
    // starts at 2 or at 3.
    const size_t at = f[0] == 0xA5 ? 2 : 3;
    if (n >= at + 10) scene_.SetClock(real64(f + at));
}

void LegacySerialServer::getClock(Out& out, const uint8_t*, size_t) {
    // This answer is ten bare bytes without a header, so the fault has to be asked for here. Only
    // Silent has an effect, as there is no client or id to falsify.
    fault_ = options_.fault ? options_.fault() : Fault::None;
    const double t = scene_.GetClock();
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    putInt32x5(out, uint32_t(bits));
    putInt32x5(out, uint32_t(bits >> 32));
}

// Open (a name after a 0 byte) or close (a wave number).
void LegacySerialServer::wave(Out& out, const uint8_t* f, size_t n) {
    if (n > 1 && f[1] == 0) {
        const size_t len = size_t(byteAt(f, n, 3));
        // The test of n comes before the subtraction because n - 4 would wrap to a huge length in
        // a shorter frame.
        openWave(out, std::string(reinterpret_cast<const char*>(f) + 4,
                                  std::min(len, n > 4 ? n - 4 : 0)));
    } else if (n > 1) {
        size_t used = 0;
        const int number = waveNumber(f + 1, n - 1, &used);
        // Closing sends no answer, even for a number that is not open.
        if (ops_.Renders())
            ops_.CloseWave(number);
        else
            waves_.erase(number);
    }
}

void LegacySerialServer::answerOne(Out& out, const uint8_t*, size_t) {
    header(out, 38, 1);
}

void LegacySerialServer::midi(Out& out, const uint8_t* f, size_t n) {
    // Only frames with bit 0x40, the set_midi form, are answered; plain MIDI data is just logged.
    if (n > 1 && (f[1] & 0x40)) header(out, 15, 1);
}

} // namespace vkstandin

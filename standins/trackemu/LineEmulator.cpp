/*
 * Runs an emulated serial device on the thread that calls Run. The loop hands bytes from the
 * master to the subclass through OnBytes and calls OnTick whenever the subclass's Period falls
 * due; the subclass answers through send, which applies the faults, mirrors the bytes and paces
 * them. Because it is one thread, a paced send or a stall also delays reading. Subclasses call
 * countRecord after a record is sent; that may set hungUp_, which mutes send and ends the loop.
 */
#include "LineEmulator.h"

#include "SerialRate.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vktrackemu {

namespace {
struct SpeedRow {
    speed_t code;
    int baud;
};
constexpr SpeedRow kSpeeds[] = {{B1200, 1200},   {B2400, 2400},     {B4800, 4800},
                                {B9600, 9600},   {B19200, 19200},   {B38400, 38400},
                                {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
} // namespace

// The monotonic clock keeps pacing and journal times clear of changes to the wall clock.
double LineSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string JsonText(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\', out += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out;
}

bool ParseLineFault(const std::string& f, LineFaults& faults) {
    const size_t colon = f.find(':');
    const std::string name = f.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : f.substr(colon + 1);
    // Base 0 also takes hex and octal: "self-test:0x3FBF" gives 16319 and "drop:010" gives 8.
    const long n = std::strtol(value.c_str(), nullptr, 0);
    if (name == "silence") {
        faults.silent = true;
        return true;
    }
    // Only silence works without a number; for the rest a missing, zero, negative or non-numeric
    // value is refused.
    if (value.empty() || n <= 0) return false;
    if (name == "drop")
        faults.dropEvery = int(n);
    else if (name == "garble")
        faults.garbleEvery = int(n);
    else if (name == "stall")
        faults.stallMs = int(n);
    else if (name == "hangup")
        faults.hangupAfter = int(n);
    else if (name == "self-test")
        faults.selfTest = int(n & 0xFFFF);
    else if (name == "oversize")
        faults.oversize = n > 1000 ? 1000 : int(n);
    else if (name == "noise")
        faults.noise = n > 100000 ? 100000 : int(n);
    else
        return false;
    return true;
}

LineEmulator::LineEmulator(unsigned seed, const LineFaults& faults, bool pace, int expectedBaud,
                           std::FILE* journal)
    : seed_(seed), faults_(faults), pace_(pace), expectedBaud_(expectedBaud), journal_(journal),
      random_(seed * 2654435761u + 1) {}

// One xorshift step, so a seed repeats its sequence. A zero state would stay zero, hence the + 1
// in the constructor: seed 0 starts from 1.
uint32_t LineEmulator::nextRandom() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return random_;
}

// Asks for the numeric rate first and falls back to the termios code; 0 means unknown. It is read
// anew for each send because the client may change the rate at any time.
int LineEmulator::lineBaud() const {
    const int rate = vkplatform::detail::GetSerialRate(master_);
    if (rate > 0) return rate;
    termios t{};
    if (tcgetattr(master_, &t) != 0) return 0;
    for (const SpeedRow& r : kSpeeds)
        if (r.code == cfgetospeed(&t)) return r.baud;
    return 0;
}

// The record that reaches the limit has already gone out: with hangupAfter 3 the third record is
// sent and nothing follows it. A limit of 0 means no hang-up.
void LineEmulator::countRecord() {
    ++records_;
    if (faults_.hangupAfter && records_ >= unsigned(faults_.hangupAfter)) hungUp_ = true;
}

double LineEmulator::send(const std::string& bytes, bool record) {
    double lastWrite = LineSeconds();
    if (hungUp_ || faults_.silent) return lastWrite;
    const int baud = lineBaud();
    // A client at the wrong rate gets every byte garbled, replies included. An unknown rate is not
    // taken for a mismatch.
    const bool garbleLine = baud > 0 && baud != expectedBaud_;
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (record) ++bytesSent_;
        // The count runs on across records and includes dropped bytes: with dropEvery 5 and
        // 12-byte records, the first loses bytes 5 and 10, the second its bytes 3 and 8. Plain
        // replies neither count nor suffer.
        if (record && faults_.dropEvery && bytesSent_ % uint64_t(faults_.dropEvery) == 0) continue;
        if (garbleLine ||
            (record && faults_.garbleEvery && bytesSent_ % uint64_t(faults_.garbleEvery) == 0))
            c = char(c ^ 0x5A);
        out += c;
    }
    if (tee_ >= 0) {
        // the mirror gets what the line carries; a reader that lags loses bytes, not the line
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t w = ::write(tee_, out.data() + done, out.size() - done);
            if (w <= 0) break;
            done += size_t(w);
        }
    }
    // Ten bits per byte, for start, eight data and stop: about 1.04 ms at 9600 baud.
    const double perByte = 10.0 / (baud > 0 ? baud : expectedBaud_);
    size_t done = 0;
    const double start = LineSeconds();
    while (done < out.size()) {
        const size_t n = pace_ ? 1 : out.size() - done;
        const ssize_t w = ::write(master_, out.data() + done, n);
        if (w < 0) {
            // A full buffer or an interrupted write is tried again after a short pause; another
            // error gives up the rest of the bytes.
            if (errno == EAGAIN || errno == EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            return lastWrite;
        }
        done += size_t(w);
        lastWrite = LineSeconds();
        if (pace_) {
            // The due time is reckoned from the start of the send, not from the previous byte, so
            // oversleeping once does not add up over the record.
            const double due = start + perByte * double(done);
            const double now = LineSeconds();
            if (due > now) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
        }
    }
    return lastWrite;
}

// Flushed after each line, so a test following the file sees the line without waiting for a full
// buffer.
void LineEmulator::journalLine(const std::string& json) {
    if (!journal_) return;
    std::fprintf(journal_, "%s\n", json.c_str());
    std::fflush(journal_);
}

void LineEmulator::journalCommand(const std::string& cmd) {
    if (!journal_) return;
    std::fprintf(journal_, "{\"t\":%.6f,\"cmd\":\"%s\",\"baud\":%d}\n", LineSeconds(),
                 JsonText(cmd).c_str(), lineBaud());
    std::fflush(journal_);
}

void LineEmulator::journalPose(unsigned frame, int station, const double p[6], double t,
                               const char* extra) {
    if (!journal_) return;
    std::fprintf(
        journal_,
        "{\"t\":%.6f,\"frame\":%u,\"station\":%d,\"pose\":[%.7g,%.7g,%.7g,%.7g,%.7g,%.7g]%s%s}\n",
        t, frame, station, p[0], p[1], p[2], p[3], p[4], p[5], extra ? "," : "",
        extra ? extra : "");
    std::fflush(journal_);
}

bool LineEmulator::Run(int master, int tee, volatile int* stop) {
    master_ = master;
    tee_ = tee;
    double next = LineSeconds();
    double lastStall = LineSeconds();
    while (!*stop && !hungUp_) {
        const double now = LineSeconds();
        int waitMs = 50;
        const double period = Period();
        if (period > 0) {
            if (now >= next) {
                // lastStall starts at the time of Run, so the first stall comes no sooner than a
                // second in.
                if (faults_.stallMs && now - lastStall >= 1.0) {
                    lastStall = now;
                    std::this_thread::sleep_for(std::chrono::milliseconds(faults_.stallMs));
                }
                OnTick();
                next += period;
                // Adding the period holds the average rate, but ticks missed by more than a period
                // are skipped instead of sent in a burst: period 0.02, due at 1.00, now 1.05 gives
                // 1.02, which is past, so the next is 1.07.
                if (next < now) next = now + period;
                continue;
            }
            waitMs = int((next - now) * 1000);
        } else {
            // Keeping next at the present while idle makes the first tick due at once when
            // streaming starts, with no backlog from the idle time.
            next = now;
        }
        pollfd p[2] = {{master_, POLLIN, 0}, {tee_, POLLIN, 0}};
        const int n = ::poll(p, tee_ >= 0 ? 2 : 1, waitMs < 0 ? 0 : waitMs);
        if (n <= 0) continue;
        char buf[256];
        // Input on the mirror is read and thrown away; left there, it would make poll return at
        // once each time.
        if (tee_ >= 0 && (p[1].revents & POLLIN)) (void)::read(tee_, buf, sizeof buf);
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r <= 0) {
            if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // With no client, poll keeps reporting the hang-up, so the pause prevents a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // no client yet
            continue;
        }
        OnBytes(reinterpret_cast<const unsigned char*>(buf), size_t(r));
    }
    return true;
}

} // namespace vktrackemu

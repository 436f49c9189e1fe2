/*
 * Relays the orientation of one mapping on a remote service as a tracker with a single station.
 * SendString and ControlString set and report the target under targetLock_, while Read copies it
 * under the same lock and makes its remote calls with the lock released. The reconnect_ flag links
 * the two sides: a new target or a failed call sets it, Read then runs connect, and connect clears
 * it after a good bind and mapping lookup. Boot starts the timer that paces Read.
 */
#include "ZetRelayTracker.h"

#include "MessageLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

ZetRelayTracker::ZetRelayTracker() : timer_(vk::WaitableTimer::Create(false)) {
    name_ = ModelName(22);
    availableStations_ = 1;
    deviceRate_ = 120;
    modelWord_ = 11;
    deviceCode_ = 11;
    AllocateStations(1);
    client_.SetTimeouts(std::chrono::milliseconds(kCallTimeoutMs),
                        std::chrono::milliseconds(kCallTimeoutMs));
}

ZetRelayTracker::~ZetRelayTracker() {
    if (timer_) timer_->Cancel();
    client_.Unbind();
    FreeStations();
}

void ZetRelayTracker::log(const char* format, ...) {
    if (!log_) return;
    char text[MessageLog::kFormatSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_->Add(-1, text);
}

int ZetRelayTracker::OpenPort(const char*, int, int, int, int) {
    return rs232port::OpenPort("~SimulateOpenPort", 115200, 8, 0, 0);
}

int ZetRelayTracker::Open(int, int) {
    return OpenPort(nullptr, 0, 0, 0, 0);
}

int ZetRelayTracker::Port() {
    std::lock_guard<std::mutex> hold(targetLock_);
    // Packs the target into one number with each field raised by one, since 65793 is 0x010101: id
    // 1, bin 2, station 3 gives 0x020304.
    return mapping_.station + (mapping_.id << 16) + mapping_.bin * 256 + 65793;
}

int ZetRelayTracker::Boot(int) {
    // At 120 Hz the integer division gives 8 ms. The lower bound of 1 keeps rates above 1000 Hz
    // from giving a zero period.
    periodMs_ = deviceRate_ == 0 ? 10 : std::max(1, 1000 / deviceRate_);
    if (timer_) timer_->Set(0, periodMs_);
    booted_ = 1;
    return 1;
}

int ZetRelayTracker::DeviceStatus(char* buf, int len) {
    if (!buf || len == 0) return 0;
    buf[0] = 0;
    return 1;
}

unsigned ZetRelayTracker::SetStationMask(unsigned, int) {
    return 0;
}

unsigned ZetRelayTracker::SetComponents(unsigned mask) {
    components_ = mask;
    return mask;
}

bool ZetRelayTracker::connect() {
    std::string host;
    MappingId m;
    {
        // Copied so that the lock is not held through the network calls, which would block
        // SendString, ControlString and Port until they return.
        std::lock_guard<std::mutex> hold(targetLock_);
        host = host_;
        m = mapping_;
    }
    // Stamped before the calls, so the retry interval runs from the start of an attempt, whether
    // it succeeds or fails.
    lastAttempt_ = ElapsedSeconds();
    client_.Unbind();
    if (client_.Bind(host.c_str(), servicePort_) != 0) {
        // Both failures share report_: after one message, further attempts stay silent until a
        // connect succeeds and sets it again.
        if (report_) log("Sample: Unable to find an ZetService at %s", host.c_str());
        report_ = false;
        return false;
    }
    if (client_.GetMapping(m, &remoteId_, nullptr) != 0) {
        if (report_)
            log("Sample: ZetService at %s dosn't have mapping (%d, %d, %d)", host.c_str(), m.id,
                m.bin, m.station);
        report_ = false;
        client_.Unbind();
        return false;
    }
    report_ = true;
    std::lock_guard<std::mutex> hold(targetLock_);
    // A new target that came in meanwhile keeps its own reconnection pending.
    if (host == host_ && std::memcmp(&m, &mapping_, sizeof m) == 0) reconnect_ = false;
    return true;
}

int ZetRelayTracker::Read(double* time) {
    bool pending, retarget;
    MappingId m;
    {
        std::lock_guard<std::mutex> hold(targetLock_);
        pending = reconnect_;
        // Taking the flag clears it, so a new target skips the retry interval once; if that
        // attempt fails, the next ones are paced as usual.
        retarget = std::exchange(retarget_, false);
        m = mapping_;
    }
    if (pending) {
        // One attempt per kRetrySeconds (a new target at once); between them the reads keep
        // the timer's pace.
        const bool due = retarget || ElapsedSeconds() - lastAttempt_ >= kRetrySeconds;
        if (!due || !connect()) {
            if (timer_) timer_->Wait(2 * periodMs_);
            return 0;
        }
    }
    if (timer_) timer_->Wait(2 * periodMs_);
    int result = 0;
    if (components_ & 2) {
        float e[3] = {};
        const int rc = client_.GetMappingEuler(m, e);
        if (rc == 0) {
            euler* out = EulerOf(0);
            *out = euler{e[0], e[1], e[2]};
            result = 1;
        } else if (rc == ZetServiceClient::kCallFailed) {
            std::lock_guard<std::mutex> hold(targetLock_);
            reconnect_ = true; // the connection is gone: reconnect, paced and logged once
            return 0;
        }
    }
    // reads_ starts at 0, so the first read to get here makes this check, then every 240th, about
    // 2 s at 120 Hz. A failed check returns before reads_ advances, so it is repeated on the read
    // that follows the reconnection.
    if (reads_ % kRecheckReads == 0) {
        if (client_.GetMapping(m, &remoteId_, nullptr) != 0) {
            std::lock_guard<std::mutex> hold(targetLock_);
            reconnect_ = true;
            return 0;
        }
        int units = 0;
        if (client_.GetAttributeInt(remoteId_, 5, &units) == 0) units_ = unsigned(units);
    }
    if (time) *time = ElapsedSeconds();
    ++reads_;
    return result;
}

bool ZetRelayTracker::SendString(const char* text) {
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon || colon == text) {
        log("Error parsing control string for hostname: %s", text ? text : "");
        return false;
    }
    int id = 0, bin = 0, station = 0;
    // Parsed before the lock is taken, so a malformed string leaves the old target in place. %d
    // skips blanks, so "lab:1, 2, 3", the form ControlString writes, is accepted as well as
    // "lab:1,2,3".
    if (std::sscanf(colon + 1, "%d,%d,%d", &id, &bin, &station) != 3) {
        log("Error parsing control string for MID: %s", text);
        return false;
    }
    std::lock_guard<std::mutex> hold(targetLock_);
    host_.assign(text, colon);
    mapping_ = MappingId{id, bin, station};
    reconnect_ = true;
    retarget_ = true;
    return true;
}

bool ZetRelayTracker::ControlString(char* buf, int len) {
    if (!buf || len < 1) return false;
    std::lock_guard<std::mutex> hold(targetLock_);
    std::snprintf(buf, size_t(len), "%s:%d, %d, %d", host_.c_str(), mapping_.id, mapping_.bin,
                  mapping_.station);
    return true;
}

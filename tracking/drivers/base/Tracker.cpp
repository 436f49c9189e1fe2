/*
 * Holds what the tracker drivers share: the time base, the station arrays, the command bytes for
 * polling and streaming, and plain defaults for settings a driver does not support. A driver fills
 * in the protected members, calls AllocateStations and sets booted_; Poll and Stream do nothing
 * before that last step. Samples are handed out as pointers into the arrays, while the offset
 * setters and OffsetCopy work under offsetsLock_.
 */
#include "Tracker.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

Tracker::Tracker() {
    // Takes the start count, so that elapsed time runs from construction.
    SetClock(clock_);
}

Tracker::~Tracker() {
    statusWord_ = 0;
    FreeStations();
    Tracker::Close();
}

// Null selects the system clock. The frequency is kept at 1 or more because ElapsedSeconds divides
// by it.
void Tracker::SetClock(const vk::MonotonicClock* clock) {
    clock_ = clock ? clock : &vk::SystemMonotonicClock();
    frequency_ = clock_->Frequency();
    if (frequency_ <= 0) frequency_ = 1;
    if (!clock_->Read(startCount_)) startCount_ = 0;
}

double Tracker::ElapsedSeconds() {
    int64_t now = startCount_;
    clock_->Read(now);
    return double(now - startCount_) / double(frequency_);
}

// Bytes beyond count stay in rx, and so does a partial reply after a timeout; the caller decides
// what to do with them.
bool Tracker::ReceiveAtLeast(std::string& rx, size_t count, int waitMs) {
    const double end = ElapsedSeconds() + (waitMs + LineMs(int(count))) / 1000.0;
    while (rx.size() < count && !HungUp()) {
        // The added 1 keeps the last fraction of a millisecond from becoming a wait of 0.
        const int left = int((end - ElapsedSeconds()) * 1000) + 1;
        if (left <= 0) break;
        ReadWaiting(left, rx);
    }
    return rx.size() >= count;
}

// Resets every sample, offset and quaternion to its default value, so offsets must be set again
// afterwards. A count outside 1 to 256 changes nothing.
bool Tracker::AllocateStations(unsigned n) {
    if (n < 1 || n > 256) return false;
    samples_.assign(n, vctr6{});
    offsets_.assign(n, vctr6{});
    quaternions_.assign(n, quaternion{});
    maxStations_ = int(n);
    return true;
}

void Tracker::FreeStations() {
    samples_.clear();
    offsets_.clear();
    quaternions_.clear();
    maxStations_ = 0;
}

// A null array leaves that half of the calibration as it is; entries past kChannels are ignored.
void Tracker::SetChannelCalibration(const float* offsets, const float* scales, int n) {
    for (int i = 0; i < n && i < kChannels; ++i) {
        if (offsets) channels_[i].offset = offsets[i];
        if (scales) channels_[i].scale = scales[i];
    }
}

void Tracker::writeCommand(char c) {
    if (c) Write(&c, 1);
}

void Tracker::setFailureText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(failureText_, sizeof failureText_, format, args);
    va_end(args);
}

void Tracker::Poll() {
    if (!booted_) return;
    // The stream is stopped before the flush, so that its leftover frames are not taken for the
    // answer to the poll.
    if (streamCommand_ && streamCommand_ == currentMode_) writeCommand(stopCommand_);
    Flush();
    writeCommand(prePollCommand_);
    // Records the poll, which lets a driver tell a pending request from a running stream.
    currentMode_ = pollCommand_;
    writeCommand(pollCommand_);
}

void Tracker::Stream() {
    if (!booted_) return;
    currentMode_ = streamCommand_;
    writeCommand(streamCommand_); // a driver without a stream command writes nothing
}

int Tracker::SendCommand(const char*, int, int) {
    return 0;
}

unsigned Tracker::SetStationMask(unsigned mask, int count) {
    // The mask changes only for a nonzero mask with a count of 0; any other call just returns the
    // current one.
    if (mask != 0 && count == 0) stationMask_ = mask;
    return stationMask_;
}

unsigned Tracker::SetUnits(unsigned units) {
    return units_ = units;
}

int Tracker::SetTerminator(int on) {
    return terminator_ = on;
}

int Tracker::SetProtocol(int protocol) {
    return protocol_ = protocol;
}

int Tracker::SetFilter(int, float, float, float, float) {
    return 0;
}

int Tracker::SetAlignment(int, const vctr3*, const vctr3*) {
    return 0;
}

int Tracker::SetAlignmentFrame(int, const vctr6*) {
    return 0;
}

int Tracker::ResetAlignment(int) {
    return 0;
}

int Tracker::SetSync(int) {
    return 0;
}

unsigned Tracker::SetComponents(unsigned mask) {
    // Keeps bit 15 and the low three bits: 0xFFFF becomes 0x8007, and 0x0018 becomes 0.
    return components_ = mask & 0x8007;
}

int Tracker::SetHemisphere(int, const vctr3*) {
    return 0;
}

vctr6 Tracker::OffsetCopy(unsigned station) {
    std::lock_guard<std::mutex> hold(offsetsLock_);
    return station < offsets_.size() ? offsets_[station] : vctr6{};
}

// A negative station sets the component for all stations. The index steps through six consecutive
// floats from x, so the field order of vctr6 matters here.
bool Tracker::SetOffsetComponent(int station, int index, double value) {
    if (index < 0 || index > 5) return false;
    if (station >= maxStations_) return false;
    std::lock_guard<std::mutex> hold(offsetsLock_);
    auto set = [&](vctr6& o) { (&o.x)[index] = float(value); };
    if (station >= 0)
        set(offsets_[size_t(station)]);
    else
        for (auto& o : offsets_) set(o);
    return true;
}

// Replaces the position part only; SetOffset replaces the whole vector. In both, a negative
// station means all stations.
bool Tracker::SetOffsetPosition(int station, const vctr3* p) {
    if (!p || station >= maxStations_) return false;
    std::lock_guard<std::mutex> hold(offsetsLock_);
    if (station >= 0)
        offsets_[size_t(station)].SetPosition(*p);
    else
        for (auto& o : offsets_) o.SetPosition(*p);
    return true;
}

bool Tracker::SetOffset(int station, const vctr6* v) {
    if (!v || station >= maxStations_) return false;
    std::lock_guard<std::mutex> hold(offsetsLock_);
    if (station >= 0)
        offsets_[size_t(station)] = *v;
    else
        for (auto& o : offsets_) o = *v;
    return true;
}

bool Tracker::SendString(const char* text) {
    if (text) Write(text, int(std::strlen(text)));
    return true;
}

// The model word is returned even without a buffer, so a caller can ask for the number alone.
int Tracker::Description(char* buf, int len) {
    if (buf && len > 0) std::snprintf(buf, size_t(len), "%s", name_);
    return modelWord_;
}

int Tracker::ProtocolString(char* buf, int len) {
    if (buf && len > 0) std::snprintf(buf, size_t(len), "%d", protocol_);
    return protocol_;
}

int Tracker::StationCount() {
    int n = 0;
    // Stops at 32, the width of the mask. A mask of 0x25 with 5 stations counts 2, because bit 5
    // lies past the last station.
    for (int s = 0; s < maxStations_ && s < 32; ++s)
        if (stationMask_ & (1u << s)) ++n;
    return n;
}

int Tracker::Rate() {
    const int n = StationCount();
    // The active stations share the device rate: 120 with 2 stations gives 60 each, rounded down.
    // An empty mask gives 0 instead of a division by zero.
    return n ? deviceRate_ / n : 0;
}

bool Tracker::ControlString(char* buf, int len) {
    if (buf && len > 0) buf[0] = 0;
    return false;
}

const char* Tracker::StatusLine(int) {
    return nullptr;
}

// The pointer leads straight into the array and must not be kept across AllocateStations or
// FreeStations. The same goes for the sample and quaternion pointers below.
vctr6* Tracker::OffsetOf(unsigned station) {
    return station < offsets_.size() ? &offsets_[station] : nullptr;
}

vctr6* Tracker::VectorOf(unsigned station) {
    return station < samples_.size() ? &samples_[station] : nullptr;
}

vctr3* Tracker::PositionOf(unsigned station) {
    // x, y, z lead the sample: the position part is its first 12 bytes
    return station < samples_.size() ? reinterpret_cast<vctr3*>(&samples_[station].x) : nullptr;
}

euler* Tracker::EulerOf(unsigned station) {
    // Relies on yaw, pitch and roll lying in a row within the sample, in the order euler has them.
    return station < samples_.size() ? reinterpret_cast<euler*>(&samples_[station].yaw) : nullptr;
}

quaternion* Tracker::QuaternionOf(unsigned station) {
    return station < quaternions_.size() ? &quaternions_[station] : nullptr;
}

bool Tracker::TakeConsoleKey(int) {
    return false;
}

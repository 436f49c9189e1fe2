// Stand-in of the motion-sensor library: devices simulated from VK_FREESPACE_SIM
// ("devices=N,rate=HZ" and the faults "unrelated" (no orientation messages at all), "stall"
// (reads time out), "vanish=K" (reads fail after K messages)). Orientation messages turn the
// yaw at 0.5 rad/s at the device rate; after every second one comes a message of another type.
#include "FreespaceApi.h"
#include "SimSettings.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// State of one simulated device; its id is its index in Sim::devices.
struct Device {
    bool open = false;
    bool motion = false;
    bool extraDue = false; // an unrelated report follows every second orientation
    // Orientation slots used since the open. It sets the due time and the yaw of the next message
    // and is compared with the vanish limit.
    long sent = 0;
    Clock::time_point start;
};

// State shared by all entry points. The settings are read once, in the constructor, and the vector
// keeps its size from then on, so pointers from find() stay valid.
struct Sim {
    std::mutex lock;
    bool initialised = false;
    int rate = 125;
    bool unrelated = false, stall = false;
    // Negative means no limit; 0 makes the first read fail.
    long vanish = -1;
    std::vector<Device> devices;

    Sim() {
        vkvendor::SimSettings s("VK_FREESPACE_SIM");
        // Without the variable there are no devices; set without a "devices" key it gives one. The
        // count is held between 0 and 16.
        devices.resize(
            size_t(s.Present() ? std::max(0L, std::min(s.Number("devices", 1), 16L)) : 0));
        // At least 1, because freespace_read divides by the rate.
        rate = int(std::max(1L, std::min(s.Number("rate", 125), 1000L)));
        unrelated = s.Number("unrelated", 0) != 0;
        stall = s.Number("stall", 0) != 0;
        vanish = s.Number("vanish", -1);
    }
    Device* find(FreespaceDeviceId id) {
        return id >= 0 && size_t(id) < devices.size() ? &devices[size_t(id)] : nullptr;
    }
};

// Built on the first call, so VK_FREESPACE_SIM has to be set before any entry point that uses it
// runs.
Sim& sim() {
    static Sim s;
    return s;
}

// Low byte first. The cast to unsigned keeps the sign out of the shift: -2 is 0xFFFE and becomes
// FE FF.
void put16(uint8_t* p, int16_t v) {
    p[0] = uint8_t(uint16_t(v) & 0xFF);
    p[1] = uint8_t(uint16_t(v) >> 8);
}

int16_t get16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

} // namespace

extern "C" {

int freespace_init(void) {
    std::lock_guard<std::mutex> hold(sim().lock);
    sim().initialised = true;
    return FREESPACE_SUCCESS;
}

const char* freespace_version(void) {
    return "0.7.0-vk";
}

// Fills at most listSize ids and reports how many were written, not how many devices exist.
int freespace_getDeviceList(FreespaceDeviceId* list, int listSize, int* listSizeOut) {
    std::lock_guard<std::mutex> hold(sim().lock);
    if (!sim().initialised || !list || !listSizeOut) return FREESPACE_ERROR_IO;
    int n = 0;
    for (size_t i = 0; i < sim().devices.size() && n < listSize; ++i) list[n++] = int(i);
    *listSizeOut = n;
    return FREESPACE_SUCCESS;
}

int freespace_openDevice(FreespaceDeviceId id) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Device* d = sim().find(id);
    if (!d) return FREESPACE_ERROR_NOT_FOUND;
    d->open = true;
    // The count and the start time are reset together, since message n is due n periods after the
    // start.
    d->sent = 0;
    d->start = Clock::now();
    return FREESPACE_SUCCESS;
}

// An unknown id is ignored. A read that is sleeping meanwhile finds the device closed when it
// wakes and returns FREESPACE_ERROR_NOT_FOUND.
void freespace_closeDevice(FreespaceDeviceId id) {
    std::lock_guard<std::mutex> hold(sim().lock);
    if (Device* d = sim().find(id)) d->open = d->motion = false;
}

// Only a motion-control message changes anything; other types are accepted and dropped.
int freespace_send(FreespaceDeviceId id, const uint8_t* message, int length) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Device* d = sim().find(id);
    if (!d || !d->open) return FREESPACE_ERROR_NOT_FOUND;
    if (!message || length < 1) return FREESPACE_ERROR_MALFORMED_MESSAGE;
    if (message[0] == kFreespaceMotionControlType) {
        if (length < kFreespaceMotionControlLength) return FREESPACE_ERROR_MALFORMED_MESSAGE;
        // Byte 0 is the type, so byte 2 is enableUserPosition and byte 5 is disableFreespace.
        d->motion = message[2] != 0 && message[5] == 0; // user-frame reports on
    }
    return FREESPACE_SUCCESS;
}

// Works in two locked steps with the sleep between them, so that other calls can go on while this
// one waits. The first step picks the message and its due time, the second checks the device again
// and counts the message.
int freespace_read(FreespaceDeviceId id, uint8_t* message, int maxLength, unsigned timeoutMs,
                   int* actualLength) {
    Clock::time_point due;
    long n = 0;
    {
        std::lock_guard<std::mutex> hold(sim().lock);
        Device* d = sim().find(id);
        if (!d || !d->open) return FREESPACE_ERROR_NOT_FOUND;
        if (!message || !actualLength || maxLength < kFreespaceOrientationLength)
            return FREESPACE_ERROR_BUFFER_TOO_SMALL;
        // Tested before the pending extra report: with vanish=2 the third read fails even though
        // that report is due. Extra reports are not counted in sent.
        if (sim().vanish >= 0 && d->sent >= sim().vanish) return FREESPACE_ERROR_IO;
        // Delivered at once and without advancing sent, so the orientation schedule does not
        // shift.
        if (d->extraDue) {
            d->extraDue = false;
            std::memset(message, 0, size_t(kFreespaceOrientationLength));
            message[0] = 17; // a button or battery report
            *actualLength = kFreespaceOrientationLength;
            return FREESPACE_SUCCESS;
        }
        n = d->sent;
        // Counted from the open and not from the last read, so delays do not add up: at 125 Hz
        // message 3 is due 24000 microseconds after the start. A reader that fell behind gets the
        // overdue messages without waiting.
        due = d->start + std::chrono::microseconds(n * 1000000 / sim().rate);
    }
    const auto limit = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A timeout leaves sent as it was, so the next read waits for the same message.
    if (sim().stall || due > limit) {
        std::this_thread::sleep_until(limit);
        return FREESPACE_ERROR_TIMEOUT;
    }
    std::this_thread::sleep_until(due);
    bool motion = false;
    {
        std::lock_guard<std::mutex> hold(sim().lock);
        // Looked up again because the device may have been closed during the sleep.
        Device* d = sim().find(id);
        if (!d || !d->open) return FREESPACE_ERROR_NOT_FOUND;
        d->sent = n + 1;
        motion = d->motion;
        // n counts from 0, so the extra report follows messages 1, 3, 5 and so on.
        d->extraDue = motion && !sim().unrelated && n % 2 == 1;
    }
    std::memset(message, 0, size_t(kFreespaceOrientationLength));
    // With motion reports off, reads still succeed at the device rate but carry no orientation.
    if (sim().unrelated || !motion) {
        message[0] = 17; // a button or battery report
        *actualLength = kFreespaceOrientationLength;
        return FREESPACE_SUCCESS;
    }
    // A quaternion takes half the angle, hence 0.25 for 0.5 rad/s. At 125 Hz message 125 has yaw
    // 0.5 and half 0.25, which gives w = 15875 and z = 4053.
    const double half = 0.25 * double(n) / sim().rate; // yaw 0.5 rad/s about z
    message[0] = kFreespaceOrientationType;
    put16(message + 1, int16_t(std::lround(16384 * std::cos(half))));
    put16(message + 3, 0);
    put16(message + 5, 0);
    put16(message + 7, int16_t(std::lround(16384 * std::sin(half))));
    *actualLength = kFreespaceOrientationLength;
    return FREESPACE_SUCCESS;
}

// The output is zeroed first, so a type not handled here succeeds with only messageType set. The
// version argument is ignored.
int freespace_decode_message(const uint8_t* message, int length, freespace_message* out, uint8_t) {
    if (!message || !out || length < 1) return FREESPACE_ERROR_MALFORMED_MESSAGE;
    std::memset(out, 0, sizeof *out);
    out->messageType = message[0];
    if (message[0] == kFreespaceOrientationType) {
        if (length < kFreespaceOrientationLength) return FREESPACE_ERROR_MALFORMED_MESSAGE;
        out->orientation = {get16(message + 1), get16(message + 3), get16(message + 5),
                            get16(message + 7)};
    } else if (message[0] == kFreespaceMotionControlType) {
        if (length < kFreespaceMotionControlLength) return FREESPACE_ERROR_MALFORMED_MESSAGE;
        std::memcpy(&out->motionControl, message + 1, 5);
    }
    return FREESPACE_SUCCESS;
}

int freespace_encodeDataMotionControl(const freespace_DataMotionControl* s, uint8_t* message,
                                      int maxLength) {
    if (!s || !message) return FREESPACE_ERROR_MALFORMED_MESSAGE;
    if (maxLength < kFreespaceMotionControlLength) return FREESPACE_ERROR_BUFFER_TOO_SMALL;
    message[0] = kFreespaceMotionControlType;
    // The struct is five single bytes in wire order, so it is copied as it is;
    // freespace_decode_message does the reverse.
    std::memcpy(message + 1, s, 5);
    return kFreespaceMotionControlLength;
}

int freespace_getDeviceInfo(FreespaceDeviceId id, FreespaceDeviceInfo* info) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Device* d = sim().find(id);
    if (!d || !info) return FREESPACE_ERROR_NOT_FOUND;
    info->name = "Simulated Freespace";
    info->vendor = 0x1d5a;
    info->product = uint16_t(0xc000 + id);
    return FREESPACE_SUCCESS;
}
}

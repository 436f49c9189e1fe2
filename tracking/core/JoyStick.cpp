/*
 * Keeps the state of one joystick, read from a device node or a FIFO. Open calls Capabilities for
 * the channel counts and Read for the first state, and sets open_ only when both succeed. drain
 * applies waiting events to digitalBits_ and analog_, and notes the highest channels seen; a FIFO
 * has no other source for its counts, so there drain must run before Capabilities.
 */
#include "DAQControl.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/joystick.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string JoyStick::DevicePath(int n) {
    const char* dir = std::getenv("VK_JOYSTICK_DIR");
    std::string path = dir && *dir ? dir : "/dev/input";
    return path + "/js" + std::to_string(n);
}

int JoyStick::CountDevices() {
    int count = 0;
    // Gaps count: with js2 alone the result is 3, so an id below the count may still have no node,
    // which Open finds out with stat.
    for (int n = 0; n < 16; ++n) {
        struct stat st {};
        if (::stat(DevicePath(n).c_str(), &st) == 0) count = n + 1;
    }
    return count;
}

JoyStick::JoyStick(int id) {
    SetId(id);
}

JoyStick::~JoyStick() {
    JoyStick::Close();
}

bool JoyStick::SetId(int id) {
    if (id < 0) return false;
    devices_ = CountDevices();
    if (id < devices_) id_ = id;
    return true;
}

int JoyStick::Close() {
    fd_.reset();
    return DAQControl::Close();
}

int JoyStick::Open() {
    // SetId refreshes devices_ but returns true even for an id beyond it, hence the comparison
    // after the call.
    if (id_ < 0 || !SetId(id_) || id_ >= devices_) return 0;
    const std::string path = DevicePath(id_);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    isFifo_ = S_ISFIFO(st.st_mode);
    // Non-blocking, because drain reads until nothing is left and would otherwise hang there.
    fd_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_) return 0;
    buttonsSeen_ = axesSeen_ = 0;
    digitalBits_ = 0;
    if (isFifo_) {
        // The init records come when the writer sees the open: wait for them, then for a gap.
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0 || !(p.revents & POLLIN)) {
            fd_.reset();
            return 0;
        }
        // Waits up to a second for the first record, then takes 50 ms of silence as the end of the
        // burst.
        do {
            if (!drain()) break;
        } while (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN));
    }
    if (!Capabilities(nullptr, 0) || !Read()) {
        fd_.reset();
        return 0;
    }
    open_ = 1;
    return 1;
}

int JoyStick::Capabilities(char* text, int len) {
    if (!fd_) return 0;
    int buttons = buttonsSeen_, axes = axesSeen_;
    char name[128] = "Joystick";
    if (!isFifo_) {
        unsigned char b = 0, a = 0;
        if (::ioctl(fd_.get(), JSIOCGBUTTONS, &b) < 0 || ::ioctl(fd_.get(), JSIOCGAXES, &a) < 0)
            return 0;
        buttons = b, axes = a;
        ::ioctl(fd_.get(), JSIOCGNAME(sizeof name), name);
    } else {
        std::snprintf(name, sizeof name, "js%d FIFO", id_);
    }
    // Capped at 32, the bits in digitalBits_ and the slots in analog_.
    maxButtons_ = buttons > kMaxChannels ? kMaxChannels : buttons;
    digitalChannels_ = maxButtons_;
    analogChannels_ = axes > kMaxChannels ? kMaxChannels : axes;
    for (int i = 0; i < 6; ++i) axisMax_[i] = i < axes ? 32767 : 0;
    if (text && len > 0)
        std::snprintf(text, size_t(len),
                      "\n\tProduct: %.*s\n\tOEM: %.*s\n\tModel: %d\tID: %d\n\tDigiChnls: %d"
                      "\tAnalChnls: %d",
                      30, name, 30, "Linux joystick", 0, id_, digitalChannels_, analogChannels_);
    return 1;
}

bool JoyStick::drain() {
    js_event ev[16];
    for (;;) {
        const ssize_t n = ::read(fd_.get(), ev, sizeof ev);
        // An empty queue is the normal way out and counts as success.
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0) return false; // the writer of a FIFO is gone
        for (size_t i = 0; i < size_t(n) / sizeof(js_event); ++i) {
            // Masking the init flag lets records of the initial state set values just as later
            // changes do.
            const int type = ev[i].type & ~JS_EVENT_INIT;
            const int number = ev[i].number;
            if (type == JS_EVENT_BUTTON && number < kMaxChannels) {
                // Button 3 pressed sets bit 3 (0x8) and raises the count to 4.
                if (number >= buttonsSeen_) buttonsSeen_ = number + 1;
                if (ev[i].value)
                    digitalBits_ |= 1u << number;
                else
                    digitalBits_ &= ~(1u << number);
            } else if (type == JS_EVENT_AXIS && number < kMaxChannels) {
                if (number >= axesSeen_) axesSeen_ = number + 1;
                analog_[number] = ev[i].value;
            }
        }
    }
}

int JoyStick::Read() {
    if (!fd_ || id_ < 0) return 0;
    // Also 1 when nothing new came; the last values stand.
    return drain() ? 1 : 0;
}

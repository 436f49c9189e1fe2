/*
 * Holds a delay inhibitor from the login manager so that the USB channels can close before the
 * system sleeps. PrepareForSleep signals arrive through Process on the event loop and lead to
 * sleep or wake. The inhibitor is released once the server reports its devices down, and a new one
 * is taken after waking.
 */
#include "SleepWatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>

namespace vkusbh {

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

} // namespace

SleepWatch::SleepWatch(EventLoop& loop, InterfaceServer& server) : loop_(loop), server_(server) {}

SleepWatch::~SleepWatch() {
    // The loop has to let go of the descriptor before the bus closes it.
    if (bus_) loop_.Unwatch(sd_bus_get_fd(bus_));
    sd_bus_slot_unref(match_);
    sd_bus_flush_close_unref(bus_);
}

bool SleepWatch::Start(std::string* why) {
    int r = sd_bus_open_system(&bus_);
    if (r >= 0) {
        // Only the login manager's own name may announce a sleep.
        r = sd_bus_match_signal(bus_, &match_, kLogin, kLoginPath, kManager, "PrepareForSleep",
                                &SleepWatch::onPrepareForSleep, this);
    }
    if (r < 0) {
        if (why) *why = std::strerror(-r);
        sd_bus_flush_close_unref(bus_);
        // A null bus_ makes Process return early and the destructor skip Unwatch.
        bus_ = nullptr;
        return false;
    }
    takeInhibitor();
    loop_.Watch(sd_bus_get_fd(bus_), POLLIN, [this](short) { Process(); });
    watchEvents();
    return true;
}

void SleepWatch::Process() {
    if (!bus_) return;
    for (int i = 0; i < 64; ++i) // what has arrived, without starving the loop
        if (sd_bus_process(bus_, nullptr) <= 0) break;
    watchEvents();
}

void SleepWatch::watchEvents() {
    // The wanted events change as messages are queued, for example to POLLOUT while output waits,
    // so they are refreshed after processing. An error or an empty mask falls back to POLLIN.
    const int events = sd_bus_get_events(bus_);
    loop_.SetEvents(sd_bus_get_fd(bus_), short(events > 0 ? events : POLLIN));
}

int SleepWatch::onPrepareForSleep(sd_bus_message* m, void* self, sd_bus_error*) {
    // sd-bus stores a "b" value as an int; a C++ bool would be too small for it.
    int sleeping = 0;
    if (sd_bus_message_read(m, "b", &sleeping) < 0) return 0;
    auto* watch = static_cast<SleepWatch*>(self);
    if (sleeping)
        watch->sleep();
    else
        watch->wake();
    return 0;
}

void SleepWatch::sleep() {
    std::fprintf(stderr, "VkUSBh: the system is going to sleep; closing the channels\n");
    // The callback may run at once or later. Dropping the inhibitor before it runs would let the
    // system sleep with channels still open.
    server_.SystemSleep([this] {
        inhibitor_.reset(); // lets the sleep go on
        std::fprintf(stderr, "VkUSBh: ready for sleep\n");
    });
}

void SleepWatch::wake() {
    server_.SystemWake();
    // The last sleep used up the inhibitor, so the next one needs a new one.
    takeInhibitor();
    std::fprintf(stderr, "VkUSBh: awake\n");
}

void SleepWatch::takeInhibitor() {
    if (inhibitor_) return;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus_, kLogin, kLoginPath, kManager, "Inhibit", &error, &reply,
                               "ssss", "sleep", "VkUSBh",
                               "The USB channels are closed before the system sleeps", "delay");
    int fd = -1;
    if (r >= 0) r = sd_bus_message_read(reply, "h", &fd);
    // The reply owns its descriptor and closes it when freed, so a duplicate is kept. The minimum
    // of 3 stays clear of the standard streams.
    if (r >= 0 && fd >= 0) inhibitor_ = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    // Said once only; without an inhibitor the sleep signals are still handled.
    if (!inhibitor_ && !saidNoInhibitor_) {
        saidNoInhibitor_ = true;
        std::fprintf(stderr, "VkUSBh: no sleep inhibitor (%s); channels may close late\n",
                     error.message ? error.message : std::strerror(r < 0 ? -r : EBADF));
    }
    // Released only after the descriptor is duplicated and the error text printed.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
}

} // namespace vkusbh

// Follows the login manager's sleep announcements on the system bus: before the system sleeps
// every device closes its channels and powers down (held back by a delay inhibitor until it is
// done); after wake they power up again.
#pragma once

#include "EventLoop.h"
#include "InterfaceServer.h"

#include <string>
#include <systemd/sd-bus.h>

namespace vkusbh {

class SleepWatch {
public:
    SleepWatch(EventLoop& loop, InterfaceServer& server);
    ~SleepWatch();
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    // Connects to the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set) and subscribes; false with
    // the reason in why when there is no bus to follow.
    bool Start(std::string* why);
    // Handles what the bus sent; the loop calls it when the bus is readable and on every tick.
    void Process();
    bool Inhibiting() const { return bool(inhibitor_); }

private:
    static int onPrepareForSleep(sd_bus_message* m, void* self, sd_bus_error* error);
    void sleep();
    void wake();
    void takeInhibitor();
    void watchEvents();

    EventLoop& loop_;
    InterfaceServer& server_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    UniqueFd inhibitor_;
    bool saidNoInhibitor_ = false;
};

} // namespace vkusbh

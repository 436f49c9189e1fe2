// The libusb-1.0 backend: finds the server devices on the USB buses, offers each through the
// interface server and runs their bulk transfers on libusb's event thread.
#pragma once

#include "InterfaceServer.h"

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>

struct libusb_context;

namespace vkusbh {

class LibusbBus {
public:
    struct Match {
        uint16_t vendor;
        uint16_t product;
    };
    LibusbBus(InterfaceServer& server, std::optional<Match> match);
    ~LibusbBus();
    // Starts libusb and its event thread; false when libusb cannot start.
    bool Start();
    // Looks for devices that came or went: on every hot-plug event, else once a second.
    void Scan();
    // True when libusb reports arrivals and departures as they happen.
    bool HotPlug() const { return hotplug_ != 0; }

private:
    class Device;
    void remove(std::string name); // a copy: the name may be the key it erases

    InterfaceServer& server_;
    std::optional<Match> match_;
    libusb_context* context_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread events_;
    int hotplug_ = 0; // libusb's callback handle, 0 without hot-plug
    std::map<std::string, std::shared_ptr<DevicePort>> devices_;
    // Removed devices, freed on the loop's thread once nothing else holds them and their
    // transfers have ended (a transfer callback may briefly hold one).
    std::vector<std::shared_ptr<DevicePort>> retired_;
};

} // namespace vkusbh

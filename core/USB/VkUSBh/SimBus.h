// The simulated-device backend: a bus socket that simulated devices connect to. Each connection
// is one attached device; its packets are the bulk transfers; closing it unplugs the device.
#pragma once

#include "InterfaceServer.h"

#include <set>
#include <string>

namespace vkusbh {

class SimBus {
public:
    SimBus(InterfaceServer& server, std::string path);
    ~SimBus();
    bool Listen();

private:
    class Device;
    void accept();

    InterfaceServer& server_;
    std::string path_;
    UniqueFd listener_;
    int next_ = 0;
    std::set<Device*> devices_; // plugged in
};

} // namespace vkusbh

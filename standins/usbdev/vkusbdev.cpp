// vkusbdev: a simulated USB server device for VkUSBh's simulated bus.
//   vkusbdev --bus SOCKET [--host ADDR] [--port-base N] [--refuse C,C...] [--late MS]
//            [--split N] [--unknown] [--vanish MS] [--leave MS] [--endpoints A:T,A:T...] [--product
//            TEXT]
#include "UsbDevSim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Returns 2 so that main can hand the result straight on as the exit status; device.Run() uses 0
// and 3.
int Usage() {
    std::fprintf(stderr,
                 "usage: vkusbdev --bus SOCKET [--host ADDR] [--port-base N] [--refuse C,...]\n"
                 "                [--late MS] [--split N] [--unknown] [--vanish MS] [--leave MS]\n"
                 "                [--endpoints ADDR:TYPE,...] [--product TEXT]\n");
    return 2;
}

// Empty items are dropped, so "100,,101," gives two items and an empty string gives none.
std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    usbdev::Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        // The one option without a value, so it is handled before the check that a value follows;
        // any other option as the last argument ends in the usage text.
        if (a == "--unknown") {
            o.unknown = true;
            continue;
        }
        if (!more) return Usage();
        std::string v = argv[++i];
        if (a == "--bus")
            o.bus = v;
        else if (a == "--host")
            o.host = v;
        else if (a == "--port-base")
            o.portBase = std::atoi(v.c_str());
        else if (a == "--late")
            o.lateMs = std::atoi(v.c_str());
        else if (a == "--split")
            o.split = size_t(std::max(1, std::atoi(v.c_str())));
        else if (a == "--vanish")
            o.vanishMs = std::atoi(v.c_str());
        else if (a == "--leave")
            o.vanishMs = std::atoi(v.c_str()), o.leave = true;
        else if (a == "--product")
            o.product = v;
        else if (a == "--refuse") {
            // Repeated --refuse options add to the same set, and a channel named twice counts
            // once.
            for (const std::string& c : SplitList(v)) o.refuse.insert(std::atoi(c.c_str()));
        } else if (a == "--endpoints") {
            // The given list replaces the two default endpoints instead of adding to them. Both
            // vectors are cleared and filled together, so index i always means the same endpoint
            // in each.
            o.endpoints.clear();
            o.endpointTypes.clear();
            for (const std::string& e : SplitList(v)) {
                // The address is hexadecimal with or without 0x and the type is decimal. The type
                // may be left out: "81:3,02" gives 0x81 with type 3 and 0x02 with type 2.
                unsigned addr = 0, type = 2;
                if (std::sscanf(e.c_str(), "%x:%u", &addr, &type) < 1) return Usage();
                o.endpoints.push_back(uint8_t(addr));
                o.endpointTypes.push_back(uint8_t(type));
            }
        } else {
            return Usage();
        }
    }
    if (o.bus.empty()) return Usage();
    // With the signal ignored, writing to a socket whose peer has closed returns an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    usbdev::UsbDevSim device(o);
    return device.Run();
}

// VkUSBh: the USB channel driver as a user-space process.
//   VkUSBh [--dir DIR] [--group NAME] (--sim SOCKET | --usb [--match VID:PID])
#include "InterfaceServer.h"
#include "LibusbBus.h"
#include "SimBus.h"
#include "SleepWatch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace vkusbh;

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: VkUSBh [--dir DIR] [--group NAME] (--sim SOCKET | --usb [--match VID:PID])\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("VKUSBH_DIR");
    std::string dir = env && *env ? env : "/run/vkusbh";
    std::string sim;
    // Members of the USB devices' group may open handles; without it, the process's own group.
    std::string group = ::getgrnam("plugdev") ? "plugdev" : "";
    bool usb = false;
    std::optional<LibusbBus::Match> match;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that lacks its value as the last argument matches no branch and ends in the
        // usage text.
        bool more = i + 1 < argc;
        if (a == "--dir" && more) {
            dir = argv[++i];
        } else if (a == "--group" && more) {
            group = argv[++i];
        } else if (a == "--sim" && more) {
            sim = argv[++i];
        } else if (a == "--usb") {
            usb = true;
        } else if (a == "--match" && more) {
            unsigned v, p;
            // Both ids are read as hexadecimal, with or without a 0x prefix.
            if (std::sscanf(argv[++i], "%x:%x", &v, &p) != 2) return Usage();
            match = LibusbBus::Match{uint16_t(v), uint16_t(p)};
        } else {
            return Usage();
        }
    }
    // Exactly one of the two sources must be chosen. With neither, both sides are true; with both,
    // both are false; either way usage is shown. An empty socket name counts as none.
    if (sim.empty() == !usb) return Usage();
    gid_t gid = gid_t(-1);
    if (!group.empty()) {
        const struct group* g = ::getgrnam(group.c_str());
        // A group named on the command line must exist; the default was looked up before being
        // chosen.
        if (!g) {
            std::fprintf(stderr, "VkUSBh: no group %s\n", group.c_str());
            return 2;
        }
        gid = g->gr_gid;
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // Blocked before the server and buses are built, because new threads inherit the mask; an
    // unblocked thread could take the signal and end the process instead of letting signalfd
    // report it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a peer that has closed then fails with EPIPE instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    UniqueFd signals(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));

    // Declaration order matters: the server and sleep watcher use the loop, and the buses below
    // use the server. Destruction runs in reverse, so each goes before what it refers to.
    EventLoop loop;
    InterfaceServer server(loop, dir, gid);
    if (!server.Prepare()) {
        std::fprintf(stderr, "VkUSBh: cannot make %s\n", server.interfaceFolder().c_str());
        return 1;
    }
    loop.Watch(signals.get(), POLLIN, [&](short) { loop.Stop(); });
    SleepWatch sleepWatch(loop, server);
    std::string why;
    // Missing sleep notices are only reported; the driver serves devices without them.
    if (sleepWatch.Start(&why))
        std::fprintf(stderr, "VkUSBh: following system sleep\n");
    else
        std::fprintf(stderr, "VkUSBh: not following system sleep (no system bus: %s)\n",
                     why.c_str());

    std::unique_ptr<SimBus> simBus;
    std::unique_ptr<LibusbBus> usbBus;
    int ticks = 0;
    if (!sim.empty()) {
        simBus = std::make_unique<SimBus>(server, sim);
        if (!simBus->Listen()) {
            std::fprintf(stderr, "VkUSBh: cannot listen on %s\n", sim.c_str());
            return 1;
        }
        loop.OnTick([&] {
            server.Tick();
            sleepWatch.Process();
        });
    } else {
        usbBus = std::make_unique<LibusbBus>(server, match);
        if (!usbBus->Start()) return 1;
        // ticks advances only without hot-plug, since the test before it short-circuits; every
        // tenth tick of 100 ms gives the one-second scan.
        loop.OnTick([&] {
            server.Tick();
            sleepWatch.Process();
            // With hot-plug events a scan runs on each; without, once a second.
            if (!usbBus->HotPlug() && ++ticks % 10 == 0) usbBus->Scan();
        });
    }
    std::fprintf(stderr, "VkUSBh: serving %s\n", server.interfaceFolder().c_str());
    loop.Run();
    // Called while the bus objects still exist; they are destroyed only when main returns.
    server.Shutdown();
    return 0;
}

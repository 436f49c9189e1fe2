// vklegacyserial: the legacy serial face of the stand-in server on its own, over a scene of its
// own. `vklegacyserial --serial DEVICE [--log FILE] [--client N] [--silent]`; DEVICE is a serial
// device or pty:LINK. Prints "ready PATH" once clients can open PATH; stops on SIGINT/SIGTERM.
#include "LegacySerialServer.h"
#include "SerialFaceDevice.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
vkstandin::LegacySerialServer* g_server = nullptr;

void onSignal(int) {
    if (g_server) g_server->Stop();
}

int usage() {
    std::fprintf(stderr, "usage: vklegacyserial --serial DEVICE|pty:LINK [--log FILE] "
                         "[--client N] [--silent]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::string device, logPath;
    vkstandin::LegacySerialServer::Options options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--serial") && i + 1 < argc)
            device = argv[++i];
        else if (!std::strcmp(argv[i], "--log") && i + 1 < argc)
            logPath = argv[++i];
        else if (!std::strcmp(argv[i], "--client") && i + 1 < argc)
            options.clientNumber = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--silent"))
            options.silent = true;
        else
            return usage();
    }
    if (device.empty()) return usage();
    std::FILE* log = stderr;
    if (!logPath.empty() && !(log = std::fopen(logPath.c_str(), "a"))) {
        std::perror(logPath.c_str());
        return 1;
    }
    std::string error;
    auto dev = vkstandin::SerialFaceDevice::Open(device, &error);
    if (!dev) {
        std::fprintf(stderr, "vklegacyserial: %s\n", error.c_str());
        return 1;
    }
    vkstandin::SceneState scene;
    vkstandin::LegacySerialServer server(scene, dev->Fd(), log, options);
    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("ready %s\n", dev->ClientPath().c_str());
    std::fflush(stdout);
    bool ok = server.Run();
    g_server = nullptr;
    if (log != stderr) std::fclose(log);
    return ok ? 0 : 1;
}

// ZetManager: the tracking-service manager stand-in.
//   ZetManager [--port 5437] [--bind ADDR] (--server 'ARGS'... | WORKSPACE) [--journal FILE]
//              [--fault refuse|slow:MS|close-mid|false:PROC]
// A workspace file holds one server's arguments per line; blank lines and lines starting with
// '#' are skipped.
#include "Workspace.h"
#include "ZetManager.h"
#include "ZetService.h"
#include "rpc/Server.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
// Set by the signal handler and polled by main's wait loop. The handler does nothing but this
// store, because little else may be done inside a signal handler.
std::atomic<bool> gStop{false};

void onStop(int) {
    gStop.store(true);
}

// Exit code 2 means the command line was wrong. Failures in carrying out a well-formed one
// (workspace, journal, server, port) end with 1.
int usage() {
    std::fprintf(stderr, "usage: ZetManager [--port 5437] [--bind ADDR] "
                         "(--server 'ARGS'... | WORKSPACE) [--journal FILE] "
                         "[--fault refuse|slow:MS|close-mid|false:PROC]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int port = zetservice::kDefaultPort;
    std::string address = "127.0.0.1";
    std::string journal;
    std::vector<std::string> servers;
    zetmanager::Fault fault;
    std::string workspace;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Only the first bare argument becomes the workspace. A second one falls through to the
        // option code and ends in usage(), either for want of a value or as an unknown option.
        if (a.rfind("--", 0) != 0 && workspace.empty()) {
            workspace = a;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--port") {
            char* end = nullptr;
            const long p = std::strtol(v.c_str(), &end, 10);
            // `*end` refuses trailing text such as "80x". An empty value parses as 0 and is caught
            // by the range check.
            if (*end || p < 1 || p > 65535) return usage();
            port = int(p);
        } else if (a == "--bind") {
            address = v;
        } else if (a == "--server") {
            servers.push_back(v);
        } else if (a == "--journal") {
            journal = v;
        } else if (a == "--fault") {
            if (!zetmanager::ParseFault(v, fault)) return usage();
        } else {
            return usage();
        }
    }
    if (!workspace.empty()) {
        // Checked after the loop, so the order of the workspace and --server on the command line
        // does not matter.
        if (!servers.empty()) return usage();
        std::string error;
        if (!zetmanager::ReadWorkspaceFile(workspace, servers, error)) {
            std::fprintf(stderr, "ZetManager: %s\n", error.c_str());
            return 1;
        }
    }
    if (servers.empty()) return usage();

    // Declared before the RPC server, whose handler holds a reference to it: on each return path
    // the server is destroyed first.
    zetmanager::ZetManager manager;
    manager.SetFault(fault);
    if (!journal.empty() && !manager.OpenJournal(journal)) {
        std::fprintf(stderr, "ZetManager: cannot write the journal %s\n", journal.c_str());
        return 1;
    }
    // All cores exist before the server listens, since the manager's list must not change once
    // calls arrive. The first refused server ends the program.
    for (const std::string& s : servers) {
        std::string error;
        if (!manager.AddServer(zetmanager::SplitArgs(s), error)) {
            std::fprintf(stderr, "ZetManager: server '%s': %s\n", s.c_str(), error.c_str());
            return 1;
        }
    }

    rpc::ServerOptions options;
    options.address = address;
    options.maxConnections = 32;
    options.maxCallStub = 64u << 10;
    options.sendTimeout = std::chrono::milliseconds(5000);
    rpc::Server server(options);
    // Refusing: the interface is not offered, so every bind is rejected.
    if (fault.mode != zetmanager::Fault::Mode::Refuse)
        server.Register(
            zetservice::Interface(), zetservice::OpCount,
            [&manager](uint16_t opnum, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                return manager.Dispatch(opnum, in, out);
            });
    if (!server.Listen(uint16_t(port)) || !server.Start()) {
        std::fprintf(stderr, "ZetManager: cannot listen on %s:%d\n", address.c_str(), port);
        return 1;
    }
    // Installed before the "listening" line is printed, so whoever waits for that line can send
    // SIGTERM at once and get an orderly stop with exit code 0.
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::printf("ZetManager: %zu server(s), listening on %s:%u\n", manager.CoreCount(),
                address.c_str(), server.Port());
    // Output to a pipe is block-buffered, so without the flush a waiting parent would not see the
    // line while the manager runs.
    std::fflush(stdout);
    while (!gStop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The server stops first, so that no calls come in for cores that are being stopped.
    server.Stop();
    manager.StopAll();
    return 0;
}

// vkrenderd: the stand-in rendering server. Serves the message protocol on TCP port 5470 + n
// (and, with --rpc n, the procedure interface on 5440 + n)
// until SIGINT or SIGTERM.
#include "RpcFace.h"
#include "ServerOptions.h"
#include "ServerState.h"
#include "TcpFace.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv) {
    using namespace vkserver;
    ServerOptions options;
    std::string error;
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::fputs(OptionsUsage().c_str(), stdout);
        return 0;
    }
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "vkrenderd: %s\n%s", error.c_str(), OptionsUsage().c_str());
        return 2;
    }

    // Every thread inherits the mask; the main thread takes the signals with sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    ServerState state(options);
    if (!options.journal.empty() && !state.Log().Open(options.journal)) {
        std::fprintf(stderr, "vkrenderd: cannot write journal %s\n", options.journal.c_str());
        return 1;
    }
    TcpFace tcp(state, options.bind, TcpFace::kBasePort + options.tcp);
    if (!tcp.Start(error)) {
        std::fprintf(stderr, "vkrenderd: %s\n", error.c_str());
        return 1;
    }
    RpcFace rpcFace(state, options.bind, RpcFace::kBasePort + options.rpc);
    if (options.rpc >= 0 && !rpcFace.Start(error)) {
        std::fprintf(stderr, "vkrenderd: %s\n", error.c_str());
        return 1;
    }
    if (options.rpc >= 0)
        std::printf("vkrenderd: procedure interface on %s:%d\n", options.bind.c_str(),
                    rpcFace.Port());
    std::printf("vkrenderd: %s listening on %s:%d, up to %d sources per listener, fault %s\n",
                options.name.c_str(), options.bind.c_str(), tcp.Port(),
                vkstandin::SceneState::kMaxSources, FaultName(options.fault));
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stop, &sig);
    rpcFace.Stop();
    tcp.Stop();
    return 0;
}

// vkrenderd: the stand-in rendering server. Serves the message protocol on TCP port 5470 + n,
// and when asked the procedure interface on 5440 + n and the legacy serial protocol on a serial
// device, until SIGINT or SIGTERM.
#include "LegacySerialFace.h"
#include "RpcFace.h"
#include "ServerOptions.h"
#include "ServerState.h"
#include "TcpFace.h"
#include "WireProtocol.h"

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
    // said on stderr already when the JACK output opened
    if (state.Jack() && !state.Jack()->RealtimeNote().empty())
        state.Log().Write("{\"op\":\"realtime\",\"refused\":\"" + state.Jack()->RealtimeNote() +
                          "\"}");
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

    // The legacy serial face: one journal line per frame received, the faults of --fault, the
    // scene operations every face shares.
    vkstandin::LegacySerialServer::Options serialOptions;
    serialOptions.engineVersion = ServerState::kEngineVersion;
    serialOptions.operations = &state.Ops();
    serialOptions.fault = [&state] {
        using F = vkstandin::LegacySerialServer::Fault;
        switch (state.TakeFault(false)) {
        case FaultMode::Silent:
        case FaultMode::CloseMidAnswer:
            return F::Silent;
        case FaultMode::WrongId:
            return F::WrongId;
        case FaultMode::Status:
            return F::WrongClient;
        default:
            return F::None;
        }
    };
    vkstandin::LegacySerialFace serial(
        state.Scene(), options.serial,
        [&state](const char* op, const std::string& hex) {
            if (!state.Log().Enabled()) return;
            // "XX XX ...": cut as the message face cuts its values, with the whole length
            const size_t bytes = (hex.size() + 1) / 3, kept = WireRequest::kJournalTextBytes;
            std::string line = std::string("{\"face\":\"serial\",\"op\":\"") + op +
                               "\",\"bytes\":\"" + hex.substr(0, kept * 3 - 1) + "\"";
            if (bytes > kept) line += ",\"bytes_length\":" + std::to_string(bytes);
            state.Log().Write(line + "}");
        },
        serialOptions);
    if (!options.serial.empty()) {
        if (!serial.Start(error)) {
            std::fprintf(stderr, "vkrenderd: %s\n", error.c_str());
            return 1;
        }
        std::printf("vkrenderd: serial on %s\n", serial.ClientPath().c_str());
        std::fflush(stdout);
    }

    int sig = 0;
    sigwait(&stop, &sig);
    rpcFace.Stop();
    serial.Stop();
    tcp.Stop();
    return 0;
}

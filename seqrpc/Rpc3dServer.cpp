/*
 * Offers a three-procedure RPC interface over TCP and forwards calls with finite values to the one
 * instance registered in the process. StartServer claims the registration before it listens, and
 * publishes the server and port only once they run. Dispatch decodes the stub, calls the instance
 * under the shared lock and writes a 32-bit result. StopServer clears the registration under the
 * exclusive lock and ends the server afterwards.
 */
#include "Rpc3dServer.h"

#include "rpc/Ndr.h"
#include "rpc/Server.h"
#include "rpc/Status.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

// The registered instance and its server. Calls hold the lock shared while they run, so
// unregistering waits for them.
struct Registration {
    std::shared_mutex lock;
    Rpc3dServer* instance = nullptr;
    std::unique_ptr<rpc::Server> server;
    uint16_t port = 0;
};

Registration& Registered() {
    static Registration r;
    return r;
}

} // namespace

const rpc::SyntaxId& Rpc3dServer::Interface() {
    static const rpc::SyntaxId s = rpc::MakeSyntax("69eeefad-cec4-47a5-a2fa-94605eb17d1e", 1, 0);
    return s;
}

Rpc3dServer::~Rpc3dServer() {
    // Too late for a derived class, whose part is already gone here: it has to stop the server in
    // its own destructor, and this call then does nothing.
    StopServer();
}

int Rpc3dServer::StartServer(uint16_t port) {
    Registration& r = Registered();
    std::unique_ptr<rpc::Server> server;
    {
        std::unique_lock hold(r.lock);
        if (r.instance) return -4;
        // Claimed before the lock is let go, so a StartServer running at the same time gets -4
        // while this one listens.
        r.instance = this;
    }
    rpc::ServerOptions options;
    options.maxConnections = kMaxCalls;
    server = std::make_unique<rpc::Server>(options);
    server->Register(Interface(), 3,
                     [](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                         return Dispatch(op, in.data(), in.size(), out);
                     });
    if (!server->Listen(port)) {
        std::printf("status = %i\n", errno);
        return -1;
    }
    if (!server->Start()) return -3;
    std::unique_lock hold(r.lock);
    // hold is declared after server, so this return frees the lock before the unused server is
    // destroyed.
    if (r.instance != this) { // stopped meanwhile
        return -3;
    }
    r.port = server->Port();
    r.server = std::move(server);
    return 0;
}

void Rpc3dServer::StopServer() {
    Registration& r = Registered();
    std::unique_ptr<rpc::Server> server;
    {
        std::unique_lock hold(r.lock); // waits for the calls in flight
        if (r.instance != this) return;
        r.instance = nullptr;
        r.port = 0;
        server = std::move(r.server);
    }
    // Ended without the lock: a late call may be waiting in Dispatch to take it shared, and a
    // server that waits for its calls would then never finish.
    server.reset();
}

uint16_t Rpc3dServer::ListeningPort() {
    Registration& r = Registered();
    std::shared_lock hold(r.lock);
    return r.port;
}

uint32_t Rpc3dServer::Dispatch(uint16_t opnum, const uint8_t* in, size_t size,
                               std::vector<uint8_t>& out) {
    rpc::NdrReader reader(std::span<const uint8_t>(in, size));
    int32_t listener = 0;
    float pose[6] = {};
    double seconds = 0;
    if (opnum == 0) {
        listener = reader.i32();
        reader.fixedArray(pose, 6);
    } else if (opnum == 1 || opnum == 2) {
        seconds = reader.f64();
    } else {
        return rpc::nca::kOpRangeError;
    }
    if (!reader.ok()) return rpc::nca::kBadStubData;
    // Values the opnum does not carry are still 0 and pass. A NaN or infinity is no fault: the
    // call succeeds with result 0.
    bool finite = std::isfinite(seconds);
    for (float v : pose) finite = finite && std::isfinite(v);
    int32_t result = 0;
    if (finite) {
        Registration& r = Registered();
        std::shared_lock hold(r.lock);
        if (r.instance) {
            // The lock is held shared during the call, so a procedure must not start or stop the
            // server from this thread.
            bool ok = opnum == 0   ? r.instance->SetListenerOrientation(listener, pose)
                      : opnum == 1 ? r.instance->PlayFromTime(seconds)
                                   : r.instance->PauseAtTime(seconds);
            result = ok ? 1 : 0;
        }
    }
    rpc::NdrWriter writer(out);
    writer.i32(result);
    return 0;
}

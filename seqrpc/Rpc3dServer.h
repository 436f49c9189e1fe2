// The launcher's remote procedure interface: another program turns the listener's head and
// plays or pauses the sequence at a time. One target per process; the server's procedures
// forward to the registered one.
#pragma once

#include "rpc/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Rpc3dServer {
public:
    static constexpr uint16_t kPort = 5435;
    static constexpr int kMaxCalls = 8;
    static const rpc::SyntaxId& Interface();

    virtual ~Rpc3dServer();
    virtual bool SetListenerOrientation(int listener, const float pose[6]) = 0;
    virtual bool PlayFromTime(double seconds) = 0;
    virtual bool PauseAtTime(double seconds) = 0;

    // 0 listening; -1 the endpoint cannot be had; -3 listening cannot start; -4 another
    // instance is registered (nothing changes). This instance stays registered on -1 and -3.
    // port 0 picks a free one (tests).
    int StartServer(uint16_t port = kPort);
    // Unregisters this instance and waits for the calls in flight; the server stops. Owners
    // call it before their own state goes.
    void StopServer();
    // The port being listened on, 0 when none.
    static uint16_t ListeningPort();

    // One call of the interface as the server carries it out (0, or the fault status).
    static uint32_t Dispatch(uint16_t opnum, const uint8_t* in, size_t size,
                             std::vector<uint8_t>& out);
};

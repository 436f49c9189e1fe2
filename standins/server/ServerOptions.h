// Command-line options of vkrenderd, read through one table so that each face adds its rows.
#pragma once

#include <string>
#include <vector>

namespace vkserver {

enum class FaultMode { None, WrongId, Status, Silent, CloseMidAnswer, Refuse };

struct ServerOptions {
    int tcp = 1;                       // listens on 5470 + tcp
    int rpc = -1;                      // when 0 or more, also serves RPC on 5440 + rpc
    std::string bind = "127.0.0.1";    // listening address
    std::string journal;               // JSON lines of every request; empty: none
    std::string name = "vkrenderd";    // answered by fetch_message(1000)
    std::string store;                 // file store folder; empty: the user's cache
    FaultMode fault = FaultMode::None; // misbehaviour for tests
    int faultCount = -1;               // how many answers (or connections) misbehave; -1 all
    int faultAfter = 0;                // answers (or connections) served soundly before that
    std::string serial;                // legacy serial face: a device or pty:LINK; empty: none
    std::string out;                   // folder of each listener's mix; empty: none
    bool jack = false;                 // also to a running JACK server, which paces rendering
    std::string jackServer;            // its name; empty: the default server
    // Bounds on what peers may make the server hold.
    int maxConnections = 64;              // slots per face (message, procedure); see TcpFace
    int idleTimeout = 300;                // seconds without a byte before a connection is closed
    int bindTimeout = 10;                 // seconds an RPC connection may stay without a bind
    long long maxRequestBytes = 16 << 20; // counted field memory of one request
    long long maxHeldBytes = 64 << 20;    // counted field memory of every request being read
    long long maxParamBytes = 1 << 20;    // one stored parameter value
    long long maxParamTotal = 16 << 20;   // every stored parameter value together
};

// Reads argv into `out`; false with a message on a usage error.
bool ParseOptions(int argc, char** argv, ServerOptions& out, std::string& error);
std::string OptionsUsage();
// The fault mode's option text and back.
const char* FaultName(FaultMode mode);
bool FaultFromName(const std::string& name, FaultMode& out);

} // namespace vkserver

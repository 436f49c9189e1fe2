// The client's reading of what a server sends back, without sockets: the bind answer, and the
// fragments (or fault) that answer one call.
#pragma once

#include "rpc/Pdu.h"
#include "rpc/Status.h"

#include <span>
#include <vector>

namespace rpc {

// Checks the answer to our bind (call `callId`, one presentation context). 0 and the fragment
// length the server takes in `xmit`, or the status to report.
Status CheckBindAnswer(const Header& h, std::span<const uint8_t> frag, uint32_t callId,
                       uint16_t* xmit);

// Collects the response stub of call `callId` into `out` (at most `limit` bytes).
class ResponseAssembler {
public:
    ResponseAssembler(uint32_t callId, size_t limit, std::vector<uint8_t>& out);

    enum class Step { More, Done, Failed };
    // Takes the next fragment. Failed: status() says why, and dropConnection() whether the
    // association can no longer be trusted.
    Step Take(const Header& h, std::span<const uint8_t> frag);

    Status status() const { return status_; }
    bool dropConnection() const { return drop_; }

private:
    Step fail(Status s, bool drop);

    uint32_t callId_;
    size_t limit_;
    std::vector<uint8_t>& out_;
    bool first_ = true;
    Status status_ = status::kOk;
    bool drop_ = false;
};

} // namespace rpc

// The server side of one association, without sockets: bytes in, PDUs out. It binds presentation
// contexts, reassembles request fragments, calls the interface and fragments the answer.
#pragma once

#include "rpc/PageBuffer.h"
#include "rpc/Pdu.h"
#include "rpc/Status.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace rpc {

// Carries out one call: returns 0 with the response stub in `out`, or the fault status to send.
using Dispatch =
    std::function<uint32_t(uint16_t opnum, std::span<const uint8_t> in, std::vector<uint8_t>& out)>;

struct InterfaceEntry {
    SyntaxId syntax;
    uint16_t opnumCount = 0;
    Dispatch dispatch;
};

// Interfaces a server offers. Filled before serving, read-only afterwards.
class InterfaceRegistry {
public:
    void Add(const SyntaxId& syntax, uint16_t opnumCount, Dispatch dispatch);
    // The entry for a client's abstract syntax: same UUID and major version, the client's minor
    // version not above the server's.
    const InterfaceEntry* Find(const SyntaxId& abstract) const;
    bool Knows(const Uuid& uuid) const;

private:
    std::vector<InterfaceEntry> entries_;
};

class ByteBudget;

struct ConnectionSettings {
    size_t maxCallStub = 4u << 20; // largest reassembled request stub
    // What a stub in reassembly holds beyond kUnchargedStub is taken from this budget, shared by
    // every connection of a server; null: no such bound.
    ByteBudget* shared = nullptr;
    // When the shared budget cannot give `need` bytes: may make others give theirs back (and
    // wait for it); true when the bytes were taken. Null: the call is refused at once.
    std::function<bool(size_t need)> reclaim;
    // Told what this connection holds of the shared budget whenever that changes.
    std::function<void(size_t held)> held;
    size_t maxContexts = 64;      // presentation contexts per association
    std::string secondaryAddress; // sent in the bind acknowledgement (the port text)
    uint32_t assocGroup = 1;      // given to clients that ask for a new association group
};

class ServerConnection {
public:
    // Stub bytes each connection may hold outside the shared budget: small calls always fit.
    static constexpr size_t kUnchargedStub = 64u << 10;

    ServerConnection(const InterfaceRegistry& registry, ConnectionSettings settings);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Takes received bytes and appends what must be sent to `out`. False when the connection must
    // be closed once `out` is sent.
    bool Receive(std::span<const uint8_t> in, std::vector<uint8_t>& out);

    bool bound() const { return bound_; }
    // Binds and calls carried out so far (answered or not).
    uint64_t answered() const { return answered_; }

private:
    bool fragment(const Header& h, std::span<const uint8_t> frag, std::vector<uint8_t>& out);
    bool bind(const Header& h, std::span<const uint8_t> frag, std::vector<uint8_t>& out);
    bool request(const Header& h, std::span<const uint8_t> frag, std::vector<uint8_t>& out);
    void complete(uint8_t flags, std::vector<uint8_t>& out);
    bool protocolFault(uint32_t callId, std::vector<uint8_t>& out);
    // Room for `need` stub bytes, charged to the shared budget; false when it has none.
    bool reserveStub(size_t need);
    void dropStub();

    const InterfaceRegistry& registry_;
    ConnectionSettings settings_;
    std::vector<uint8_t> pending_; // start of a fragment not yet complete
    bool bound_ = false;
    uint32_t assocGroup_ = 0;
    uint16_t xmit_ = kMinFragment;
    std::map<uint16_t, const InterfaceEntry*> contexts_;

    // the call being reassembled
    bool inCall_ = false;
    uint32_t callId_ = 0;
    uint16_t contextId_ = 0;
    uint16_t opnum_ = 0;
    PageBuffer stub_;
    size_t charged_ = 0; // of stub_'s capacity, taken from the shared budget
    uint64_t answered_ = 0;
};

} // namespace rpc

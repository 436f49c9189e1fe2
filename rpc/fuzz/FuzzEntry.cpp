#include "FuzzEntry.h"

#include "../tests/ProbeInterface.h"
#include "rpc/ClientProtocol.h"
#include "rpc/ServerConnection.h"

#include <span>

namespace {

void serverSide(std::span<const uint8_t> in) {
    static const rpc::InterfaceRegistry registry = [] {
        rpc::InterfaceRegistry r;
        r.Add(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
        return r;
    }();
    rpc::ConnectionSettings settings;
    settings.maxCallStub = 256u << 10;
    settings.secondaryAddress = "5441";
    rpc::ServerConnection conn(registry, settings);
    // fed in two pieces, so that fragments also arrive split
    size_t cut = in.empty() ? 0 : in[0] % (in.size() + 1);
    std::vector<uint8_t> out;
    if (conn.Receive(in.first(cut), out)) conn.Receive(in.subspan(cut), out);
}

void clientSide(std::span<const uint8_t> in) {
    size_t pos = 0;
    auto next = [&](rpc::Header* h, std::span<const uint8_t>* frag) {
        std::span<const uint8_t> rest = in.subspan(pos);
        if (rpc::PeekHeader(rest, h) != rpc::HeaderState::Ready || rest.size() < h->fragLength)
            return false;
        *frag = rest.first(h->fragLength);
        pos += h->fragLength;
        return true;
    };
    rpc::Header h;
    std::span<const uint8_t> frag;
    if (!next(&h, &frag)) return;
    uint16_t xmit = 0;
    if (rpc::CheckBindAnswer(h, frag, 1, &xmit) != rpc::status::kOk) return;
    std::vector<uint8_t> out;
    rpc::ResponseAssembler answer(2, 256u << 10, out);
    while (next(&h, &frag))
        if (answer.Take(h, frag) != rpc::ResponseAssembler::Step::More) return;
}

} // namespace

int RpcFuzzOne(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::span<const uint8_t> in(data + 1, size - 1);
    if (data[0] % 2 == 0)
        serverSide(in);
    else
        clientSide(in);
    return 0;
}

/*
 * Carries out blocking remote calls over one TCP association, opened on demand and kept between
 * calls. Call connects and binds if it has no live socket, sends the request fragments, then feeds
 * answer fragments to a ResponseAssembler until it reports Done or Failed. The mutex is held for
 * the whole call, so calls on one binding run one after another and can share the socket, the
 * fragment buffer, the call-id counter and the fragment size agreed at bind time.
 */
#include "rpc/ClientBinding.h"

#include "rpc/ClientProtocol.h"

#include <algorithm>

namespace rpc {

ClientBinding::ClientBinding(std::string host, uint16_t port, const SyntaxId& interface,
                             ClientOptions options)
    : host_(std::move(host)), port_(port), interface_(interface), options_(options) {}

ClientBinding::~ClientBinding() = default;

// Waits for a running Call to finish, since that holds the mutex throughout; the next Call
// connects again.
void ClientBinding::Disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    fd_.reset();
}

// Reads the header alone to learn the length, then the rest, and leaves the whole fragment in
// frag_ until the next read.
Status ClientBinding::readFragment(Header* h, Clock::time_point deadline) {
    frag_.resize(kHeaderSize);
    IoResult r = RecvExact(fd_.get(), frag_, deadline);
    if (r != IoResult::Ok) return status::kCallFailed;
    if (PeekHeader(frag_, h) != HeaderState::Ready) return status::kProtocolError;
    frag_.resize(h->fragLength);
    // PeekHeader reports Ready only for a length of at least kHeaderSize, so this subspan stays in
    // range.
    r = RecvExact(fd_.get(), std::span<uint8_t>(frag_).subspan(kHeaderSize), deadline);
    return r == IoResult::Ok ? status::kOk : status::kCallFailed;
}

// Runs with mutex_ held by Call. On any failure fd_ is left empty, so the next Call starts afresh.
Status ClientBinding::connect(Clock::time_point deadline) {
    fd_ = ConnectTcp(host_, port_, std::min(deadline, Clock::now() + options_.connectTimeout));
    if (!fd_) return status::kServerUnavailable;

    BindPdu bind;
    bind.maxXmit = kMaxFragment;
    bind.maxRecv = kMaxFragment;
    bind.contexts.push_back({0, interface_, {Ndr20()}});
    std::vector<uint8_t> pdu;
    uint32_t callId = nextCallId_++;
    EncodeBind(PType::Bind, callId, bind, pdu);
    if (SendAll(fd_.get(), pdu, deadline) != IoResult::Ok) {
        fd_.reset();
        return status::kServerUnavailable;
    }
    Header h;
    Status s = readFragment(&h, deadline);
    if (s == status::kCallFailed) s = status::kServerUnavailable; // never bound
    if (s == status::kOk) s = CheckBindAnswer(h, frag_, callId, &xmit_);
    if (s != status::kOk) fd_.reset();
    return s;
}

Status ClientBinding::Call(uint16_t opnum, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out.clear();
    Clock::time_point deadline = Clock::now() + options_.callTimeout;
    if (fd_ && PeerClosed(fd_.get())) fd_.reset(); // the server dropped the idle association
    if (!fd_) {
        Status s = connect(deadline);
        if (s != status::kOk) return s;
    }

    uint32_t callId = nextCallId_++;
    std::vector<uint8_t> pdu;
    EncodeRequest(callId, 0, opnum, in, xmit_, pdu);
    // Part of a fragment may have gone out, so the stream can't carry another request.
    if (SendAll(fd_.get(), pdu, deadline) != IoResult::Ok) {
        fd_.reset();
        return status::kCallFailed;
    }

    ResponseAssembler answer(callId, options_.maxResponseStub, out);
    for (;;) {
        Header h;
        Status s = readFragment(&h, deadline);
        if (s != status::kOk) {
            fd_.reset();
            out.clear();
            return s;
        }
        switch (answer.Take(h, frag_)) {
        case ResponseAssembler::Step::More:
            break;
        case ResponseAssembler::Step::Done:
            return status::kOk;
        case ResponseAssembler::Step::Failed:
            // A fault that arrives as the first answer leaves the stream in step, and the socket
            // is kept for the next call.
            if (answer.dropConnection()) fd_.reset();
            return answer.status();
        }
    }
}

} // namespace rpc

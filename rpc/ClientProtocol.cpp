/*
 * Judges what a server sends back to a client. CheckBindAnswer turns the answer to a bind into a
 * status and the fragment size for requests; a ResponseAssembler then joins the fragments of one
 * call's answer in the caller's vector. Take must see the fragments in order, and after Failed the
 * vector is empty.
 */
#include "rpc/ClientProtocol.h"

#include <algorithm>

namespace rpc {

Status CheckBindAnswer(const Header& h, std::span<const uint8_t> frag, uint32_t callId,
                       uint16_t* xmit) {
    if (h.callId != callId) return status::kProtocolError;
    if (h.type == PType::BindNak) return status::kCallFailedDne;
    if (h.type != PType::BindAck) return status::kProtocolError;
    BindAckPdu ack;
    // The client offers one context, so exactly one result must come back.
    if (!ParseBindAck(h, frag, &ack) || ack.results.size() != 1 || ack.maxRecv < kMinFragment)
        return status::kProtocolError;
    const BindResult& r = ack.results[0];
    if (r.result != bindres::kAcceptance)
        return r.reason == bindres::kTransferSyntaxesNotSupported
                   ? status::kUnsupportedTransferSyntax
                   : status::kUnknownInterface;
    if (!(r.transfer == Ndr20())) return status::kProtocolError;
    *xmit = std::min(ack.maxRecv, kMaxFragment); // what the server takes
    return status::kOk;
}

ResponseAssembler::ResponseAssembler(uint32_t callId, size_t limit, std::vector<uint8_t>& out)
    : callId_(callId), limit_(limit), out_(out) {
    out_.clear();
}

// Clears the output so that the caller can't mistake half an answer for a whole one.
ResponseAssembler::Step ResponseAssembler::fail(Status s, bool drop) {
    out_.clear();
    status_ = s;
    drop_ = drop;
    return Step::Failed;
}

ResponseAssembler::Step ResponseAssembler::Take(const Header& h, std::span<const uint8_t> frag) {
    if (h.callId != callId_) return fail(status::kProtocolError, true);
    if (h.type == PType::Fault) {
        FaultPdu f;
        if (!ParseFault(h, frag, &f)) return fail(status::kProtocolError, true);
        // A fault in place of the first response fragment keeps the connection; one in the middle
        // of an answer drops it.
        return fail(FromFault(f.status), !first_);
    }
    bool firstFlag = (h.flags & pfc::kFirstFrag) != 0;
    ResponsePdu r;
    // The first-fragment flag must be set on the opening fragment and clear on later ones.
    if (h.type != PType::Response || firstFlag != first_ || h.authLength ||
        !ParseResponse(h, frag, &r))
        return fail(status::kProtocolError, true);
    // The subtraction can't wrap, because out_ starts empty and grows only past this check. With a
    // limit of 100 and 60 bytes held, 41 more are refused.
    if (r.stub.size() > limit_ - out_.size()) return fail(status::kProtocolError, true);
    // The hint comes from the peer, so it reserves 1 MiB at most; the vector still grows beyond
    // that as data arrives.
    if (first_) out_.reserve(std::min<size_t>({r.allocHint, limit_, 1u << 20}));
    out_.insert(out_.end(), r.stub.begin(), r.stub.end());
    first_ = false;
    return (h.flags & pfc::kLastFrag) ? Step::Done : Step::More;
}

} // namespace rpc

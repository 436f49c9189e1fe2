/*
 * Turns the byte stream of one client association into answered calls. Receive collects bytes
 * until a whole fragment is there and fragment routes it by type: bind ties context ids to
 * registered interfaces, request gathers stub bytes, and complete runs the procedure and encodes
 * its answer. Requests are refused until a bind has been acknowledged, and one call is assembled
 * at a time. Stub memory above a fixed amount is charged to a budget, so whatever ends a call has
 * to pass through dropStub.
 */
#include "rpc/ServerConnection.h"

#include "rpc/ByteBudget.h"

#include <algorithm>

namespace rpc {

void InterfaceRegistry::Add(const SyntaxId& syntax, uint16_t opnumCount, Dispatch dispatch) {
    entries_.push_back({syntax, opnumCount, std::move(dispatch)});
}

// A client may ask for an older minor version than the one served: with 1.1 registered, 1.0 and
// 1.1 match but 1.2 does not. Connections keep the returned pointer in contexts_, so the entry
// must stay in place while they live.
const InterfaceEntry* InterfaceRegistry::Find(const SyntaxId& abstract) const {
    for (const InterfaceEntry& e : entries_)
        if (e.syntax.uuid == abstract.uuid && e.syntax.major == abstract.major &&
            abstract.minor <= e.syntax.minor)
            return &e;
    return nullptr;
}

// Ignores versions, so this can be true where Find returns null for the same uuid.
bool InterfaceRegistry::Knows(const Uuid& uuid) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const InterfaceEntry& e) { return e.syntax.uuid == uuid; });
}

ServerConnection::ServerConnection(const InterfaceRegistry& registry, ConnectionSettings settings)
    : registry_(registry), settings_(std::move(settings)) {}

ServerConnection::~ServerConnection() {
    dropStub();
}

// Makes room for need bytes in total, not in addition. With 4 KiB held and 5 KiB needed it asks
// for 8 KiB, unless maxCallStub is lower. Returns false if the budget or the allocation refuses.
bool ServerConnection::reserveStub(size_t need) {
    if (need <= stub_.capacity()) return true;
    // grown in doublings (the pages are not copied), never past what one call may hold
    const size_t cap = std::max(need, std::min(settings_.maxCallStub, stub_.capacity() * 2));
    const size_t charge = cap > kUnchargedStub ? cap - kUnchargedStub : 0;
    if (charge > charged_) {
        // Only the growth is taken, as charged_ already covers the rest. A true result from
        // reclaim counts like a successful Take, and dropStub later gives that amount back too.
        const size_t more = charge - charged_;
        if (settings_.shared && !settings_.shared->Take(more) &&
            !(settings_.reclaim && settings_.reclaim(more)))
            return false;
        // Recorded before Reserve runs, so if the allocation fails dropStub still returns the
        // charge.
        charged_ = charge;
        if (settings_.held) settings_.held(charged_);
    }
    return stub_.Reserve(cap);
}

// Zeroing charged_ keeps a second call from giving the same bytes back twice.
void ServerConnection::dropStub() {
    stub_.Drop();
    if (!charged_) return;
    if (settings_.shared) settings_.shared->Give(charged_);
    charged_ = 0;
    if (settings_.held) settings_.held(0);
}

// False means the association is over, yet out may still hold a final fault or bind refusal to be
// sent.
bool ServerConnection::Receive(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    pending_.insert(pending_.end(), in.begin(), in.end());
    size_t pos = 0;
    bool keep = true;
    while (keep) {
        std::span<const uint8_t> rest = std::span<const uint8_t>(pending_).subspan(pos);
        Header h;
        HeaderState st = PeekHeader(rest, &h);
        if (st == HeaderState::Bad) {
            keep = false;
            break;
        }
        // An incomplete fragment waits in pending_ for the next call: 30 bytes of a 72-byte
        // fragment do nothing yet.
        if (st == HeaderState::NeedMore || rest.size() < h.fragLength) break;
        keep = fragment(h, rest.first(h.fragLength), out);
        pos += h.fragLength;
    }
    if (!keep) {
        pending_.clear();
        dropStub();
        inCall_ = false;
        return false;
    }
    // Removed in one go after the loop, because the handlers are given views into pending_.
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(pos));
    return true;
}

bool ServerConnection::fragment(const Header& h, std::span<const uint8_t> frag,
                                std::vector<uint8_t>& out) {
    switch (h.type) {
    case PType::Bind:
    case PType::AlterContext:
        return bind(h, frag, out);
    case PType::Request:
        return request(h, frag, out);
    case PType::CoCancel:
        return true; // calls run to their end
    case PType::Orphaned:
        // An orphan for another call id is ignored; for the current one the collected stub is
        // thrown away and no answer is written.
        if (inCall_ && h.callId == callId_) {
            inCall_ = false;
            dropStub();
        }
        return true;
    default:
        return false; // nothing else may come from a client
    }
}

bool ServerConnection::bind(const Header& h, std::span<const uint8_t> frag,
                            std::vector<uint8_t>& out) {
    bool alter = h.type == PType::AlterContext;
    if (alter != bound_) return false; // one bind per association, alter_context only after it
    BindPdu req;
    if (!ParseBind(h, frag, &req)) {
        if (!alter) EncodeBindNak(h.callId, {nakreason::kNotSpecified}, out);
        return false;
    }
    if (h.authLength) {
        if (!alter) {
            EncodeBindNak(h.callId, {nakreason::kAuthenticationTypeNotRecognized}, out);
            return true; // the client may bind again without authentication
        }
        return false;
    }
    if (!alter) {
        if (req.maxRecv < kMinFragment || req.maxXmit < kMinFragment) {
            EncodeBindNak(h.callId, {nakreason::kLocalLimitExceeded}, out);
            return true;
        }
        // Answers are cut to what the client can receive, capped by our own maximum.
        xmit_ = std::min(req.maxRecv, kMaxFragment);
        assocGroup_ = req.assocGroup ? req.assocGroup : settings_.assocGroup;
    }

    BindAckPdu ack;
    ack.maxXmit = xmit_;
    ack.maxRecv = kMaxFragment;
    ack.assocGroup = assocGroup_;
    if (!alter) ack.secondaryAddress = settings_.secondaryAddress;
    // Each context gets its own result, in the order proposed. The bind is acknowledged even if
    // all of them are rejected; calls on such a context then fail in complete.
    for (const ContextElement& e : req.contexts) {
        BindResult r;
        const InterfaceEntry* entry = registry_.Find(e.abstract);
        bool ndr = std::find(e.transfers.begin(), e.transfers.end(), Ndr20()) != e.transfers.end();
        if (!entry) {
            r.result = bindres::kProviderRejection;
            r.reason = bindres::kAbstractSyntaxNotSupported;
        } else if (!ndr) {
            r.result = bindres::kProviderRejection;
            r.reason = bindres::kTransferSyntaxesNotSupported;
        } else if (contexts_.size() >= settings_.maxContexts && !contexts_.count(e.contextId)) {
            // The limit counts distinct ids, so a known id can be negotiated again even when the
            // map is full.
            r.result = bindres::kProviderRejection;
            r.reason = bindres::kReasonNotSpecified;
        } else {
            r.transfer = Ndr20();
            contexts_[e.contextId] = entry;
        }
        ack.results.push_back(r);
    }
    EncodeBindAck(alter ? PType::AlterContextResp : PType::BindAck, h.callId, ack, out);
    bound_ = true;
    ++answered_;
    return true;
}

// Returns false so that callers can answer and end the association in one statement.
bool ServerConnection::protocolFault(uint32_t callId, std::vector<uint8_t>& out) {
    EncodeFault(callId, contextId_, nca::kProtocolError, true, out);
    return false;
}

bool ServerConnection::request(const Header& h, std::span<const uint8_t> frag,
                               std::vector<uint8_t>& out) {
    if (!bound_ || h.authLength) return protocolFault(h.callId, out);
    RequestPdu req;
    if (!ParseRequest(h, frag, &req)) return false;
    bool first = (h.flags & pfc::kFirstFrag) != 0;
    if (first) {
        if (inCall_) return protocolFault(h.callId, out); // a call may not overtake another
        inCall_ = true;
        callId_ = h.callId;
        contextId_ = req.contextId;
        opnum_ = req.opnum;
        dropStub();
        // The client's hint is only a head start, capped at the uncharged size. The result is not
        // checked, since the reserve before Append decides.
        reserveStub(std::min<size_t>(req.allocHint,
                                     std::min<size_t>(settings_.maxCallStub, kUnchargedStub)));
    } else if (!inCall_ || h.callId != callId_) {
        return protocolFault(h.callId, out); // a fragment out of order
    }
    // Written as a subtraction so the sum cannot wrap; stub_ never exceeds maxCallStub. With a
    // limit of 100 and 90 held, 20 more bytes are refused because only 10 are left.
    if (req.stub.size() > settings_.maxCallStub - stub_.size() ||
        !reserveStub(stub_.size() + req.stub.size())) {
        EncodeFault(h.callId, contextId_, nca::kOutOfMemory, true, out);
        return false;
    }
    stub_.Append(req.stub);
    if (h.flags & pfc::kLastFrag) complete(h.flags, out);
    return true;
}

void ServerConnection::complete(uint8_t flags, std::vector<uint8_t>& out) {
    inCall_ = false;
    ++answered_;
    auto it = contexts_.find(contextId_);
    uint32_t fault = 0;
    bool ran = false;
    std::vector<uint8_t> answer;
    if (it == contexts_.end()) {
        fault = nca::kUnknownInterface;
    } else if (opnum_ >= it->second->opnumCount) {
        fault = nca::kOpRangeError;
    } else {
        ran = true;
        try {
            fault = it->second->dispatch(opnum_, stub_.bytes(), answer);
        } catch (...) {
            // An exception fails this call alone; the association goes on.
            fault = nca::kUnspecifiedReject;
        }
    }
    // Dispatch has finished with the arguments by now, so their budget is returned before the
    // answer is encoded.
    dropStub();
    if (flags & pfc::kMaybe) return; // no answer wanted
    // The !ran flag tells the client whether the procedure was never started, as opposed to
    // failing while it ran.
    if (fault)
        EncodeFault(callId_, contextId_, fault, !ran, out);
    else
        EncodeResponse(callId_, contextId_, answer, xmit_, out);
}

} // namespace rpc

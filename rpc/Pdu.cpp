/*
 * Converts between PDU structs and the little-endian wire form of connection-oriented DCE RPC.
 * Inbound, PeekHeader vets the header, then a Parse function takes the whole fragment, cuts off
 * any authentication trailer and reads the body through a Cursor. Outbound, the Encode functions
 * append to the caller's vector through a Writer, which fills in the fragment length last. A
 * parsed stub is a view into the fragment and lasts only as long as those bytes.
 */
#include "rpc/Pdu.h"

#include <algorithm>

namespace rpc {
namespace {

// Bounded little-endian reader over one fragment.
class Cursor {
public:
    // Parsers pass the whole fragment and start pos behind the header, so that alignment counts
    // from the fragment's start.
    explicit Cursor(std::span<const uint8_t> d, size_t pos = 0) : d_(d), pos_(pos) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t left() const { return ok_ && pos_ <= d_.size() ? d_.size() - pos_ : 0; }

    // Failure sticks: after one short read, every later read yields zero and moves nothing.
    // Parsers can therefore read several fields and test ok() once, but must do so before they
    // rely on the values.
    bool need(size_t n) {
        if (!ok_ || n > left()) ok_ = false;
        return ok_;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return d_[pos_++];
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = uint16_t(d_[pos_] | (d_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = uint32_t(d_[pos_]) | (uint32_t(d_[pos_ + 1]) << 8) |
                     (uint32_t(d_[pos_ + 2]) << 16) | (uint32_t(d_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    SyntaxId syntax() {
        if (!need(SyntaxId::kWireSize)) return {};
        SyntaxId s = SyntaxId::Decode(d_.data() + pos_);
        pos_ += SyntaxId::kWireSize;
        return s;
    }
    Uuid uuid() {
        if (!need(16)) return {};
        Uuid u = Uuid::Decode(d_.data() + pos_);
        pos_ += 16;
        return u;
    }
    void skip(size_t n) {
        if (need(n)) pos_ += n;
    }
    // The outer modulo turns a full step into none: for a = 4, position 29 skips 3 and position 28
    // skips 0.
    void alignTo(size_t a) { skip((a - pos_ % a) % a); }

private:
    std::span<const uint8_t> d_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends one fragment to a vector that may already hold others. Offsets, padding and length count
// from start_, not from the front of the vector. Call header() first and finish() last.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out), start_(out.size()) {}

    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        out_.push_back(uint8_t(v));
        out_.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void syntax(const SyntaxId& s) {
        size_t at = out_.size();
        out_.resize(at + SyntaxId::kWireSize);
        s.Encode(out_.data() + at);
    }
    void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void alignTo(size_t a) {
        while ((out_.size() - start_) % a) out_.push_back(0);
    }
    // The order is fixed: eight single bytes come first, which puts the length at offsets 8 and 9,
    // where finish() patches it.
    void header(PType type, uint8_t flags, uint32_t callId) {
        u8(5);
        u8(0);
        u8(uint8_t(type));
        u8(flags);
        u8(0x10); // little-endian integers, ASCII characters
        u8(0);    // IEEE floating point
        u8(0);
        u8(0);
        u16(0); // frag length, set by finish()
        u16(0); // no authentication
        u32(callId);
    }
    // Writes the fragment length into the header.
    void finish() {
        // The field has 16 bits, so a fragment must stay below 65536 bytes. A length of 300
        // (0x012C) is stored as 0x2C, 0x01.
        size_t len = out_.size() - start_;
        out_[start_ + 8] = uint8_t(len);
        out_[start_ + 9] = uint8_t(len >> 8);
    }

private:
    std::vector<uint8_t>& out_;
    size_t start_;
};

// The part of a fragment that holds its body: everything after the header but before an
// authentication trailer (8-byte security trailer plus auth_length bytes).
bool bodyEnd(const Header& h, std::span<const uint8_t> fragment, size_t* end) {
    if (fragment.size() != h.fragLength || fragment.size() < kHeaderSize) return false;
    // Without authentication there is no trailer at all, not an empty one of 8 bytes. With
    // authLength 16 the trailer is 24 bytes, so the body of a 100-byte fragment ends at 76.
    size_t trailer = h.authLength ? size_t(h.authLength) + 8 : 0;
    // Keeps the trailer from reaching back into the header.
    if (trailer > fragment.size() - kHeaderSize) return false;
    *end = fragment.size() - trailer;
    return true;
}

// Expects the cursor just behind the header; on false, out may be partly filled.
bool parseBindAckLike(Cursor& c, BindAckPdu* out, size_t end) {
    out->maxXmit = c.u16();
    out->maxRecv = c.u16();
    out->assocGroup = c.u32();
    uint16_t addrLen = c.u16();
    if (!c.need(addrLen)) return false;
    out->secondaryAddress.clear();
    for (uint16_t i = 0; i < addrLen; ++i) {
        char ch = char(c.u8());
        if (ch == 0) {
            // Skips what follows the terminator, so the cursor ends at addrLen wherever the zero
            // stood. With addrLen 5 and the zero at index 3, one byte is left to skip.
            c.skip(addrLen - i - 1u);
            break;
        }
        out->secondaryAddress.push_back(ch);
    }
    c.alignTo(4);
    uint8_t n = c.u8();
    c.skip(3);
    // Checks the announced results against the bytes left before reserving or reading them. The
    // min() keeps the subtraction from wrapping.
    if (!c.ok() || size_t(n) * (4 + SyntaxId::kWireSize) > end - std::min(end, c.pos()))
        return false;
    out->results.clear();
    out->results.reserve(n);
    for (uint8_t i = 0; i < n; ++i) {
        BindResult r;
        r.result = c.u16();
        r.reason = c.u16();
        r.transfer = c.syntax();
        out->results.push_back(r);
    }
    return c.ok() && c.pos() <= end;
}

// Splits a stub into fragments that each carry a full header and the same call id, appended back
// to back.
void encodeStubFragments(PType type, uint32_t callId, uint16_t contextId, uint16_t opnum,
                         std::span<const uint8_t> stub, uint16_t maxFrag,
                         std::vector<uint8_t>& out) {
    size_t head = kRequestHeaderSize; // the response header has the same size
    // A limit below kMinFragment is raised to it. That minimum must leave at least 8 bytes past
    // the header, or room would be 0 and the loop would not advance.
    size_t room = std::max<size_t>(maxFrag, kMinFragment) - head;
    // Keeps 8-byte NDR alignment intact across fragments. A limit of 6005 less 24 header bytes
    // gives 5981, cut to 5976.
    room -= room % 8;
    size_t done = 0;
    // The body runs at least once, so an empty stub still yields one fragment with both flags set.
    // With room 5976, a stub of 10000 goes out as 5976 bytes with hint 10000, then 4024 with hint
    // 4024.
    do {
        size_t n = std::min(room, stub.size() - done);
        uint8_t flags = 0;
        if (done == 0) flags |= pfc::kFirstFrag;
        if (done + n == stub.size()) flags |= pfc::kLastFrag;
        Writer w(out);
        w.header(type, flags, callId);
        w.u32(uint32_t(stub.size() - done)); // alloc hint: what is left of the call
        w.u16(contextId);
        if (type == PType::Request) {
            w.u16(opnum);
        } else {
            w.u8(0); // cancel count
            w.u8(0);
        }
        w.bytes(stub.subspan(done, n));
        w.finish();
        done += n;
    } while (done < stub.size());
}

} // namespace

// Can be called on a growing buffer: each byte is checked as soon as it is there, so a foreign
// protocol is refused before a full header arrives. NeedMore leaves out untouched.
HeaderState PeekHeader(std::span<const uint8_t> data, Header* out) {
    if (data.empty()) return HeaderState::NeedMore;
    if (data[0] != 5) return HeaderState::Bad;
    // Minor versions 0 and 1 are accepted; Writer sends 0.
    if (data.size() > 1 && data[1] > 1) return HeaderState::Bad;
    if (data.size() > 4 && (data[4] & 0xF0) != 0x10) return HeaderState::Bad; // little-endian
    if (data.size() > 4 && (data[4] & 0x0F) != 0) return HeaderState::Bad;    // ASCII
    if (data.size() > 5 && data[5] != 0) return HeaderState::Bad;             // IEEE
    if (data.size() < kHeaderSize) return HeaderState::NeedMore;
    Cursor c(data);
    c.skip(1);
    out->minorVersion = c.u8();
    out->type = PType(c.u8());
    out->flags = c.u8();
    for (uint8_t& b : out->drep) b = c.u8();
    out->fragLength = c.u16();
    out->authLength = c.u16();
    out->callId = c.u32();
    // Readers subtract the header size from this length, which would wrap if it were smaller.
    if (out->fragLength < kHeaderSize) return HeaderState::Bad;
    return HeaderState::Ready;
}

// Reads the offered contexts, each with its own list of transfer syntaxes. On false, out may hold
// only some of them.
bool ParseBind(const Header& h, std::span<const uint8_t> fragment, BindPdu* out) {
    size_t end;
    if (!bodyEnd(h, fragment, &end)) return false;
    Cursor c(fragment.first(end), kHeaderSize);
    out->maxXmit = c.u16();
    out->maxRecv = c.u16();
    out->assocGroup = c.u32();
    uint8_t n = c.u8();
    c.skip(3);
    if (!c.ok()) return false;
    out->contexts.clear();
    out->contexts.reserve(n);
    for (uint8_t i = 0; i < n; ++i) {
        ContextElement e;
        e.contextId = c.u16();
        uint8_t t = c.u8();
        c.skip(1);
        e.abstract = c.syntax();
        // Tests the count against the bytes left before reserving, so a short fragment can't claim
        // a long list.
        if (!c.ok() || size_t(t) * SyntaxId::kWireSize > c.left()) return false;
        e.transfers.reserve(t);
        for (uint8_t k = 0; k < t; ++k) e.transfers.push_back(c.syntax());
        if (!c.ok()) return false;
        out->contexts.push_back(std::move(e));
    }
    return c.ok();
}

bool ParseBindAck(const Header& h, std::span<const uint8_t> fragment, BindAckPdu* out) {
    size_t end;
    if (!bodyEnd(h, fragment, &end)) return false;
    Cursor c(fragment.first(end), kHeaderSize);
    return parseBindAckLike(c, out, end);
}

// Takes the reason only; whatever follows it in the body is ignored.
bool ParseBindNak(const Header& h, std::span<const uint8_t> fragment, BindNakPdu* out) {
    size_t end;
    if (!bodyEnd(h, fragment, &end)) return false;
    Cursor c(fragment.first(end), kHeaderSize);
    out->reason = c.u16();
    return c.ok();
}

bool ParseRequest(const Header& h, std::span<const uint8_t> fragment, RequestPdu* out) {
    size_t end;
    if (!bodyEnd(h, fragment, &end)) return false;
    Cursor c(fragment.first(end), kHeaderSize);
    out->allocHint = c.u32();
    out->contextId = c.u16();
    out->opnum = c.u16();
    out->hasObject = (h.flags & pfc::kObjectUuid) != 0;
    // The optional object id pushes the stub back by 16 bytes, so the flag must be heeded before
    // c.pos() is used.
    if (out->hasObject) out->object = c.uuid();
    if (!c.ok()) return false;
    // c.pos() counts from the fragment's start, and end leaves out the authentication trailer.
    out->stub = fragment.subspan(c.pos(), end - c.pos());
    return true;
}

bool ParseResponse(const Header& h, std::span<const uint8_t> fragment, ResponsePdu* out) {
    size_t end;
    if (!bodyEnd(h, fragment, &end)) return false;
    Cursor c(fragment.first(end), kHeaderSize);
    out->allocHint = c.u32();
    out->contextId = c.u16();
    out->cancelCount = c.u8();
    c.skip(1);
    if (!c.ok()) return false;
    // An empty stub is valid: the position then equals end.
    out->stub = fragment.subspan(c.pos(), end - c.pos());
    return true;
}

// Needs the body only as far as the status; bytes after it are not looked at.
bool ParseFault(const Header& h, std::span<const uint8_t> fragment, FaultPdu* out) {
    size_t end;
    if (!bodyEnd(h, fragment, &end)) return false;
    Cursor c(fragment.first(end), kHeaderSize);
    out->allocHint = c.u32();
    out->contextId = c.u16();
    out->cancelCount = c.u8();
    c.skip(1);
    out->status = c.u32();
    return c.ok();
}

void EncodeBind(PType type, uint32_t callId, const BindPdu& pdu, std::vector<uint8_t>& out) {
    Writer w(out);
    w.header(type, pfc::kFirstFrag | pfc::kLastFrag, callId);
    w.u16(pdu.maxXmit);
    w.u16(pdu.maxRecv);
    w.u32(pdu.assocGroup);
    // The count goes out in one byte, so contexts past the 255th are left out, as are transfer
    // syntaxes below.
    size_t n = std::min<size_t>(pdu.contexts.size(), 255);
    w.u8(uint8_t(n));
    w.u8(0);
    w.u16(0);
    for (size_t i = 0; i < n; ++i) {
        const ContextElement& e = pdu.contexts[i];
        size_t t = std::min<size_t>(e.transfers.size(), 255);
        w.u16(e.contextId);
        w.u8(uint8_t(t));
        w.u8(0);
        w.syntax(e.abstract);
        for (size_t k = 0; k < t; ++k) w.syntax(e.transfers[k]);
    }
    w.finish();
}

void EncodeBindAck(PType type, uint32_t callId, const BindAckPdu& pdu, std::vector<uint8_t>& out) {
    Writer w(out);
    w.header(type, pfc::kFirstFrag | pfc::kLastFrag, callId);
    w.u16(pdu.maxXmit);
    w.u16(pdu.maxRecv);
    w.u32(pdu.assocGroup);
    if (pdu.secondaryAddress.empty()) {
        w.u16(0);
    } else {
        size_t len = std::min<size_t>(pdu.secondaryAddress.size(), 255);
        // The length includes the terminator: "5000" is sent as 5, four characters and a zero. An
        // empty address is sent as length 0 with no terminator.
        w.u16(uint16_t(len + 1));
        w.bytes({reinterpret_cast<const uint8_t*>(pdu.secondaryAddress.data()), len});
        w.u8(0);
    }
    // Matches the alignTo(4) in parseBindAckLike. With "5000" the address ends at offset 31, so
    // one zero byte follows.
    w.alignTo(4);
    size_t n = std::min<size_t>(pdu.results.size(), 255);
    w.u8(uint8_t(n));
    w.u8(0);
    w.u16(0);
    for (size_t i = 0; i < n; ++i) {
        w.u16(pdu.results[i].result);
        w.u16(pdu.results[i].reason);
        w.syntax(pdu.results[i].transfer);
    }
    w.finish();
}

void EncodeBindNak(uint32_t callId, const BindNakPdu& pdu, std::vector<uint8_t>& out) {
    Writer w(out);
    w.header(PType::BindNak, pfc::kFirstFrag | pfc::kLastFrag, callId);
    w.u16(pdu.reason);
    w.u8(0); // no protocol versions listed
    w.alignTo(4);
    w.finish();
}

// didNotExecute only sets a header flag, which tells the client that the call was not carried out.
void EncodeFault(uint32_t callId, uint16_t contextId, uint32_t status, bool didNotExecute,
                 std::vector<uint8_t>& out) {
    Writer w(out);
    uint8_t flags = pfc::kFirstFrag | pfc::kLastFrag;
    if (didNotExecute) flags |= pfc::kDidNotExecute;
    w.header(PType::Fault, flags, callId);
    w.u32(0);
    w.u16(contextId);
    w.u8(0);
    w.u8(0);
    w.u32(status);
    w.u32(0);
    w.finish();
}

// Consists of the header alone, so its length field is 16.
void EncodeShutdown(uint32_t callId, std::vector<uint8_t>& out) {
    Writer w(out);
    w.header(PType::Shutdown, pfc::kFirstFrag | pfc::kLastFrag, callId);
    w.finish();
}

void EncodeRequest(uint32_t callId, uint16_t contextId, uint16_t opnum,
                   std::span<const uint8_t> stub, uint16_t maxFrag, std::vector<uint8_t>& out) {
    encodeStubFragments(PType::Request, callId, contextId, opnum, stub, maxFrag, out);
}

void EncodeResponse(uint32_t callId, uint16_t contextId, std::span<const uint8_t> stub,
                    uint16_t maxFrag, std::vector<uint8_t>& out) {
    // The opnum of 0 is a filler: it is written for requests only.
    encodeStubFragments(PType::Response, callId, contextId, 0, stub, maxFrag, out);
}

} // namespace rpc

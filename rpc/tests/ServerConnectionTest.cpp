// The server's association state machine fed with well-formed and hostile streams.
#include "rpc/ServerConnection.h"
#include "ProbeInterface.h"
#include "rpc/ByteBudget.h"
#include "rpc/Ndr.h"

#include <gtest/gtest.h>

using namespace rpc;

namespace {

// Owns a copy of its bytes, header included, because feed's output buffer is gone by the time a
// test parses them.
struct Pdu {
    Header h;
    std::vector<uint8_t> bytes;
};

// Drives a ServerConnection without sockets: the helpers build client PDUs, feed hands them over,
// and the replies come back as bytes. conn keeps its association state between feeds, so a test
// has to bind before it calls; tests that need an unbound connection for each case build their own
// from the same registry and settings.
class Association : public ::testing::Test {
protected:
    Association() { registry.Add(probe::Syntax(), probe::kOpnumCount, probe::Dispatch); }
    static ConnectionSettings makeSettings() {
        ConnectionSettings s;
        // 65536 bytes, far below the budget test's own limit; the oversized request in the
        // violations test is derived from this value.
        s.maxCallStub = 64u << 10;
        s.secondaryAddress = "5441";
        return s;
    }

    // Feeds bytes; returns the PDUs sent back. `open` receives whether the connection stays.
    std::vector<Pdu> feed(const std::vector<uint8_t>& in, bool* open = nullptr) {
        // A fresh buffer for each call means that the PDUs returned are the replies to this input
        // alone, though the input may complete a PDU begun in an earlier feed.
        std::vector<uint8_t> out;
        bool keep = conn.Receive(in, out);
        if (open) *open = keep;
        std::vector<Pdu> pdus;
        size_t pos = 0;
        while (pos < out.size()) {
            Pdu p;
            EXPECT_EQ(PeekHeader(std::span<const uint8_t>(out).subspan(pos), &p.h),
                      HeaderState::Ready);
            p.bytes.assign(out.begin() + pos, out.begin() + pos + p.h.fragLength);
            pos += p.h.fragLength;
            pdus.push_back(std::move(p));
        }
        return pdus;
    }
    // AlterContext has the same body as Bind, so type selects between them. frag is announced for
    // both directions, and the server's replies must fit in it.
    static std::vector<uint8_t> bind(uint32_t call = 1, SyntaxId abstract = probe::Syntax(),
                                     SyntaxId transfer = Ndr20(), uint16_t frag = kMaxFragment,
                                     PType type = PType::Bind, uint16_t ctx = 0) {
        BindPdu b;
        b.maxXmit = b.maxRecv = frag;
        b.contexts.push_back({ctx, abstract, {transfer}});
        std::vector<uint8_t> out;
        EncodeBind(type, call, b, out);
        return out;
    }
    static std::vector<uint8_t> sumStub(int32_t a, double b, float c) {
        std::vector<uint8_t> s;
        NdrWriter w(s);
        w.i32(a);
        w.f64(b);
        w.f32(c);
        return s;
    }
    // frag cuts only the request; the size of the answer's fragments follows from what the bind
    // announced.
    static std::vector<uint8_t> request(uint32_t call, uint16_t opnum,
                                        const std::vector<uint8_t>& stub, uint16_t ctx = 0,
                                        uint16_t frag = kMaxFragment) {
        std::vector<uint8_t> out;
        EncodeRequest(call, ctx, opnum, stub, frag, out);
        return out;
    }
    static uint32_t faultStatus(const Pdu& p) {
        FaultPdu f;
        EXPECT_EQ(p.h.type, PType::Fault);
        EXPECT_TRUE(ParseFault(p.h, p.bytes, &f));
        return f.status;
    }
    static std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // Members are built in this order, so registry and settings exist before conn takes them. The
    // constructor body adds the interface only after conn is built, so the tests count on the
    // connection seeing entries added later.
    InterfaceRegistry registry;
    ConnectionSettings settings = makeSettings();
    ServerConnection conn{registry, settings};
};

} // namespace

TEST_F(Association, BindThenCallAnswersInOneResponse) {
    auto pdus = feed(bind());
    ASSERT_EQ(pdus.size(), 1u);
    ASSERT_EQ(pdus[0].h.type, PType::BindAck);
    BindAckPdu ack;
    ASSERT_TRUE(ParseBindAck(pdus[0].h, pdus[0].bytes, &ack));
    EXPECT_EQ(ack.secondaryAddress, "5441");
    ASSERT_EQ(ack.results.size(), 1u);
    EXPECT_EQ(ack.results[0].result, bindres::kAcceptance);
    EXPECT_EQ(ack.results[0].transfer, Ndr20());

    // 40 + 1.75 + 0.5 is 42.25, which the procedure truncates to 42.
    pdus = feed(request(2, 0, sumStub(40, 1.75, 0.5f)));
    ASSERT_EQ(pdus.size(), 1u);
    ASSERT_EQ(pdus[0].h.type, PType::Response);
    EXPECT_EQ(pdus[0].h.callId, 2u);
    ResponsePdu r;
    ASSERT_TRUE(ParseResponse(pdus[0].h, pdus[0].bytes, &r));
    NdrReader nr(r.stub);
    EXPECT_EQ(nr.i32(), 42);
}

TEST_F(Association, ByteAtATimeAndFragmentedBothWays) {
    // the client takes only the smallest fragments, and sends its request in them too
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    std::vector<uint8_t> stub;
    NdrWriter w(stub);
    w.i32(int32_t(data.size()));
    w.conformantArray<uint8_t>(data);
    auto stream =
        cat(bind(1, probe::Syntax(), Ndr20(), kMinFragment), request(2, 1, stub, 0, kMinFragment));
    std::vector<Pdu> pdus;
    for (uint8_t b : stream) {
        // Most feeds return nothing; replies appear only with the byte that completes a PDU, or,
        // for the call, with the last byte of its last fragment.
        auto got = feed({b});
        pdus.insert(pdus.end(), got.begin(), got.end());
    }
    // The answer is 4 bytes of count, 5000 of data and 4 of result. At 1408 stub bytes to a
    // fragment, 5008 bytes need four responses, and the bind acknowledgement makes five.
    ASSERT_GE(pdus.size(), 5u);
    EXPECT_EQ(pdus[0].h.type, PType::BindAck);
    std::vector<uint8_t> answer;
    for (size_t i = 1; i < pdus.size(); ++i) {
        EXPECT_EQ(pdus[i].h.type, PType::Response);
        EXPECT_LE(pdus[i].h.fragLength, kMinFragment);
        EXPECT_EQ((pdus[i].h.flags & pfc::kLastFrag) != 0, i + 1 == pdus.size());
        ResponsePdu r;
        ASSERT_TRUE(ParseResponse(pdus[i].h, pdus[i].bytes, &r));
        // The array runs across fragments, so the stubs have to be joined before NDR can decode
        // them.
        answer.insert(answer.end(), r.stub.begin(), r.stub.end());
    }
    NdrReader nr(answer);
    std::vector<uint8_t> back;
    ASSERT_TRUE(nr.conformantArray(back, uint32_t(data.size()), data.size()));
    EXPECT_EQ(back, std::vector<uint8_t>(data.rbegin(), data.rend()));
    EXPECT_EQ(nr.i32(), int32_t(data.size()));
}

TEST_F(Association, BindRefusals) {
    auto other = MakeSyntax("572facd8-f245-4a09-bad6-9ebd8e3fb57f", 1, 1);
    auto ndr64 = MakeSyntax("71710533-beba-4937-8319-b5dbef9ccc36", 1, 0);
    auto newerMinor = probe::Syntax();
    // The server registers version 1.0 and this client asks for 1.1. A client may only ask for a
    // minor version up to the server's.
    newerMinor.minor = 1;
    struct Case {
        const char* what;
        SyntaxId abstract, transfer;
        uint16_t reason;
    } cases[] = {
        {"unknown interface", other, Ndr20(), bindres::kAbstractSyntaxNotSupported},
        {"minor version above the server's", newerMinor, Ndr20(),
         bindres::kAbstractSyntaxNotSupported},
        {"no NDR 2.0", probe::Syntax(), ndr64, bindres::kTransferSyntaxesNotSupported},
    };
    for (const Case& c : cases) {
        // Each case needs an unbound connection, since a second bind on the same one would close
        // it.
        ServerConnection fresh(registry, settings);
        std::vector<uint8_t> out;
        // A refused context is reported in an ordinary acknowledgement and the connection stays
        // open, so the request behind it in the same stream is still answered. Both replies land
        // in out, and the first one's fragLength tells where the second begins.
        ASSERT_TRUE(fresh.Receive(
            cat(bind(1, c.abstract, c.transfer), request(2, 0, sumStub(1, 1, 1))), out))
            << c.what;
        Header h;
        ASSERT_EQ(PeekHeader(out, &h), HeaderState::Ready);
        BindAckPdu ack;
        ASSERT_TRUE(ParseBindAck(h, std::span<const uint8_t>(out).first(h.fragLength), &ack));
        EXPECT_EQ(ack.results[0].result, bindres::kProviderRejection) << c.what;
        EXPECT_EQ(ack.results[0].reason, c.reason) << c.what;
        // a request on the refused context is a fault, not a call
        Header fh;
        auto rest = std::span<const uint8_t>(out).subspan(h.fragLength);
        ASSERT_EQ(PeekHeader(rest, &fh), HeaderState::Ready) << c.what;
        FaultPdu f;
        ASSERT_TRUE(ParseFault(fh, rest, &f));
        EXPECT_EQ(f.status, nca::kUnknownInterface) << c.what;
    }
    // fragments smaller than every peer must take
    auto pdus = feed(bind(1, probe::Syntax(), Ndr20(), 1000));
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(pdus[0].h.type, PType::BindNak);
}

TEST_F(Association, FaultsKeepTheAssociation) {
    feed(bind());
    // The cases share one connection, so each also shows that the fault before it did no harm.
    // Opnum 9 is past the last valid one, 4. The last stub gives a length of 4 but an array count
    // of 5, although it does hold 4 data bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> pdu;
        uint32_t status;
    } cases[] = {
        {"opnum out of range", request(2, 9, {}), nca::kOpRangeError},
        {"unknown context", request(3, 0, sumStub(1, 1, 1), 7), nca::kUnknownInterface},
        {"stub too short", request(4, 0, {1, 2, 3}), nca::kBadStubData},
        {"conformance not its size_is", request(5, 1, {4, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4}),
         nca::kBadStubData},
    };
    for (const Case& c : cases) {
        bool open = false;
        auto pdus = feed(c.pdu, &open);
        ASSERT_EQ(pdus.size(), 1u) << c.what;
        EXPECT_EQ(faultStatus(pdus[0]), c.status) << c.what;
        EXPECT_TRUE(open) << c.what;
    }
    // A good call at the end shows that the association still executes requests and does more than
    // answer with faults.
    auto pdus = feed(request(9, 0, sumStub(1, 2, 3)));
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(pdus[0].h.type, PType::Response);
}

TEST_F(Association, ProtocolViolationsCloseTheConnection) {
    auto bound = bind();
    // 8000 bytes make six fragments of up to 1408, so the second is neither first nor last and has
    // the same full length as the first. That is why fh.fragLength can cut out both.
    auto first = request(2, 1, std::vector<uint8_t>(8000), 0, kMinFragment);
    Header fh;
    ASSERT_EQ(PeekHeader(first, &fh), HeaderState::Ready);
    std::vector<uint8_t> firstOnly(first.begin(), first.begin() + fh.fragLength);
    std::vector<uint8_t> middle(first.begin() + fh.fragLength, first.begin() + 2 * fh.fragLength);
    // Eight bytes over the limit, sent in large fragments, so the refusal comes from the total
    // stub size and not from a single PDU.
    auto big = request(3, 1, std::vector<uint8_t>(settings.maxCallStub + 8), 0, kMaxFragment);
    // 0x41 in the first byte is not protocol version 5, so the header itself is refused.
    std::vector<uint8_t> garbage(64, 0x41);

    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        bool faultExpected;
        uint32_t status;
    } cases[] = {
        {"request before bind", request(1, 0, sumStub(1, 1, 1)), true, nca::kProtocolError},
        {"a middle fragment first", cat(bound, middle), true, nca::kProtocolError},
        {"a new call inside a fragmented one",
         cat(cat(bound, firstOnly), request(3, 0, sumStub(1, 1, 1))), true, nca::kProtocolError},
        {"request larger than the limit", cat(bound, big), true, nca::kOutOfMemory},
        {"second bind", cat(bound, bind(2)), false, 0},
        {"alter context before bind",
         bind(1, probe::Syntax(), Ndr20(), kMaxFragment, PType::AlterContext), false, 0},
        {"not a PDU", cat(bound, garbage), false, 0},
        {"a response from the client",
         [&] {
             std::vector<uint8_t> r;
             EncodeResponse(2, 0, {}, kMaxFragment, r);
             return cat(bound, r);
         }(),
         false, 0},
    };
    for (const Case& c : cases) {
        ServerConnection fresh(registry, settings);
        std::vector<uint8_t> out;
        EXPECT_FALSE(fresh.Receive(c.stream, out)) << c.what;
        // skip the bind acknowledgement, if any
        size_t pos = 0;
        Header h;
        // Cases without a bind have no acknowledgement to skip: the early request is answered with
        // a fault at offset 0, and the early alter context with nothing.
        if (PeekHeader(out, &h) == HeaderState::Ready && h.type == PType::BindAck)
            pos = h.fragLength;
        auto rest = std::span<const uint8_t>(out).subspan(pos);
        // These violations close the connection without any reply, not even a nak for the second
        // bind.
        if (!c.faultExpected) {
            EXPECT_TRUE(rest.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(PeekHeader(rest, &h), HeaderState::Ready) << c.what;
        FaultPdu f;
        ASSERT_TRUE(ParseFault(h, rest, &f)) << c.what;
        EXPECT_EQ(f.status, c.status) << c.what;
    }
}

TEST_F(Association, AlterContextAddsAContext) {
    feed(bind());
    // The second context gets id 1 beside the bind's 0, and the request below names 1, so it can
    // only succeed if the alteration was recorded.
    auto pdus = feed(bind(2, probe::Syntax(), Ndr20(), kMaxFragment, PType::AlterContext, 1));
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(pdus[0].h.type, PType::AlterContextResp);
    pdus = feed(request(3, 0, sumStub(1, 1, 1), 1));
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(pdus[0].h.type, PType::Response);
}

// What a call in reassembly holds beyond the uncharged part is drawn from the shared budget and
// given back however the call ends; a call the budget cannot hold is refused.
TEST_F(Association, CallsInReassemblyDrawOnTheSharedBudget) {
    // 262144 bytes hold one call of 200000 but not two. The limit for a single call is raised to 1
    // MiB below, so that any refusal comes from the budget.
    ByteBudget budget(256u << 10);
    ConnectionSettings s = makeSettings();
    s.maxCallStub = 1u << 20;
    s.shared = &budget;
    // The stub is all ones, so Echo reads a length of 16843009, above its own limit, and answers
    // with a fault. That suits the test: the connection stays open, and the budget must be given
    // back for a failed call too.
    auto whole = request(2, 1, std::vector<uint8_t>(200000, 1));
    // Finds where the last fragment starts. Sending everything before it leaves the call in
    // reassembly, with its bytes still charged.
    size_t lastStart = 0;
    for (size_t pos = 0; pos < whole.size();) {
        Header h;
        ASSERT_EQ(PeekHeader(std::span<const uint8_t>(whole).subspan(pos), &h), HeaderState::Ready);
        lastStart = pos;
        pos += h.fragLength;
    }
    const std::vector<uint8_t> head(whole.begin(), whole.begin() + std::ptrdiff_t(lastStart));
    const std::vector<uint8_t> last(whole.begin() + std::ptrdiff_t(lastStart), whole.end());
    // A PDU of header size whose call id is 2, the same as the request's; it has to name the call
    // that is in reassembly.
    const std::vector<uint8_t> orphaned = {5, 0, 19, 3, 0x10, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0};
    const struct {
        const char* how;
        std::vector<uint8_t> ending;
        bool open;
    } cases[] = {
        {"the last fragment comes", last, true},
        {"the client orphans the call", orphaned, true},
        {"the connection ends", {}, true},
        {"a call past the budget", whole, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        {
            ServerConnection fresh(registry, s);
            std::vector<uint8_t> out;
            ASSERT_TRUE(fresh.Receive(cat(bind(), head), out));
            EXPECT_GT(budget.Used(), 0u);
            EXPECT_LE(budget.Used(), budget.Limit());
            std::vector<uint8_t> other;
            if (!c.open) { // a second association takes what is left
                // fresh still holds its unfinished call while this one tries to collect another of
                // the same size, so the budget runs out partway and the connection is closed with
                // a fault.
                ServerConnection second(registry, s);
                EXPECT_FALSE(second.Receive(cat(bind(), c.ending), other));
                Header h;
                size_t pos = 0;
                ASSERT_EQ(PeekHeader(other, &h), HeaderState::Ready);
                pos += h.fragLength; // the bind acknowledgement
                Pdu fault;
                ASSERT_EQ(PeekHeader(std::span<const uint8_t>(other).subspan(pos), &fault.h),
                          HeaderState::Ready);
                fault.bytes.assign(other.begin() + std::ptrdiff_t(pos), other.end());
                EXPECT_EQ(faultStatus(fault), nca::kOutOfMemory);
                EXPECT_LE(budget.Used(), budget.Limit());
            } else if (!c.ending.empty()) {
                EXPECT_TRUE(fresh.Receive(c.ending, other));
                // The bytes are back as soon as the call ends, while the connection is still
                // alive, so an idle association holds none of the budget.
                EXPECT_EQ(budget.Used(), 0u);
            }
        }
        EXPECT_EQ(budget.Used(), 0u);
    }
}

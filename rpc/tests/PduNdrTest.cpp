// Encoding and parsing of PDUs and NDR data, including what a peer must not be able to do.
#include "rpc/Ndr.h"
#include "rpc/Pdu.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace rpc;

namespace {

// Each step advances by the header's own fragLength, so a wrong length in one fragment shifts the
// start of the next and shows up as a PeekHeader that is not Ready.
std::vector<std::pair<Header, std::vector<uint8_t>>> split(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<Header, std::vector<uint8_t>>> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        Header h;
        auto rest = std::span<const uint8_t>(bytes).subspan(pos);
        EXPECT_EQ(PeekHeader(rest, &h), HeaderState::Ready);
        // PeekHeader reports Ready even when fragLength exceeds the bytes at hand, so this check
        // is what keeps the copy below inside the buffer. The fragment is then dropped, and
        // callers notice it through the count they assert.
        if (h.fragLength > rest.size()) break;
        out.push_back({h, {rest.begin(), rest.begin() + h.fragLength}});
        pos += h.fragLength;
    }
    return out;
}

} // namespace

TEST(Uuid, ParsesFormatsAndEncodesLittleEndian) {
    auto u = Uuid::Parse("572facd8-f245-4a09-bad6-9ebd8e3fb57f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->ToString(), "572facd8-f245-4a09-bad6-9ebd8e3fb57f");
    uint8_t b[16];
    u->Encode(b);
    // The first three fields are stored with their bytes reversed: 572facd8 becomes d8 ac 2f 57,
    // f245 becomes 45 f2 and 4a09 becomes 09 4a. The last eight bytes keep the order of the text.
    const uint8_t expect[16] = {0xd8, 0xac, 0x2f, 0x57, 0x45, 0xf2, 0x09, 0x4a,
                                0xba, 0xd6, 0x9e, 0xbd, 0x8e, 0x3f, 0xb5, 0x7f};
    EXPECT_EQ(0, std::memcmp(b, expect, 16));
    EXPECT_EQ(Uuid::Decode(b), *u);
    // In turn: no text, one digit short, a wrong character where the first dash belongs, and a
    // last character that is not a hex digit.
    for (const char* bad :
         {"", "572facd8-f245-4a09-bad6-9ebd8e3fb57", "572facd8xf245-4a09-bad6-9ebd8e3fb57f",
          "572facd8-f245-4a09-bad6-9ebd8e3fb57g"})
        EXPECT_FALSE(Uuid::Parse(bad)) << bad;
}

TEST(Pdu, BindAndAcknowledgementRoundTrip) {
    BindPdu b;
    b.assocGroup = 7;
    b.contexts.push_back({3, MakeSyntax("572facd8-f245-4a09-bad6-9ebd8e3fb57f", 1, 1), {Ndr20()}});
    std::vector<uint8_t> bytes;
    EncodeBind(PType::Bind, 9, b, bytes);
    // 16 bytes of common header, 8 for the two fragment sizes and the group, 4 for the context
    // count with its padding, then 44 for the context: 4 for id and transfer count, and 20 for
    // each of its two syntaxes.
    ASSERT_EQ(bytes.size(), 72u);
    Header h;
    ASSERT_EQ(PeekHeader(bytes, &h), HeaderState::Ready);
    EXPECT_EQ(h.type, PType::Bind);
    EXPECT_EQ(h.callId, 9u);
    BindPdu back;
    ASSERT_TRUE(ParseBind(h, bytes, &back));
    ASSERT_EQ(back.contexts.size(), 1u);
    EXPECT_EQ(back.contexts[0].contextId, 3);
    EXPECT_EQ(back.contexts[0].abstract, b.contexts[0].abstract);
    EXPECT_EQ(back.contexts[0].transfers[0], Ndr20());

    // the result list starts 4-aligned after the secondary address, whatever its length
    for (std::string addr : {"", "5", "5441", "12345"}) {
        BindAckPdu a;
        a.secondaryAddress = addr;
        a.results.push_back({0, 0, Ndr20()});
        a.results.push_back({2, 1, SyntaxId{}});
        bytes.clear();
        EncodeBindAck(PType::BindAck, 9, a, bytes);
        ASSERT_EQ(PeekHeader(bytes, &h), HeaderState::Ready);
        BindAckPdu ab;
        ASSERT_TRUE(ParseBindAck(h, bytes, &ab)) << addr;
        EXPECT_EQ(ab.secondaryAddress, addr);
        ASSERT_EQ(ab.results.size(), 2u);
        EXPECT_EQ(ab.results[1].reason, 1);
        // The address starts at 26, after the header, the 8 bytes of sizes and group, and its own
        // 2-byte length. A non-empty address also carries a terminator. "5441" ends at 31, so the
        // list moves to 32 and the PDU is 32 + 4 + 48 = 84 bytes; "5" ends at 28 and needs no
        // padding.
        size_t listAt = 26 + (addr.empty() ? 0 : addr.size() + 1);
        listAt += (4 - listAt % 4) % 4;
        EXPECT_EQ(bytes.size(), listAt + 4 + 2 * 24);
    }
}

TEST(Pdu, RequestsAreCutIntoAlignedFragmentsAndReassemble) {
    std::vector<uint8_t> stub(10000);
    // The values wrap at 256, and 1408 is five and a half times that, so neighbouring fragments
    // start with different bytes and a swap would show in the joined stub.
    std::iota(stub.begin(), stub.end(), 0);
    std::vector<uint8_t> bytes;
    EncodeRequest(5, 0, 47, stub, kMinFragment, bytes);
    auto frags = split(bytes);
    // Seven full fragments carry 9856 bytes and the eighth carries the remaining 144.
    ASSERT_EQ(frags.size(), 8u); // 1408 stub bytes each
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < frags.size(); ++i) {
        auto& [h, f] = frags[i];
        EXPECT_LE(h.fragLength, kMinFragment);
        EXPECT_EQ((h.flags & pfc::kFirstFrag) != 0, i == 0);
        EXPECT_EQ((h.flags & pfc::kLastFrag) != 0, i + 1 == frags.size());
        RequestPdu r;
        ASSERT_TRUE(ParseRequest(h, f, &r));
        EXPECT_EQ(r.opnum, 47);
        // The hint counts the stub bytes still to come, this fragment included: 10000 in the
        // first, 8592 in the second, 144 in the last.
        EXPECT_EQ(r.allocHint, stub.size() - joined.size());
        if (i + 1 < frags.size()) {
            EXPECT_EQ(r.stub.size() % 8, 0u);
        }
        joined.insert(joined.end(), r.stub.begin(), r.stub.end());
    }
    EXPECT_EQ(joined, stub);

    bytes.clear();
    EncodeResponse(5, 0, {}, kMaxFragment, bytes); // an empty stub still makes one fragment
    ASSERT_EQ(split(bytes).size(), 1u);
    EXPECT_EQ(split(bytes)[0].first.flags, pfc::kFirstFrag | pfc::kLastFrag);
}

TEST(Pdu, HeaderAndBodyChecks) {
    std::vector<uint8_t> good;
    EncodeFault(4, 0, 0x1c010002, true, good);
    Header h;
    ASSERT_EQ(PeekHeader(good, &h), HeaderState::Ready);
    FaultPdu f;
    ASSERT_TRUE(ParseFault(h, good, &f));
    EXPECT_EQ(f.status, 0x1c010002u);
    EXPECT_TRUE(h.flags & pfc::kDidNotExecute);

    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        HeaderState expect;
    };
    const Case cases[] = {
        {"version 4", 0, 4, HeaderState::Bad},
        {"minor version 2", 1, 2, HeaderState::Bad},
        {"big-endian", 4, 0x00, HeaderState::Bad},
        {"EBCDIC", 4, 0x11, HeaderState::Bad},
        {"VAX floats", 5, 1, HeaderState::Bad},
        {"length below the header", 8, 15, HeaderState::Bad},
        {"length longer than the data", 8, 200, HeaderState::Ready},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        bytes[c.at] = c.value;
        // The length is a little-endian 16-bit field at offset 8. Clearing its high byte makes the
        // value exactly 15 or 200. PeekHeader judges the header alone, so a length of 200 is still
        // Ready and the caller has to compare it with what it holds.
        if (c.at == 8) bytes[9] = 0;
        EXPECT_EQ(PeekHeader(bytes, &h), c.expect) << c.what;
    }
    EXPECT_EQ(PeekHeader(std::span<const uint8_t>(good).first(10), &h), HeaderState::NeedMore);

    // body parsers refuse a fragment that does not match its header, or is too short
    ASSERT_EQ(PeekHeader(good, &h), HeaderState::Ready);
    // The header still states the full length while only 24 bytes are passed, so the two disagree.
    EXPECT_FALSE(ParseFault(h, std::span<const uint8_t>(good).first(24), &f));
    // Here length and data agree on 24 bytes, but the status field would start at 24, so the body
    // itself is too short.
    Header shortFault = h;
    shortFault.fragLength = 24;
    EXPECT_FALSE(ParseFault(shortFault, std::span<const uint8_t>(good).first(24), &f));
    Header auth = h;
    auth.authLength = 100; // trailer longer than the body
    EXPECT_FALSE(ParseFault(auth, good, &f));

    // a bind that claims more contexts or transfer syntaxes than it holds
    BindPdu b;
    b.contexts.push_back({0, Ndr20(), {Ndr20()}});
    std::vector<uint8_t> bind;
    EncodeBind(PType::Bind, 1, b, bind);
    ASSERT_EQ(PeekHeader(bind, &h), HeaderState::Ready);
    BindPdu back;
    // Both edits leave the PDU's length alone, so h still fits and only the counts are false.
    // Offset 24 holds the number of contexts; the first context starts at 28, and its transfer
    // syntax count is at 30.
    auto more = bind;
    more[24] = 200;
    EXPECT_FALSE(ParseBind(h, more, &back));
    more = bind;
    more[30] = 255;
    EXPECT_FALSE(ParseBind(h, more, &back));
}

TEST(Ndr, AlignsFromTheStubStartAndRoundTrips) {
    std::vector<uint8_t> out = {0xAA}; // bytes before the stub do not count
    NdrWriter w(out);
    w.u8(1);
    w.i32(-2);
    w.f64(0.25);
    w.string("abc");
    w.f32(1.5f);
    const int32_t ints[3] = {4, 5, 6};
    w.conformantArray<int32_t>(ints);
    const double reals[2] = {7, 8};
    w.varyingArray<double>(reals, 10);
    w.pointer(true);
    w.pointer(false);
    w.pointer(true);
    // 1 byte, pad 3, long, double at 8, string header at 16, "abc\0" at 28, float at 32,
    // conformant count at 36, longs at 40..52, varying header 52..64, doubles at 64..80
    ASSERT_EQ(out.size(), 1u + 80 + 12);

    // NDR carries no type tags, so the reads must follow the writes in order and type, and must
    // start at the same origin for the padding to match.
    NdrReader r(std::span<const uint8_t>(out).subspan(1));
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.f64(), 0.25);
    std::string s;
    EXPECT_TRUE(r.string(s, 100));
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(r.f32(), 1.5f);
    std::vector<int32_t> iv;
    EXPECT_TRUE(r.conformantArray(iv, 3u, 10));
    EXPECT_EQ(iv, (std::vector<int32_t>{4, 5, 6}));
    std::vector<double> dv;
    uint32_t max = 0;
    EXPECT_TRUE(r.varyingArray(dv, 10, &max));
    EXPECT_EQ(max, 10u);
    EXPECT_EQ(dv, (std::vector<double>{7, 8}));
    // A pointer travels as a 4-byte id that is 0 for null. Reading the raw ids shows that two
    // non-null pointers get different ones, which pointer() would hide behind a bool.
    uint32_t p1 = r.u32(), p2 = r.u32(), p3 = r.u32();
    EXPECT_NE(p1, 0u);
    EXPECT_EQ(p2, 0u);
    EXPECT_NE(p3, p1);
    EXPECT_TRUE(r.done());
}

TEST(Ndr, MalformedDataFailsWithoutLargeAllocations) {
    auto words = [](std::initializer_list<uint32_t> w) {
        std::vector<uint8_t> b;
        NdrWriter nw(b);
        for (uint32_t x : w) nw.u32(x);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A string starts with three words: maximum, offset and actual count, the last including the
    // terminator. That is why an actual count of 0 is refused as well.
    std::vector<Case> strings = {
        {"no terminator",
         [&] {
             auto b = words({3, 0, 3});
             b.insert(b.end(), {'a', 'b', 'c'});
             return b;
         }()},
        {"actual above maximum", words({2, 0, 3, 0})},
        {"offset not 0", words({4, 1, 3, 0})},
        {"huge count, no data", words({0xFFFFFFFF, 0, 0xFFFFFFFF})},
        {"empty", words({0, 0, 0})},
        {"above the limit",
         [&] {
             auto b = words({200, 0, 200});
             // The 200 bytes announced are really there, so the count is refused for exceeding the
             // limit of 100 and not for missing data.
             b.resize(b.size() + 200);
             return b;
         }()},
        {"cut short", words({3})},
    };
    for (const Case& c : strings) {
        NdrReader r(c.bytes);
        std::string s;
        EXPECT_FALSE(r.string(s, 100)) << c.what;
        EXPECT_FALSE(r.ok()) << c.what;
        // One failed read makes later reads yield 0, which lets callers decode several values and
        // check once at the end.
        EXPECT_EQ(r.i32(), 0) << c.what; // failed for good
    }
    {
        // The count equals its size_is and no limit is passed, so only the missing data can refuse
        // it. An untouched capacity shows that the check comes before the 8 GiB that 2^30 doubles
        // would take.
        auto b = words({0x40000000});
        NdrReader r(b);
        std::vector<double> v;
        EXPECT_FALSE(r.conformantArray(v, 1u << 30));
        EXPECT_EQ(v.capacity(), 0u);
    }
    {
        auto b = words({3, 1, 2, 3});
        NdrReader r(b);
        std::vector<int32_t> v;
        EXPECT_FALSE(r.conformantArray(v, 4u, 10)) << "count must equal its size_is";
    }
}

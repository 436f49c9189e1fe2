// The tracking-service client: binding texts and ports, the result convention, and answers of a
// scripted service that send too much, too little or the wrong shape.
#include "ZetServiceClient.h"
#include "ScriptedService.h"
#include "ZetService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>

namespace {

using rpc::NdrReader;
using rpc::NdrWriter;
using vktest::freePort;
using vktest::ScriptedService;

// Bind succeeds here with no service running: it checks the host text and the port and leaves
// connecting to the first call.
TEST(ZetServiceClientBind, HostTextsAndPorts) {
    // A null boundHost marks a refused bind, after which the client must still show the "seed"
    // host.
    struct Case {
        const char* host;
        int port;
        int result;
        const char* boundHost;
        int boundPort;
    };
    // Each case starts from a client whose port member was set to 6100 by an earlier bind.
    const Case cases[] = {
        {nullptr, 0, 0, "localhost", 6100},
        {"pc7:6000", 0, 0, "pc7", 6000},
        {"pc7:6000", 7000, 0, "pc7", 7000},
        {"pc7:", 0, 0, "pc7", 6100},
        {"pc7", 0, 0, "pc7", 6100},
        {"pc7:0", 0, -1001, nullptr, 6100},
        {"pc7:65536", 0, -1001, nullptr, 6100},
        {"pc7:60x", 0, -1001, nullptr, 6100},
        {"pc7:-5", 0, -1001, nullptr, 6100},
        {"pc7", 65536, -1001, nullptr, 6100},
        {"pc7", -1, -1001, nullptr, 6100},
        {":6000", 0, -1001, nullptr, 6100},
        {"", 0, -1001, nullptr, 6100},
    };
    // A nonzero port argument wins over the one in the text, so "pc7:6000" with 7000 binds 7000.
    // Next comes the port in the text, then the port member. Accepted ports run from 1 to 65535,
    // and an empty host or stray characters after the number are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        ZetServiceClient client;
        // Unbind keeps the host and port members, so this pair leaves a client that is free to
        // bind but remembers 6100. Without the Unbind the next Bind would answer -4.
        ASSERT_EQ(client.Bind("seed", 6100), 0);
        ASSERT_EQ(client.Unbind(), 0);
        EXPECT_EQ(client.Bind(c.host, c.port), c.result);
        EXPECT_EQ(client.IsBound(), c.result == 0);
        EXPECT_EQ(client.Port(), c.boundPort);
        // a refused bind keeps the host of the last good one
        EXPECT_STREQ(client.Host(), c.boundHost ? c.boundHost : "seed");
    }
    // A client that was never bound starts from the default port.
    ZetServiceClient fresh;
    EXPECT_EQ(fresh.Bind(nullptr, 0), 0);
    EXPECT_STREQ(fresh.Host(), "localhost");
    EXPECT_EQ(fresh.Port(), 5437);
}

// A second bind is refused before it changes anything, so the client keeps the host and port of
// the first.
TEST(ZetServiceClientBind, SecondBindAndUnbind) {
    ZetServiceClient client;
    EXPECT_EQ(client.Unbind(), -1002);
    ASSERT_EQ(client.Bind("alpha:6001", 0), 0);
    EXPECT_EQ(client.Bind("beta:6002", 0), -4);
    EXPECT_STREQ(client.Host(), "alpha");
    EXPECT_EQ(client.Port(), 6001);
    EXPECT_EQ(client.Unbind(), 0);
    EXPECT_FALSE(client.IsBound());
}

TEST(ZetServiceClientCalls, NotBoundMakesNoCall) {
    ScriptedService service;
    ZetServiceClient client;
    MappingId m{};
    float v[4];
    int n = 0;
    char text[8];
    EXPECT_EQ(client.GetMappingSize(&n), -1002);
    EXPECT_EQ(client.AddFilter(m, 3), -1002);
    EXPECT_EQ(client.GetMappingEuler(m, v), -1002);
    EXPECT_EQ(client.GetAttributeString(0, 1, sizeof text, text), -1002);
    EXPECT_EQ(client.IsOpen(0), -1002);
    // LastOp starts at -1 and is overwritten by each call that reaches the service, so -1 here
    // means none did.
    EXPECT_EQ(service.LastOp(), -1);
}

TEST(ZetServiceClientCalls, NoServiceIsCallFailure) {
    ZetServiceClient client;
    // Set before Bind, because the limits apply to later binds only.
    client.SetTimeouts(std::chrono::milliseconds(500), std::chrono::milliseconds(500));
    // Binding to a dead port works; the missing service shows only as -1000 from the calls below.
    ASSERT_EQ(client.Bind("127.0.0.1", freePort()), 0);
    int n = 0;
    EXPECT_EQ(client.GetMappingSize(&n), -1000);
    EXPECT_EQ(client.AddFilter({}, 3), -1000);
    EXPECT_TRUE(client.IsBound()); // the binding stays as it is
}

// Each test starts with a bound client. Members are destroyed in reverse order, so the client goes
// before the service it talks to.
class ZetServiceClientAnswers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(client.Bind("127.0.0.1", service.Port()), 0); }
    ScriptedService service;
    ZetServiceClient client;
};

TEST_F(ZetServiceClientAnswers, ResultConventionAndIndexResults) {
    int32_t ret = 0;
    // The script holds ret by reference, so a new value changes the next answer without installing
    // a new script.
    service.Answer([&](uint16_t, NdrReader&, NdrWriter& w) {
        w.i32(ret);
        return 0u;
    });
    // Any nonzero result counts as true, negative ones included, and gives 0.
    for (int32_t r : {1, 7, -3}) {
        ret = r;
        EXPECT_EQ(client.ClearFilters({1, 2, 3}), 0) << r;
    }
    ret = 0;
    EXPECT_EQ(client.ClearFilters({1, 2, 3}), -1);
    // AddFilter and Procedure2 pass on the number itself when it is not negative, here 2 and 9.
    // Negative numbers become -1 whatever their size.
    ret = 2;
    EXPECT_EQ(client.AddFilter({0, 0, 0}, 3), 2);
    ret = -5;
    EXPECT_EQ(client.AddFilter({0, 0, 0}, 3), -1);
    ret = 9;
    EXPECT_EQ(client.Procedure2(1, 2), 9);
    ret = -9;
    EXPECT_EQ(client.Procedure2(1, 2), -1);
    EXPECT_EQ(service.LastOp(), zetservice::Procedure2);
}

TEST_F(ZetServiceClientAnswers, MappingTravelsAsThreeLongsAndStringsWithTerminator) {
    service.Answer([](uint16_t, NdrReader&, NdrWriter& w) {
        w.i32(1);
        return 0u;
    });
    EXPECT_EQ(client.SetFilterAttributeString({4, 5, 6}, 1, 0, "ab"), 0);
    // The request is a run of little-endian 32-bit values: the mapping 4, 5, 6, the filter 1 and
    // the attribute 0. Then 3 appears twice, as the length argument and as the array's own count.
    // It includes the terminator, so three bytes follow for "ab".
    const std::vector<uint8_t> expect = {4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 1,   0,   0, 0,
                                         0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0};
    EXPECT_EQ(service.LastIn(), expect);
    // The form without an argument must send a zero id, not an empty request.
    EXPECT_EQ(client.Procedure7(), 0);
    EXPECT_EQ(service.LastIn(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ZetServiceClientAnswers, ArraysTakeAtMostTheSizeAsked) {
    // The service answers count floats after the maximum count it chooses.
    uint32_t sent = 3;
    service.Answer([&](uint16_t, NdrReader&, NdrWriter& w) {
        std::vector<float> v(sent, 1.5f);
        w.u32(sent);
        for (float f : v) w.f32(f);
        w.i32(1);
        return 0u;
    });
    // The buffer is longer than the three floats asked for, and -7 marks places not written. A
    // good answer fills up to out[2] and leaves out[3] alone.
    float out[8];
    std::fill(std::begin(out), std::end(out), -7.0f);
    EXPECT_EQ(client.GetMappingEuler({}, out), 0);
    EXPECT_EQ(out[2], 1.5f);
    EXPECT_EQ(out[3], -7.0f);
    std::fill(std::begin(out), std::end(out), -7.0f);
    // One float too many, one too few, and a count whose size in bytes, 4 * 0x40000000, would wrap
    // to 0 in 32 bits. The last one replaces the script for good, so it has to stay at the end of
    // the list.
    for (uint32_t bad : {4u, 2u, 0x40000000u}) {
        sent = bad == 0x40000000u ? 0 : bad;
        if (bad == 0x40000000u) {
            service.Answer([](uint16_t, NdrReader&, NdrWriter& w) {
                w.u32(0x40000000u); // a count with nothing behind it
                w.i32(1);
                return 0u;
            });
        }
        EXPECT_EQ(client.GetMappingEuler({}, out), -1000) << bad;
        EXPECT_EQ(out[0], -7.0f) << "the buffer is written only from a good answer";
    }
}

TEST_F(ZetServiceClientAnswers, TextsAreTerminatedAndStubsChecked) {
    service.Answer([](uint16_t, NdrReader& r, NdrWriter& w) {
        // Skips the id and the attribute to reach the length the client asked for.
        r.i32();
        r.i32();
        const uint32_t n = uint32_t(r.i32());
        w.u32(n);
        for (uint32_t i = 0; i < n; ++i) w.u8('x'); // no terminator
        w.i32(1);
        return 0u;
    });
    // The service sends four characters for a size of 4. The client keeps three and puts the
    // terminator at index 3, while text[4] shows that nothing is written beyond the size asked.
    char text[6];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(client.GetAttributeString(0, 1, 4, text), 0);
    EXPECT_STREQ(text, "xxx");
    EXPECT_EQ(text[4], '#');

    // an answer cut short, one with bytes left over, and a fault
    service.Answer([](uint16_t, NdrReader&, NdrWriter& w) {
        w.u16(1);
        return 0u;
    });
    // The 5 must survive all the bad answers below: an out value is written only from a complete
    // answer.
    int n = 5;
    EXPECT_EQ(client.GetMappingSize(&n), -1000);
    service.Answer([](uint16_t, NdrReader&, NdrWriter& w) {
        // Sixteen bytes are more than this answer holds. Leftover bytes fail the call even though
        // the values in front could be read.
        for (int i = 0; i < 4; ++i) w.i32(1);
        return 0u;
    });
    EXPECT_EQ(client.GetMappingSize(&n), -1000);
    EXPECT_EQ(n, 5);
    // A nonzero status makes the service answer with a fault in place of a result.
    service.Answer([](uint16_t, NdrReader&, NdrWriter&) { return rpc::nca::kBadStubData; });
    EXPECT_EQ(client.GetMappingSize(&n), -1000);

    // descriptors: the name is terminated even when the service fills all 32 bytes
    service.Answer([](uint16_t, NdrReader&, NdrWriter& w) {
        AttributeDescriptor d{};
        d.id = 4;
        d.type = vktrack::kAttributeInt;
        d.count = 1;
        std::memset(d.name, 'n', sizeof d.name);
        w.u32(1);
        zetservice::WriteDescriptor(w, d);
        w.i32(1);
        return 0u;
    });
    AttributeDescriptor d{};
    EXPECT_EQ(client.GetAvailableAttributes(0, 1, &d), 0);
    EXPECT_EQ(d.id, 4);
    // 31 is the 32-byte field less the byte taken by the terminator; without it strlen would run
    // past the name.
    EXPECT_EQ(std::strlen(d.name), 31u);
}

// Both counts give -1, the same as a false answer, and not -1000, since no call was attempted. The
// vector really holds kMaxCount + 1 floats, so the pointer matches the larger count.
TEST_F(ZetServiceClientAnswers, RefusesCountsBeyondTheLimitWithoutCalling) {
    std::vector<float> big(zetservice::kMaxCount + 1);
    EXPECT_EQ(client.GetAttributeFloatArray(0, 1, -1, big.data()), -1);
    EXPECT_EQ(client.GetAttributeFloatArray(0, 1, int(big.size()), big.data()), -1);
    EXPECT_EQ(service.LastOp(), -1);
}

} // namespace

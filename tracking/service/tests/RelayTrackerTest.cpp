// The relay tracker: its control string, timer period and reads against a scripted service,
// including the pacing of reconnections and the one-message-per-problem rule.
#include "MessageLog.h"
#include "ScriptedService.h"
#include "ZetRelayTracker.h"

#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using vktest::NdrReader;
using vktest::NdrWriter;
using vktest::ScriptedService;

// Opens the device rate to the tests. The rate has to be set before Boot, which is where the timer
// period is worked out.
class Relay : public ZetRelayTracker {
public:
    void SetRate(int r) { deviceRate_ = r; }
};

// Copies the log's texts in index order, so tests can check both how many messages were written
// and what each one says.
std::vector<std::string> messages(MessageLog& log) {
    std::vector<std::string> out;
    for (int i = 0; i < log.Count(); ++i) {
        char text[MessageLog::kFormatSize] = {};
        log.GetEntry(unsigned(i), nullptr, nullptr, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

// A control string is a host name, a colon and three integers. A good string replaces the target
// and logs nothing, while a bad one adds one message and leaves the target alone.
TEST(RelayTracker, ControlStrings) {
    Relay r;
    MessageLog log;
    r.SetMessageLog(&log);
    ASSERT_TRUE(r.SendString("myhost:3,0,1"));
    char buf[64];
    ASSERT_TRUE(r.ControlString(buf, sizeof buf));
    EXPECT_STREQ(buf, "myhost:3, 0, 1");
    // Each of the three numbers is stored plus one in a byte of its own: 3, 0, 1 become 04, 01,
    // 02. The host plays no part in the value.
    EXPECT_EQ(r.Port(), 0x40102);
    EXPECT_TRUE(r.SendString("myhost:3, 0, 1")); // blanks after the commas

    // The first two strings have no host text before a colon and fail on the host name. The other
    // two have a host but not three readable integers, so they fail on the MID.
    EXPECT_FALSE(r.SendString(":3,0,1"));
    EXPECT_FALSE(r.SendString("nocolon"));
    EXPECT_FALSE(r.SendString("myhost:3,0"));
    EXPECT_FALSE(r.SendString("other:a,b,c"));
    const auto m = messages(log);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0], "Error parsing control string for hostname: :3,0,1");
    EXPECT_EQ(m[1], "Error parsing control string for hostname: nocolon");
    EXPECT_EQ(m[2], "Error parsing control string for MID: myhost:3,0");
    EXPECT_EQ(m[3], "Error parsing control string for MID: other:a,b,c");
    ASSERT_TRUE(r.ControlString(buf, sizeof buf));
    EXPECT_STREQ(buf, "myhost:3, 0, 1"); // the old target stays

    // A short buffer is not an error: five bytes take four characters and the terminator. Only a
    // null buffer or a zero size is refused.
    char small[5];
    ASSERT_TRUE(r.ControlString(small, sizeof small));
    EXPECT_STREQ(small, "myho");
    EXPECT_FALSE(r.ControlString(nullptr, 10));
    EXPECT_FALSE(r.ControlString(buf, 0));
}

// The period is 1000 / rate in whole milliseconds, so 120 gives 8 and 60 gives 16. A rate of 2000
// would give 0 and is raised to 1, and a rate of 0 falls back to 10.
TEST(RelayTracker, TimerPeriodFromTheRate) {
    const std::pair<int, int> cases[] = {{120, 8}, {1000, 1}, {2000, 1}, {0, 10}, {60, 16}};
    for (auto [rate, period] : cases) {
        Relay r;
        r.SetRate(rate);
        EXPECT_EQ(r.Boot(0), 1);
        EXPECT_EQ(r.PeriodMs(), period) << rate;
    }
    Relay r;
    EXPECT_EQ(r.SetComponents(0x8007), 0x8007u);
    EXPECT_EQ(r.SetStationMask(0xF, 4), 0u);
    char buf[4] = "x";
    // The status text is empty but still written, replacing the "x", and the call counts as a
    // success.
    EXPECT_TRUE(r.DeviceStatus(buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(r.DeviceStatus(nullptr, 4));
}

// A remote service with one mapping (id 7) whose Euler angles and units the test sets.
class RelayAgainstService : public ::testing::Test {
protected:
    void SetUp() override {
        // The script runs on a thread of the service while the test changes the flags, so flags
        // and counters are atomic.
        service.Answer([this](uint16_t op, NdrReader& r, NdrWriter& w) -> uint32_t {
            // Counted before the check of down, so refused calls are included in the pacing
            // checks.
            calls++;
            if (down.load()) return rpc::nca::kUnspecifiedReject;
            switch (op) {
            case zetservice::GetMapping:
                mappingCalls++;
                // The answer carries the id, the station and then the truth value. With
                // haveMapping false the numbers still travel, and only the last value tells the
                // relay that the mapping is missing.
                w.i32(7);
                w.i32(0);
                w.i32(haveMapping.load() ? 1 : 0);
                return 0;
            case zetservice::GetAttributeInt:
                // The id must be the 7 that GetMapping answered. The 3 sent back is what the relay
                // later reports as its units.
                EXPECT_EQ(r.i32(), 7);
                EXPECT_EQ(r.i32(), 5);
                w.i32(3);
                w.i32(1);
                return 0;
            case zetservice::GetFilterAttributeFloatArray: {
                if (stall.load()) std::this_thread::sleep_for(std::chrono::seconds(2));
                zetservice::ReadMapping(r);
                EXPECT_EQ(r.i32(), -1);
                EXPECT_EQ(r.i32(), 2);
                EXPECT_EQ(r.i32(), 3);
                w.u32(3);
                for (float f : {0.25f, -0.5f, 0.75f}) w.f32(f);
                w.i32(1);
                return 0;
            }
            default:
                w.i32(0);
                return 0;
            }
        });
        relay.SetMessageLog(&log);
        // Retry pacing follows this hand-driven clock, so reads made without advancing it fall at
        // the same instant.
        relay.SetClock(&clock);
        relay.SetServicePort(service.Port());
        relay.SetRate(1000);
        relay.SetComponents(2);
        // The numbers after the colon are the mapping, not a port; the port is given separately
        // through SetServicePort.
        ASSERT_TRUE(relay.SendString("127.0.0.1:0,0,1"));
        relay.Boot(0);
    }
    void TearDown() override { service.Stop(); } // before the flags its answers use

    ScriptedService service;
    std::atomic<int> calls{0}, mappingCalls{0};
    std::atomic<bool> down{false}, haveMapping{true}, stall{false};
    vk::ManualMonotonicClock clock;
    MessageLog log;
    Relay relay;
};

TEST_F(RelayAgainstService, FollowsTheRemoteMappingAndItsUnits) {
    double t = -1;
    EXPECT_EQ(relay.Read(&t), 1);
    EXPECT_GE(t, 0.0);
    const euler* e = relay.EulerOf(0);
    EXPECT_EQ(e->yaw, 0.25f);
    EXPECT_EQ(e->pitch, -0.5f);
    EXPECT_EQ(e->roll, 0.75f);
    EXPECT_EQ(relay.Units(), 3u);
    // The clock stands still, so no recheck falls due and each read costs just the call for the
    // angles.
    const int before = calls.load();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(relay.Read(nullptr), 1);
    EXPECT_EQ(calls.load() - before, 5); // one call per frame between the rechecks
    EXPECT_TRUE(log.Count() == 0);

    relay.SetComponents(1); // position only: nothing to carry
    EXPECT_EQ(relay.Read(nullptr), 0);
}

TEST_F(RelayAgainstService, MissingMappingIsLoggedOnceAndRetriesArePaced) {
    haveMapping = false;
    // With the clock stopped, only the first of the ten reads asks for the mapping; the rest
    // return 0 without a call.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(relay.Read(nullptr), 0);
    EXPECT_EQ(mappingCalls.load(), 1) << "a new target connects at once, then waits";
    // 600 ms is enough for one more attempt. It is made by the first of the three reads, and the
    // other two wait again.
    clock.AdvanceNs(600'000'000);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(relay.Read(nullptr), 0);
    EXPECT_EQ(mappingCalls.load(), 2);
    auto m = messages(log);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], "Sample: ZetService at 127.0.0.1 dosn't have mapping (0, 0, 1)");

    // A successful read ends the first problem, which is what lets the next failure be logged
    // anew.
    haveMapping = true;
    clock.AdvanceNs(600'000'000);
    EXPECT_EQ(relay.Read(nullptr), 1);
    // a connection that breaks later is a new problem: one more message, then paced retries
    down = true;
    EXPECT_EQ(relay.Read(nullptr), 0);
    clock.AdvanceNs(600'000'000);
    const int before = calls.load();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(relay.Read(nullptr), 0);
    // Ten reads lead to a single attempt, although the service refuses it at once.
    EXPECT_EQ(calls.load() - before, 1);
    EXPECT_EQ(messages(log).size(), 2u);
    down = false;
    clock.AdvanceNs(600'000'000);
    EXPECT_EQ(relay.Read(nullptr), 1);
}

TEST_F(RelayAgainstService, AStalledServiceCostsOneCallTimeout) {
    // Connecting first leaves only the call for the angles to stall, so the time measured is that
    // of one call.
    ASSERT_EQ(relay.Read(nullptr), 1);
    stall = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(relay.Read(nullptr), 0);
    // well inside the two seconds the service takes, so a stop request is not held up
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    stall = false;
}

// Each round advances the clock far enough for a new attempt, so three failed attempts still give
// one message. Its wording is the same as for a service that answers but lacks the mapping.
TEST(RelayTracker, UnreachableServiceLogsOnce) {
    MessageLog log;
    vk::ManualMonotonicClock clock;
    Relay relay;
    relay.SetMessageLog(&log);
    relay.SetClock(&clock);
    relay.SetServicePort(vktest::freePort());
    relay.SetRate(1000);
    relay.SetComponents(2);
    ASSERT_TRUE(relay.SendString("127.0.0.1:0,0,0"));
    relay.Boot(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(relay.Read(nullptr), 0);
        clock.AdvanceNs(600'000'000);
    }
    const auto m = messages(log);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], "Sample: ZetService at 127.0.0.1 dosn't have mapping (0, 0, 0)");
}

} // namespace

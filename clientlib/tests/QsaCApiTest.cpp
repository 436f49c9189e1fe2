// The qsa_ functions on the library's global connection, here an in-process engine or the null
// transport handed to it.
#include "qsa_api.h"

#include "EngineConnection.h"
#include "QsaLegacyLogs.h"
#include "QsaVaneNone.h"
#include "QsaVaneSelectInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Connection, counters and logs outlive a test, so the fixture installs its own transport and
// clears the counters before a test. The logs are not cleared and carry over.
class QsaCApi : public ::testing::Test {
protected:
    void SetUp() override { Use(&engine); }
    // The global connection must let go of engine, which is destroyed with the fixture, before
    // anything else uses the connection.
    void TearDown() override {
        globalQsaVaneSelectInterface.SelectNewInteface(QsaVaneSelectInterface::Undefined, nullptr,
                                                       0);
    }
    void Use(QsaVaneUni* t) {
        globalQsaVaneSelectInterface.UseExternalQVU(t);
        // Closing with -1 succeeds on the engine and clears what earlier calls left behind. It is
        // skipped for the null transport, where close fails and leaves the counters as they were.
        if (t == &engine) qsa_close(0, -1); // counters to 0
    }
    static void Log(MessageRing& log, const char* text) {
        // The log is shared between threads, so Add runs under the lock, which is released before
        // the test goes on to read.
        std::lock_guard lock(QsaLogLock());
        log.Add(text);
    }

    EngineConnection engine;
    QsaVaneNone none;
};

TEST_F(QsaCApi, Counters) {
    EXPECT_EQ(qsa_init(12, 0, 0, 9), -2); // refused: no counter changes
    EXPECT_EQ(qsa_fetch_value(0), 0);
    EXPECT_EQ(qsa_fetch_value(3), 0);

    // Value 0 counts successful inits less successful closes; values 1 and 3 are the third and
    // fourth arguments of the latest init. Two inits therefore give 2, 5 and 0x18004, and one
    // close brings value 0 back to 1.
    EXPECT_EQ(qsa_init(12, 0, 4, 7), 4);
    EXPECT_EQ(qsa_init(13, 1, 5, 0x18004), 5);
    EXPECT_EQ(qsa_fetch_value(0), 2);
    EXPECT_EQ(qsa_fetch_value(1), 5);
    EXPECT_EQ(qsa_fetch_value(3), 0x18004);
    EXPECT_EQ(qsa_close(0, 3), 1);
    EXPECT_EQ(qsa_fetch_value(0), 1);
    EXPECT_EQ(qsa_close(0, 99), -5); // failed: unchanged
    EXPECT_EQ(qsa_fetch_value(0), 1);

    struct {
        // Index 5 is refused with -2 although 4 and 63 are answered with 0, so the readable
        // indexes are not one unbroken range.
        int what, expected;
    } fixed[] = {{2, 0}, {4, 0}, {63, 0}, {5, -2}, {-1, -2}, {64, -2}};
    for (auto c : fixed) EXPECT_EQ(qsa_fetch_value(c.what), c.expected) << c.what;

    EXPECT_EQ(qsa_close(0, -1), 1);
    for (int what : {0, 1, 3}) EXPECT_EQ(qsa_fetch_value(what), 0) << what;
}

TEST_F(QsaCApi, EndReportsZeroOnSuccess) {
    ASSERT_EQ(qsa_init(12, 2, 3, 4), 3);
    // Switched without a close, so the counters of the init above are still there to be left alone
    // by the failure.
    Use(&none);
    EXPECT_EQ(qsa_end(), -1104); // failure passes through, counters stay
    EXPECT_EQ(qsa_fetch_value(0), 1);
    Use(&engine);
    // Use(&engine) has just closed everything and zeroed the counters; without this second init
    // qsa_end would have nothing to clear.
    ASSERT_EQ(qsa_init(12, 2, 3, 4), 3);
    // Closing everything through qsa_close answers 1, as in Counters; qsa_end turns that success
    // into 0 but passes negative codes on.
    EXPECT_EQ(qsa_end(), 0);
    for (int what : {0, 1, 3}) EXPECT_EQ(qsa_fetch_value(what), 0) << what;
    vkstandin::Listener l;
    ASSERT_TRUE(engine.Scene().GetListener(2, &l));
    // A closed listener stays in the scene with open false, so the lookup itself still succeeds.
    EXPECT_FALSE(l.open);
}

TEST_F(QsaCApi, FetchVersion) {
    char buf[64];
    // Ids 0 and -3 are answered by the library, ids 1 and 2 by the connection, hence v2.000 from
    // the engine for 2. The 15 characters of "VkClient v2.800" need length 16; one less gives the
    // bare number, and 3 cuts that to "2.". With length 1 the text is empty and the result is 0
    // instead of 1.
    struct {
        int id, length, result;
        const char* text;
    } cases[] = {
        {0, 16, 1, "VkClient v2.800"},
        {0, 15, 1, "2.800"},
        {-3, 64, 1, "VkClient v2.800"},
        {0, 3, 1, "2."},
        {0, 1, 0, ""},
        {1, 21, 1, "VkClient Int v2.800"}, // the connection's answer from here on
        {2, 64, 1, "Velkor3D Int v2.000"},
    };
    for (const auto& c : cases) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(qsa_fetch_version(c.id, buf, c.length), c.result) << c.id << " " << c.length;
        EXPECT_STREQ(buf, c.text) << c.id << " " << c.length;
    }
    EXPECT_EQ(qsa_fetch_version(-3, nullptr, 10), -1);
    EXPECT_EQ(qsa_fetch_version(2, nullptr, 10), -1);
    EXPECT_EQ(qsa_fetch_version(0, buf, 0), -2);
    EXPECT_EQ(qsa_fetch_version(5, buf, -1), -2);
}

TEST_F(QsaCApi, MessageAndErrorLogs) {
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    // Both logs must still be empty when this test starts. They belong to the process, so a test
    // that logs has to run after this one, as CountersFromSeveralThreads does.
    EXPECT_EQ(qsa_fetch_message(0, buf, sizeof buf), 0); // empty log
    EXPECT_EQ(qsa_fetch_message(-1, buf, sizeof buf), 0);
    // An empty log leaves the buffer untouched, without even a terminator.
    EXPECT_EQ(buf[0], 'x');
    // the server's name, whatever the log holds
    EXPECT_EQ(qsa_fetch_message(1000, buf, sizeof buf), 15);
    EXPECT_STREQ(buf, "Velkor3D Engine");
    EXPECT_EQ(qsa_fetch_message(1000, nullptr, 64), 0);

    Log(QsaMessageLog(), "one");
    Log(QsaMessageLog(), "two");
    Log(QsaMessageLog(), "three");
    // The index counts back from the newest message: 0 is the last one, 1 the last two, and a
    // negative or too large index gives the whole log. The result is the text length without the
    // terminator, so "two\r\nthree\r" is 11. A short buffer keeps the beginning: length 6 returns
    // "two\r\n" and loses the newer message.
    struct {
        int index, length, result;
        const char* text;
    } cases[] = {
        {-1, 64, 16, "one\r\ntwo\r\nthree\r"},
        {-5, 64, 16, "one\r\ntwo\r\nthree\r"},
        {0, 64, 6, "three\r"},
        {1, 64, 11, "two\r\nthree\r"},
        {1, 6, 5, "two\r\n"}, // cut to length - 1
        {7, 64, 16, "one\r\ntwo\r\nthree\r"},
        {0, 1, 0, ""},
    };
    for (const auto& c : cases) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(qsa_fetch_message(c.index, buf, c.length), c.result) << c.index;
        EXPECT_STREQ(buf, c.text) << c.index;
    }
    EXPECT_EQ(qsa_fetch_message(0, nullptr, 64), 0);
    EXPECT_EQ(qsa_fetch_message(1000, buf, sizeof buf), 15);
    EXPECT_STREQ(buf, "Velkor3D Engine");

    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(qsa_fetch_error(0, buf, sizeof buf), 0); // messages are not errors
    Log(QsaErrorLog(), "port failed");
    EXPECT_EQ(qsa_fetch_error(0, buf, 0), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(qsa_fetch_error(1000, buf, sizeof buf), 12); // no server question here
    EXPECT_STREQ(buf, "port failed\r");
    EXPECT_EQ(qsa_fetch_error(0, buf, sizeof buf), 12);
    EXPECT_STREQ(buf, "port failed\r");
}

TEST_F(QsaCApi, CountersFromSeveralThreads) {
    // the first call, which makes the transport, is already done: the threads share it
    const int before = QsaMessageLog().Count();
    std::vector<std::thread> threads;
    // Each thread opens and closes its own head t, so inits and closes balance and value 0 must
    // end at 0; an update lost between threads would leave it off.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                qsa_init(12, t, 4, t);
                qsa_fetch_value(0);
                qsa_close(12, t);
                std::lock_guard lock(QsaLogLock());
                QsaMessageLog().Add("step");
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(qsa_fetch_value(0), 0);
    char buf[16];
    EXPECT_EQ(qsa_fetch_message(0, buf, sizeof buf), 5);
    // 4 * 200 messages; the difference is taken because earlier tests in the process may have
    // logged too.
    EXPECT_EQ(QsaMessageLog().Count(), before + 800);
}

TEST_F(QsaCApi, ForwardsToTheEngine) {
    // The head values differ in size and sign so that swapped or dropped components show up in the
    // scene.
    const float head[6] = {1.5f, -2.25f, 3, 90, 10, -5};
    const float src[6] = {4, 5.5f, -6, 45, 0, 0};
    ASSERT_EQ(qsa_init(16, 3, 8, 0x8000), 8);
    EXPECT_EQ(qsa_locate_head(3, head), 1);
    EXPECT_EQ(qsa_locate_source(7, src), 1);
    EXPECT_EQ(qsa_amplfy_source(7, -12.5f), 1);
    EXPECT_EQ(qsa_select_source(7, 3), 1);
    EXPECT_EQ(qsa_direct_source(7, 0.25f, 0.75f), 1);
    float hs = 0.0875f;
    EXPECT_EQ(qsa_define_head(3, 4, 1, &hs), 1);
    float back = 0;
    EXPECT_EQ(qsa_query_head(3, 4, 1, &back), 1);
    EXPECT_EQ(back, hs);
    EXPECT_EQ(qsa_set_clock(0, 12.0), 1);
    double clock = 0;
    EXPECT_EQ(qsa_get_clock(0, &clock), 1);
    // The clock may run on between the two calls, so 12.0 is a lower limit.
    EXPECT_GE(clock, 12.0);

    // The scene is read directly, past the qsa_ functions, so matching errors in a setter and its
    // query cannot hide each other.
    vkstandin::Listener l;
    ASSERT_TRUE(engine.Scene().GetListener(3, &l));
    EXPECT_TRUE(l.open);
    EXPECT_EQ(l.driver, 16);
    EXPECT_EQ(l.flags, 0x8000);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(l.pose[size_t(i)], head[i]) << i;
    vkstandin::Source s;
    ASSERT_TRUE(engine.Scene().GetSource(7, &s));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.pose[size_t(i)], src[i]) << i;
    EXPECT_EQ(s.gainDb, -12.5f);
    EXPECT_EQ(s.channel, 3);
    EXPECT_EQ(s.directivity[0], 0.25f);
    EXPECT_EQ(s.directivity[1], 0.75f);

    QsaWaveHandle* w = qsa_open_wave("drums.wav", 1);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name, "drums.wav");
    EXPECT_EQ(qsa_ctrl_wave(7, w, 8, nullptr), 0);
    EXPECT_EQ(qsa_close_wave(w), 1);
}

// On the null transport every forwarding export answers its own operation's code, which shows
// that each reaches the operation it names, and passes the result through unchanged.
TEST_F(QsaCApi, EachExportReachesItsOperation) {
    Use(&none);
    float pose[6] = {};
    float level = 0;
    double t = 0;
    int v = 0;
    QsaPoseEx ex{};
    ex.size = kQsaPoseExSize;
    const unsigned char midi[] = {0x90, 0xFD};
    // A code is -1100 less the operation's ID, the form ErrorText splits into transport and
    // function: query_head is -1151, so ID 51. close and end share -1104 because both arrive at
    // the connection's close. The recorder functions answer 0 and client_nap 1, so those rows
    // carry no connection code.
    struct {
        const char* name;
        int expected;
        std::function<int()> call;
    } cases[] = {
        {"init", -1101, [] { return qsa_init(12, 0, 4, 0); }},
        {"update_audio", -1102, [] { return qsa_update_audio(); }},
        {"hold_audio", -1103, [] { return qsa_hold_audio(1); }},
        {"close", -1104, [] { return qsa_close(0, 0); }},
        {"end", -1104, [] { return qsa_end(); }},
        {"define_head", -1141, [&] { return qsa_define_head(0, 4, 1, &level); }},
        {"locate_head", -1106, [&] { return qsa_locate_head(0, pose); }},
        {"select_source", -1107, [] { return qsa_select_source(0, 1); }},
        {"direct_source", -1108, [] { return qsa_direct_source(0, 1, 2); }},
        {"define_source", -1142, [&] { return qsa_define_source(0, 11, 1, &level); }},
        {"locate_source", -1109, [&] { return qsa_locate_source(0, pose); }},
        {"amplfy_source", -1110, [] { return qsa_amplfy_source(0, -3); }},
        {"pmeter_source", -1111, [&] { return qsa_pmeter_source(0, &level); }},
        {"define_medium", -1143, [&] { return qsa_define_medium(0, 0, 1, &level); }},
        {"define_router", -1144, [&] { return qsa_define_router(0, 0, 1, &v); }},
        {"set_rel_pos", -1112, [] { return qsa_set_rel_pos(0, 1, 1, 2, 3); }},
        {"get_polar", -1113, [] { return qsa_get_polar(0, 1, 2); }},
        {"query_head", -1151, [&] { return qsa_query_head(0, 4, 1, &level); }},
        {"query_source", -1152, [&] { return qsa_query_source(0, 4, 1, &level); }},
        {"query_medium", -1156, [&] { return qsa_query_medium(0, 0, 1, &level); }},
        {"query_system", -1157, [&] { return qsa_query_system(0, 0, 1, &level); }},
        {"query_router", -1153, [&] { return qsa_query_router(0, 0, 1, &level); }},
        {"test_avane", -1121, [] { return qsa_test_avane(0); }},
        {"reset_avane", -1122, [] { return qsa_reset_avane(0); }},
        {"ctrl_wave", -1139, [] { return qsa_ctrl_wave(0, nullptr, 7, nullptr); }},
        {"close_wave", -1140, [] { return qsa_close_wave(nullptr); }},
        {"set_clock", -1124, [] { return qsa_set_clock(0, 1.0); }},
        {"get_clock", -1125, [&] { return qsa_get_clock(0, &t); }},
        {"sync_clock", -1126, [] { return qsa_sync_clock(0, 1, 2.0); }},
        {"queue_events", -1127, [] { return qsa_queue_events(0, 1.0, 2); }},
        {"set_events", -1128, [] { return qsa_set_events(); }},
        {"clear_events", -1129, [] { return qsa_clear_events(0, 1.0, 2.0); }},
        {"load_events", -1147, [] { return qsa_load_events(0, "a.evl"); }},
        {"save_events", -1148, [] { return qsa_save_events(0, "a.evl"); }},
        {"send_midi", -1130, [&] { return qsa_send_midi(0, midi); }},
        {"set_midi", -1131, [] { return qsa_set_midi(0, 3, "p.syx"); }},
        {"msg_midi", -1132, [] { return qsa_msg_midi(0, 1, 2, 60, 100); }},
        {"define_dplr", -1158, [] { return qsa_define_dplr(0, 1, 2); }},
        {"set_dplr", -1159, [] { return qsa_set_dplr(-1, 10); }},
        {"locate_head_ex", -1154, [&] { return qsa_locate_head_ex(0, &ex); }},
        {"locate_source_ex", -1155, [&] { return qsa_locate_source_ex(0, &ex); }},
        {"create_recorder", 0, [&] { return qsa_create_recorder(nullptr, &v); }},
        {"ctrl_recorder", 0, [] { return qsa_ctrl_recorder(1, 2); }},
        {"save_recording", 0, [] { return qsa_save_recording(1, "r.wav"); }},
        {"destroy_recorder", 0, [] { return qsa_destroy_recorder(1); }},
        {"client_nap", 1, [] { return qsa_client_nap(0); }},
    };
    for (auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
    // A pointer result has no room for a code, so failure is null.
    EXPECT_EQ(qsa_open_wave("a.wav", 0), nullptr);
    char buf[32];
    EXPECT_EQ(qsa_fetch_version(2, buf, sizeof buf), 1); // shared body, the query having failed
    // 2.800 is the library's own version, used because the server could not be asked; the engine
    // answered 2.000 to the same id in FetchVersion.
    EXPECT_STREQ(buf, "Velkor3D Int v2.800");
    EXPECT_EQ(QsaVaneUniVersion(), 2.8f);
}

} // namespace

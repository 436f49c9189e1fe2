/*
 * Checks the transport that does nothing: each operation must answer a fixed code at once,
 * whatever its arguments. The first test calls the operations through the `QsaVaneUni` interface,
 * mostly from a table of closures, and handles separately those that return no plain integer. The
 * second test checks that the function numbers and names in `QsaFn` convert both ways.
 */
#include "QsaVaneNone.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(QsaVaneNone, EveryOperationAnswersItsCode) {
    QsaVaneNone n;
    // Calling through the base reference checks the overrides that real callers reach, not just
    // the methods of the concrete class.
    QsaVaneUni& u = n;
    float pose[6] = {};
    float level = 0;
    double t = 0;
    char buf[32];
    QsaPoseEx ex{};
    ex.size = 168;
    QsaWaveHandle h{};
    const unsigned char midi[] = {0xFD};
    // Each row pairs a call with its expected answer. The closures capture the locals above by
    // reference, so those must be declared before the table and stay alive until the loop has run.
    struct Case {
        const char* name;
        std::function<int()> call;
        int code;
    } cases[] = {
        {"init", [&] { return u.init(12, 0, 4, 0); }, -1101},
        {"update_audio", [&] { return u.update_audio(); }, -1102},
        {"hold_audio", [&] { return u.hold_audio(1); }, -1103},
        {"close", [&] { return u.close(-1, -1); }, -1104},
        {"define_head", [&] { return u.define_head(0, 4, 1, &level); }, -1141},
        {"locate_head", [&] { return u.locate_head(0, pose); }, -1106},
        {"select_source", [&] { return u.select_source(0, 1); }, -1107},
        {"direct_source", [&] { return u.direct_source(0, 1, 2); }, -1108},
        {"define_source", [&] { return u.define_source(0, 2, 0, nullptr); }, -1142},
        {"locate_source", [&] { return u.locate_source(0, pose); }, -1109},
        {"amplfy_source", [&] { return u.amplfy_source(0, -6); }, -1110},
        {"pmeter_source", [&] { return u.pmeter_source(0, &level); }, -1111},
        {"define_medium", [&] { return u.define_medium(0, 0, 1, &level); }, -1143},
        {"define_router", [&] { return u.define_router(0, 0, 1, nullptr); }, -1144},
        {"set_rel_pos", [&] { return u.set_rel_pos(0, 1, 1, 2, 3); }, -1112},
        {"get_polar", [&] { return u.get_polar(0, 1, 2); }, -1113},
        {"query_head", [&] { return u.query_head(0, 22, 0, nullptr); }, -1151},
        {"query_source", [&] { return u.query_source(0, 1, 1, &level); }, -1152},
        {"query_medium", [&] { return u.query_medium(0, 0, 1, &level); }, -1156},
        {"query_router", [&] { return u.query_router(0, 1, 1, buf); }, -1153},
        {"query_system", [&] { return u.query_system(0, 1, 1, &level); }, -1157},
        {"test_avane", [&] { return u.test_avane(0); }, -1121},
        {"reset_avane", [&] { return u.reset_avane(0); }, -1122},
        {"fetch_message", [&] { return u.fetch_message(1000, buf, 32); }, -1114},
        {"fetch_error", [&] { return u.fetch_error(0, buf, 32); }, -1115},
        {"fetch_value", [&] { return u.fetch_value(1); }, -1117},
        {"ctrl_wave", [&] { return u.ctrl_wave(0, &h, 4, nullptr); }, -1139},
        {"close_wave", [&] { return u.close_wave(nullptr); }, -1140},
        {"set_clock", [&] { return u.set_clock(0, 1.0); }, -1124},
        {"get_clock", [&] { return u.get_clock(0, &t); }, -1125},
        {"sync_clock", [&] { return u.sync_clock(0, 0, 1.0); }, -1126},
        {"queue_events", [&] { return u.queue_events(0, 1.0, 0); }, -1127},
        {"set_events", [&] { return u.set_events(); }, -1128},
        {"clear_events", [&] { return u.clear_events(0, 0, 1); }, -1129},
        {"load_events", [&] { return u.load_events(0, "x"); }, -1147},
        {"save_events", [&] { return u.save_events(0, "x"); }, -1148},
        {"send_midi", [&] { return u.send_midi(0, midi); }, -1130},
        {"set_midi", [&] { return u.set_midi(0, 0, "x"); }, -1131},
        {"msg_midi", [&] { return u.msg_midi(0, 1, 0, 60, 100); }, -1132},
        {"define_dplr", [&] { return u.define_dplr(0, 0, 1); }, -1158},
        {"set_dplr", [&] { return u.set_dplr(-1, 10); }, -1159},
        {"locate_head_ex", [&] { return u.locate_head_ex(0, &ex); }, -1154},
        {"locate_source_ex", [&] { return u.locate_source_ex(0, &ex); }, -1155},
        {"WriteFileChunk", [&] { return u.WriteFileChunk("a", 0, 0, 0, nullptr); }, 8},
        {"QueryFile",
         [&] {
             unsigned s = 0;
             return u.QueryFile("a", 2, 0, &s, nullptr);
         },
         8},
        {"RenameFile", [&] { return u.RenameFile("a", 0, "b", 0); }, 8},
        {"RemoveFile", [&] { return u.RemoveFile("a", 0); }, 8},
        {"client_nap", [&] { return u.client_nap(0); }, 1},
    };
    // The row's name is added to the message because the failing line is the same for every case.
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.name;

    // These two return nothing, so the test can only show that they come back.
    u.close_all();
    u.UpdateDatabaseEntry("x", 0);
    EXPECT_EQ(u.open_wave("x", 0), nullptr);
    QsaWaveOpenDesc d{};
    EXPECT_EQ(u.open_wave_ex("x", &d, 52), nullptr);
    QsaServerDescription sd{};
    EXPECT_FALSE(u.ServerDescription(0, &sd));
    ServerAddress a = u.MakeAddress4(0);
    int v = 0;
    EXPECT_FALSE(u.GetInt(a, 3, &v));
    EXPECT_FALSE(u.SetInt(a, 3, 9));
    int cfg[12] = {48};
    int id = 0;
    EXPECT_EQ(u.create_recorder(cfg, &id), -2);

    QsaConnectionDescription cd{};
    // The address is filled beforehand to show that this transport writes only its name. The
    // serial transport, by contrast, overwrites the address with an empty string.
    std::snprintf(cd.address, sizeof cd.address, "%s", "kept");
    EXPECT_TRUE(u.ConnectionDescription(&cd));
    EXPECT_STREQ(cd.transport, "None");
    EXPECT_STREQ(cd.address, "kept");
}

// Numbers may have gaps, so those without a name are skipped. For the rest, the round trip also
// proves that no two numbers share a name, since `FromName` can return only one of them.
TEST(QsaVaneNone, FunctionNamesRoundTrip) {
    for (int f = 1; f <= 60; ++f) {
        const char* n = QsaFn::Name(f);
        if (n) {
            EXPECT_EQ(QsaFn::FromName(n), f) << n;
        }
    }
    EXPECT_STREQ(QsaFn::Name(50), "Execute");
    EXPECT_EQ(QsaFn::Name(45), nullptr);
    // An unknown name gives 0, which is why the loop starts at 1: 0 cannot serve as a function
    // number.
    EXPECT_EQ(QsaFn::FromName("nonsense"), 0);
}

} // namespace

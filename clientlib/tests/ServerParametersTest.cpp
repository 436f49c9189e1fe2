// Typed parameter calls, waves, recorders and the event clock, end to end through Execute and
// the wave messages over TCP to vkrenderd (in a network namespace of its own per test).
#include "QsaVaneTCP.h"
#include "VkrenderdFixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// A set and a get travel as the same operation, with equal id, kind, class and command, so the
// loop can check both logged lines against one pattern. The tool prints the return value first
// and, for a get, the value read on a second line: "1" then "9".
TEST(ServerParameters, SetIntThenGetIntThroughVkcall) {
    Server s;
    ASSERT_TRUE(s.ready);
    auto r = vkcall({"SetInt", "4:0", "3", "9"});
    EXPECT_EQ(r.out, "1\n") << r.err;
    r = vkcall({"GetInt", "4:0", "3"});
    EXPECT_EQ(r.out, "1\n9\n") << r.err;
    auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) {
        EXPECT_NE(l.find(R"("op":"Execute","id":50,"kind":4,"class":1,"command":3)"),
                  std::string::npos)
            << l;
        EXPECT_NE(l.find(R"("address":[0])"), std::string::npos) << l;
    }
    EXPECT_NE(lines[0].find(R"("ints":[9])"), std::string::npos) << lines[0];
    // The comma in the pattern pins the list as empty: a get is told from a set only by carrying
    // no value.
    EXPECT_NE(lines[1].find(R"("ints":[],)"), std::string::npos) << lines[1];
}

// One address serves nearly all blocks, and each type gets its own command number, so a block
// never meets a value left by another. The status checks near the end rely on the int stored under
// command 1 here.
TEST(ServerParameters, TypedCallsRoundTrip) {
    Server s;
    ASSERT_TRUE(s.ready);
    QsaVaneTCP t(nullptr, 1);
    ServerAddress a = t.MakeAddress6(1, 2, 3);
    int i = 0;
    EXPECT_FALSE(t.GetInt(a, 1, &i)); // nothing stored yet
    EXPECT_TRUE(t.SetInt(a, 1, -42));
    EXPECT_TRUE(t.GetInt(a, 1, &i));
    EXPECT_EQ(i, -42);
    // another address does not see it
    EXPECT_FALSE(t.GetInt(t.MakeAddress6(1, 2, 4), 1, &i));

    double d = 0;
    EXPECT_TRUE(t.SetDouble(a, 2, 0.125));
    EXPECT_TRUE(t.GetDouble(a, 2, &d));
    EXPECT_EQ(d, 0.125);

    char text[8];
    int n = -1;
    EXPECT_TRUE(t.SetText(a, 3, "a longer text"));
    EXPECT_TRUE(t.GetText(a, 3, text, sizeof text, &n));
    // Thirteen characters are stored, but the 8-byte buffer holds seven and the terminator; the
    // get still succeeds and cuts the text.
    EXPECT_STREQ(text, "a longe");

    const double reals[3] = {1, 2, 3};
    double back[2] = {};
    EXPECT_TRUE(t.SetDoubleArray(a, 4, reals, 3));
    EXPECT_TRUE(t.GetDoubleArray(a, 4, back, 2, &n));
    // Three values are stored and there is room for two, so the count is what was copied, not what
    // exists.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(back[1], 2);
    EXPECT_TRUE(t.SetDoubleArray(a, 4, nullptr, 0)); // class 7: emptied
    EXPECT_TRUE(t.GetDoubleArray(a, 4, back, 2, &n));
    EXPECT_EQ(n, 0);
    // A null pointer is accepted only with a count of 0, as above; with a count of 2 there would
    // be nothing to read from.
    EXPECT_FALSE(t.SetDoubleArray(a, 4, nullptr, 2));

    const int ints[4] = {4, 3, 2, 1};
    int ib[4] = {};
    EXPECT_TRUE(t.SetIntArray(a, 5, ints, 4));
    EXPECT_TRUE(t.GetIntArray(a, 5, ib, 4, &n));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(ib[3], 1);
    // Unlike the double array, an int array cannot be emptied by a set of length 0.
    EXPECT_FALSE(t.SetIntArray(a, 5, ints, 0));

    bool flag = false;
    EXPECT_FALSE(t.GetFlag(a, 6, &flag));
    EXPECT_TRUE(t.SetFlag(a, 6, true));
    EXPECT_TRUE(t.GetFlag(a, 6, &flag));
    EXPECT_TRUE(flag);

    EXPECT_TRUE(t.SetText(a, 7, "seven"));
    int value = 0;
    // A text stored by SetText alone is enough for the combined get to succeed.
    EXPECT_TRUE(t.GetTextAndInt(a, 7, text, sizeof text, &n, &value));
    EXPECT_STREQ(text, "seven");

    // The three answers form a scale: 2 where this command holds a value, 1 where the address is
    // known but command 99 was never set, 0 for an address nothing was stored under. Starting at
    // -1 shows that the call wrote its result.
    int status = -1;
    EXPECT_TRUE(t.GetStatus(a, 1, &status));
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(t.GetStatus(a, 99, &status));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(t.GetStatus(t.MakeAddress9(5, 5), 1, &status));
    EXPECT_EQ(status, 0);

    EXPECT_FALSE(t.GetCommandText(a, text, sizeof text, &n));
    EXPECT_TRUE(t.SendCommandText(a, "go", 4));
    EXPECT_TRUE(t.GetCommandText(a, text, sizeof text, &n));
    EXPECT_STREQ(text, "go");
    // The count read back is the length of "go", not the 4 passed when sending.
    EXPECT_EQ(n, 2);

    ServerAddress list = t.MakeAddress1();
    int id1 = 0, id2 = 0;
    EXPECT_TRUE(t.CreateByName(list, "first", &id1));
    EXPECT_TRUE(t.CreateByName(list, "second", &id2));
    EXPECT_NE(id1, id2);
    int ids[8] = {};
    // Ids come back in the order of creation, which the next checks depend on.
    EXPECT_TRUE(t.ListIds(list, ids, 8, &n));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ids[0], id1);
    EXPECT_EQ(ids[1], id2);
    EXPECT_TRUE(t.ListIds(list, ids, 1, &n));
    EXPECT_EQ(n, 1);
}

// Refused calls come first and a single valid message last. Had one of the refused calls gone out,
// the server's log would hold more than that one line.
TEST(ServerParameters, InvalidAddressesAndPointersNeverReachTheServer) {
    Server s;
    ASSERT_TRUE(s.ready);
    QsaVaneTCP t(nullptr, 1);
    int i = 0, n = 5;
    ServerAddress bad = t.MakeAddress5(1, 2, nullptr, 4);
    EXPECT_EQ(bad.kind, 0);
    EXPECT_FALSE(t.GetInt(bad, 1, &i));
    // Addresses built by hand bypass the MakeAddress functions, so SetInt itself has to refuse
    // them.
    EXPECT_FALSE(t.SetInt(ServerAddress{17, 0, {}}, 1, 1));
    EXPECT_FALSE(t.SetInt(ServerAddress{3, 6, {}}, 1, 1));
    EXPECT_FALSE(t.GetInt(t.MakeAddress2(1), 1, nullptr));
    EXPECT_FALSE(t.SetText(t.MakeAddress2(1), 1, nullptr));
    EXPECT_FALSE(t.ListIds(bad, &i, 1, &n));
    // The count started at 5, so 0 shows that a refused list call still clears it.
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(t.GetIntArray(t.MakeAddress2(1), 1, &i, -1, &n));
    int config[12] = {44};
    // A config refused for its content gives -1, a null pointer gives 0, so a caller can tell the
    // two apart.
    EXPECT_EQ(t.create_recorder(config, &i), -1);
    EXPECT_EQ(t.create_recorder(nullptr, &i), 0);
    EXPECT_EQ(t.create_recorder(config, nullptr), 0);
    EXPECT_EQ(t.test_avane(0), 1); // the one message of this test
    auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("test_avane"), std::string::npos);
}

TEST(ServerParameters, RecorderRoundTrip) {
    Server s;
    ASSERT_TRUE(s.ready);
    QsaVaneTCP t(nullptr, 1);
    // The nine elements not named are zero, and all twelve are sent, as the logged create line
    // shows.
    int config[12] = {48, 2, 48000};
    int id = 0, id2 = 0;
    EXPECT_EQ(t.create_recorder(config, &id), 1);
    EXPECT_EQ(t.create_recorder(config, &id2), 1);
    EXPECT_NE(id, id2);
    EXPECT_EQ(t.ctrl_recorder(id, 1), 1);
    EXPECT_EQ(t.ctrl_recorder(id, 2), 1);
    EXPECT_EQ(t.save_recording(id, "take1.wav"), 1);
    // The recorder still exists here, so the 0 is due to the empty name alone.
    EXPECT_EQ(t.save_recording(id, ""), 0);
    EXPECT_EQ(t.destroy_recorder(id), 1);
    // Once destroyed, an id is dead for both a second destroy and further control.
    EXPECT_EQ(t.destroy_recorder(id), 0);
    EXPECT_EQ(t.ctrl_recorder(id, 1), 0);
    std::string create = vktest::WaitForFileLine(s.journal, R"("class":8,"command":1)");
    EXPECT_NE(create.find(R"("kind":0)"), std::string::npos) << create;
    EXPECT_NE(create.find(R"("ints":[48,2,48000,0,0,0,0,0,0,0,0,0])"), std::string::npos) << create;
    std::string save = vktest::WaitForFileLine(s.journal, R"("class":8,"command":3)");
    // Creating has no id yet and uses kind 0; later calls address the recorder by its id under
    // kind 11.
    EXPECT_NE(save.find(R"("kind":11)"), std::string::npos) << save;
    EXPECT_NE(save.find(R"("address":[)" + std::to_string(id) + "]"), std::string::npos) << save;
    EXPECT_NE(save.find(R"("text":"take1.wav")"), std::string::npos) << save;
}

TEST(ServerParameters, WaveLoopedQueriedAndClosed) {
    Server s;
    ASSERT_TRUE(s.ready);
    QsaVaneTCP t(nullptr, 1);
    QsaWaveHandle* h = t.open_wave("voice.wav", 3);
    ASSERT_NE(h, nullptr);
    int number = h->waveNumber();
    EXPECT_GT(number, 0);
    EXPECT_EQ(h->real20, 48000.0f);
    EXPECT_STREQ(h->name, "voice.wav");
    // The control message has no field for this value, so it must survive each refresh of the
    // handle from the server's reply.
    h->user = 0x12345678;
    int loop = 1;
    EXPECT_EQ(t.ctrl_wave(2, h, 1, &loop), 1);
    EXPECT_EQ(h->values[0], 1); // playing
    EXPECT_EQ(h->values[1], 1); // looping
    EXPECT_EQ(h->values[2], 2); // on source 2
    EXPECT_EQ(t.ctrl_wave(2, h, 8, nullptr), 1);
    EXPECT_EQ(h->waveNumber(), number);
    EXPECT_GE(h->real24, 0.0f); // play position
    EXPECT_EQ(h->user, 0x12345678);
    EXPECT_STREQ(h->name, "voice.wav");
    EXPECT_EQ(t.ctrl_wave(2, h, 2, nullptr), 1);
    EXPECT_EQ(h->values[0], 0); // stopped
    EXPECT_EQ(h->user, 0x12345678);
    // Command 7 is accepted without a handle, so a null wave is not an error in itself.
    EXPECT_EQ(t.ctrl_wave(0, nullptr, 7, nullptr), 1);
    EXPECT_EQ(t.close_wave(h), 1);
    std::string ctrl = vktest::WaitForFileLine(s.journal, R"("op":"ctrl_wave")");
    // The whole line is compared, so an added, renamed or reordered field fails the test. It is
    // the first of the four control calls, the only one with a value.
    EXPECT_EQ(ctrl, R"({"op":"ctrl_wave","id":39,"source":2,"wave":)" + std::to_string(number) +
                        R"(,"command":1,"text":null,"value":[1],"floats":[]})");
    std::string close = vktest::WaitForFileLine(s.journal, R"("op":"close_wave")");
    EXPECT_EQ(close, R"({"op":"close_wave","id":40,"wave":)" + std::to_string(number) + "}");
    EXPECT_EQ(t.open_wave("", 0), nullptr); // refused by the server
}

TEST(ServerParameters, ClockRunsFromTheSetValue) {
    Server s;
    ASSERT_TRUE(s.ready);
    QsaVaneTCP t(nullptr, 1);
    // Taken before the clock is set, so the measured time covers at least what the clock ran. If
    // setting ends at 0.01 s and the last read at 0.03 s, the clock shows at most 100.03.
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(t.set_clock(0, 100.0), 1);
    double first = 0, second = 0;
    EXPECT_EQ(t.get_clock(0, &first), 1);
    EXPECT_EQ(t.get_clock(0, &second), 1);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_GE(first, 100.0);
    EXPECT_GE(second, first);
    EXPECT_LE(second, 100.0 + elapsed);
    EXPECT_EQ(t.sync_clock(0, 1, 5.0), 1);
    EXPECT_EQ(t.get_clock(0, &first), 1);
    // The clock only ran forward from 100, so a smaller reading proves that the sync replaced the
    // earlier setting.
    EXPECT_LT(first, 100.0);
}

} // namespace

int main(int argc, char** argv) {
    // This must come first: it parses the flags, and the check below reads list_tests.
    testing::InitGoogleTest(&argc, argv);
    // listing the tests needs no namespace; running them does
    if (!vktest::EnterPrivateNetwork() && !GTEST_FLAG_GET(list_tests)) return 1;
    return RUN_ALL_TESTS();
}

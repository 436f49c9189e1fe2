// A sequence slaved to MIDI time code arriving through a JACK server of the test's own.
#include "JackTestServer.h"
#include "SequencerJournal.h"

#include <gtest/gtest.h>

#include <thread>

using namespace seqtest;

namespace {

TEST(SequencerJack, MidiTimeCodeThroughJackLocatesThenAFullFrameStops) {
    if (!vktest::OnPath("jackd")) GTEST_SKIP() << "no jackd";
    vktest::JackTestServer jack(64);
    ASSERT_TRUE(jack.WaitReady()) << jack.Err();
    RenderServer server;
    ASSERT_TRUE(server.ok);
    WriteWalk(server.dir / "walk.seq", 200, 0.05);
    std::map<std::string, std::string> env = {{"JACK_DEFAULT_SERVER", jack.Name()},
                                              {"JACK_NO_AUDIO_RESERVATION", "1"}};
    auto playEnv = env;
    for (auto& kv : server.Env()) playEnv[kv.first] = kv.second;
    playEnv["VK_MIDI_IN1"] = "jack:vkseq:mtc";
    vktest::BackgroundProcess play({vktest::BinDir() + "/vkseq", "play",
                                    (server.dir / "walk.seq").string(), "--mtc", "1", "--for", "8"},
                                   playEnv);
    ASSERT_TRUE(play.WaitForOutput("ready")) << play.Err();
    const std::string send = vktest::BinDir() + "/vkmidisend";
    auto mtc = vktest::RunProcess(
        {send, "--out", "jack:vkseq:mtc", "--mtc", "25", "--from", "00:00:03:00", "--for", "5"},
        env);
    ASSERT_EQ(mtc.exitCode, 0) << mtc.err;
    // a server that misses a cycle may drop a message: the full frame goes again until the
    // event clock stops
    const fs::path journal = server.dir / "j";
    bool stopped = false;
    for (int again = 0; !stopped && again < 4; ++again) {
        auto full = vktest::RunProcess(
            {send, "--out", "jack:vkseq:mtc", "--full-frame", "00:00:00:00"}, env);
        ASSERT_EQ(full.exitCode, 0) << full.err;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<Line> now = ReadJournal(journal);
        std::vector<Line> walk = WalkLocates(now);
        if (walk.empty()) continue;
        auto last = std::find_if(now.begin(), now.end(),
                                 [&](const Line& l) { return l.raw == walk.back().raw; });
        stopped = std::any_of(last, now.end(),
                              [](const Line& l) { return l.op == "set_clock" && l.time < -1e38; });
    }
    EXPECT_TRUE(stopped);
    const int code = play.Wait(std::chrono::seconds(15));
    if (code != 0)
        std::system(("gdb -p " + std::to_string(play.Pid()) +
                     " -batch -ex 'thread apply all bt' > /tmp/vkseq_bt.txt 2>&1")
                        .c_str());
    EXPECT_EQ(code, 0) << play.Err();

    std::vector<Line> walk = WalkLocates(server.Journal());
    ASSERT_GT(walk.size(), 50u);
    // the first whole time code seen: 3.0 s, or a frame pair later when one was lost
    EXPECT_GE(walk[0].pose[0], 3.0) << walk[0].raw;
    EXPECT_LE(walk[0].pose[0], 3.4) << walk[0].raw;
    EXPECT_GT(walk.back().pose[0], 7.0) << walk.back().raw;
    EXPECT_LT(walk.back().pose[0], 8.5) << walk.back().raw;
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

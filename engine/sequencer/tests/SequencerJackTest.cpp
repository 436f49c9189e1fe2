// A sequence slaved to MIDI time code arriving through a JACK server of the test's own.
#include "JackTestServer.h"
#include "SequencerJournal.h"

#include <gtest/gtest.h>

#include <thread>

using namespace seqtest;

namespace {

// One exchange: time code from 3 s for 5 s, then a full frame at 0 (sent again while the event
// clock has not stopped: a server that misses a cycle may drop a message). Empty, or why the
// exchange did not go through; the journal's walk locates in `walk`.
std::string exchange(std::vector<Line>& walk) {
    vktest::JackTestServer jack(64);
    if (!jack.WaitReady()) return "jackd did not start: " + jack.Err();
    RenderServer server;
    if (!server.ok) return "vkrenderd did not start";
    WriteWalk(server.dir / "walk.seq", 400, 0.05); // ends at 19.95 s, far beyond the time code
    std::map<std::string, std::string> env = {{"JACK_DEFAULT_SERVER", jack.Name()},
                                              {"JACK_NO_AUDIO_RESERVATION", "1"}};
    auto playEnv = env;
    for (auto& kv : server.Env()) playEnv[kv.first] = kv.second;
    playEnv["VK_MIDI_IN1"] = "jack:vkseq:mtc";
    vktest::BackgroundProcess play({vktest::BinDir() + "/vkseq", "play",
                                    (server.dir / "walk.seq").string(), "--mtc", "1", "--for",
                                    "15"},
                                   playEnv);
    if (!play.WaitForOutput("ready")) return "vkseq: " + play.Err();
    const std::string send = vktest::BinDir() + "/vkmidisend";
    auto mtc = vktest::RunProcess(
        {send, "--out", "jack:vkseq:mtc", "--mtc", "25", "--from", "00:00:03:00", "--for", "5"},
        env, std::chrono::seconds(15));
    if (mtc.exitCode != 0) return "vkmidisend --mtc: " + mtc.err;
    bool stopped = false;
    for (int again = 0; !stopped && again < 4; ++again) {
        auto full =
            vktest::RunProcess({send, "--out", "jack:vkseq:mtc", "--full-frame", "00:00:00:00"},
                               env, std::chrono::seconds(10));
        if (full.exitCode != 0) return "vkmidisend --full-frame: " + full.err;
        // stopped: no walk locate comes any more (a seek stops the clock too, but playing goes
        // on after it), and the server's clock was never set to a time the walk does not have
        auto lastStop = [&](std::string* lastLocate) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<Line> now = ReadJournal(server.dir / "j");
            std::vector<Line> w = WalkLocates(now);
            if (w.empty()) return false;
            *lastLocate = w.back().raw;
            return std::none_of(now.begin(), now.end(), [](const Line& l) {
                return l.op == "set_clock" && !(l.time >= -0.001 && l.time <= 100);
            });
        };
        std::string before, after;
        stopped = lastStop(&before) && lastStop(&after) && before == after;
    }
    if (!stopped) return "the event clock did not stop after the full frame";
    const int code = play.Wait(std::chrono::seconds(25));
    if (code != 0) return "vkseq ended with " + std::to_string(code) + ": " + play.Err();
    walk = WalkLocates(server.Journal());
    return {};
}

TEST(SequencerJack, MidiTimeCodeThroughJackLocatesThenAFullFrameStops) {
    if (!vktest::OnPath("jackd")) GTEST_SKIP() << "no jackd";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // a sanitizer build's client misses its cycles of 64 frames and is put out by the server;
    // the sequencer's side of the exchange runs under the sanitizers through a FIFO
    GTEST_SKIP() << "JACK exchange not timed in sanitizer builds";
#endif
    std::vector<Line> walk;
    std::string why;
    // a JACK server on a loaded machine may put out a client that misses its cycle
    for (int attempt = 0; attempt < 3; ++attempt)
        if ((why = exchange(walk)).empty()) break;
    ASSERT_EQ(why, "");
    ASSERT_GT(walk.size(), 50u);
    // the first whole time code seen: 3.0 s, or a frame pair later when one was lost
    EXPECT_GE(walk[0].pose[0], 3.0) << walk[0].raw;
    EXPECT_LE(walk[0].pose[0], 3.4) << walk[0].raw;
    EXPECT_GT(walk.back().pose[0], 7.0) << walk.back().raw;
    EXPECT_LT(walk.back().pose[0], 12.0) << walk.back().raw; // stopped by the full frame
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

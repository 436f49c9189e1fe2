// Time code from vkmidisend to mtcwatch through a real FIFO and through a JACK server (dummy
// backend): the play head is sought to where the time code starts, plays on without further
// seeks, and a full frame after ten thousand note-ons still stops and rewinds it.
#include "BackgroundProcess.h"
#include "JackTestServer.h"
#include "MidiIn.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <jack/midiport.h>

#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesWith(const std::string& out, const std::string& start) {
    std::vector<std::string> r;
    for (const auto& l : vktest::Lines(out))
        if (l.rfind(start, 0) == 0) r.push_back(l);
    return r;
}

double secondsAfter(const std::string& line, const std::string& word) {
    return line.rfind(word, 0) == 0 ? std::atof(line.c_str() + word.size()) : -1;
}

// Runs the exchange against a watcher of input `device` set to `port`; `out` is vkmidisend's.
// A byte stream loses nothing; a JACK server that misses a cycle under load may drop a message
// (lossy), so there time code is sent for longer, the seek may land on a later code, and the full
// frame is sent again when it did not arrive.
void followTimeCode(int device, const std::string& port, const std::string& out,
                    std::map<std::string, std::string> env, bool lossy) {
    const std::string bin = vktest::BinDir();
    auto watchEnv = env;
    watchEnv["VK_MIDI_IN" + std::to_string(device)] = port;
    vktest::BackgroundProcess watch({bin + "/mtcwatch", std::to_string(device), "--for", "60"},
                                    watchEnv);
    ASSERT_TRUE(watch.WaitForOutput("ready")) << watch.Err();

    auto mtc = vktest::RunProcess({bin + "/vkmidisend", "--out", out, "--mtc", "25", "--from",
                                   "00:00:03:00", "--for", lossy ? "3" : "1"},
                                  env);
    ASSERT_EQ(mtc.exitCode, 0) << mtc.err;
    ASSERT_TRUE(watch.WaitForOutput("play at")) << watch.Out();
    auto notes = vktest::RunProcess({bin + "/vkmidisend", "--out", out, "--note", "60:100",
                                     "--count", "10000", "--full-frame", "00:00:00:00"},
                                    env, std::chrono::seconds(lossy ? 120 : 30));
    ASSERT_EQ(notes.exitCode, 0) << notes.err;
    bool rewound = watch.WaitForOutput("rewind", std::chrono::seconds(lossy ? 3 : 20));
    for (int again = 0; lossy && !rewound && again < 3; ++again) {
        vktest::RunProcess({bin + "/vkmidisend", "--out", out, "--full-frame", "00:00:00:00"}, env);
        rewound = watch.WaitForOutput("rewind", std::chrono::seconds(3));
    }
    ASSERT_TRUE(rewound) << watch.Out();
    EXPECT_EQ(watch.Stop(), 0);

    const std::string& o = watch.Out();
    auto seeks = linesWith(o, "seek");
    auto plays = linesWith(o, "play");
    ASSERT_FALSE(seeks.empty()) << o;
    ASSERT_EQ(plays.size(), seeks.size()) << o;
    for (size_t k = 0; k < seeks.size(); ++k)
        EXPECT_EQ(secondsAfter(plays[k], "play at "), secondsAfter(seeks[k], "seek ")) << o;
    const double at = secondsAfter(seeks[0], "seek ");
    if (lossy) {
        // a missed cycle can take a quarter frame of the first codes: the seek goes to the first
        // whole code that arrived; a sender held up by a loaded machine falls behind the clock,
        // which pauses and seeks again
        EXPECT_GE(at, 3.0);
        EXPECT_LE(at, 5.0);
    } else {
        EXPECT_EQ(seeks.size(), 1u) << o;
        EXPECT_EQ(seeks[0], "seek 3.000");
    }
    EXPECT_LT(o.find("seek"), o.find("stop"));
    EXPECT_LT(o.find("stop"), o.find("rewind"));
    // the last whole time code of one second at 25 frames per second: 3 s + 22 frames; the
    // queue held the newest 1023 of the note-ons
    if (!lossy) {
        EXPECT_EQ(linesWith(o, "last"), std::vector<std::string>{"last 3.880 dropped 8977"}) << o;
    }
}

// A MidiIn on a FIFO queues on its delivery thread while another thread takes the messages off,
// and opens again after closing.
TEST(MidiInProcess, QueuesWhatArrivesOnAFifo) {
    char templ[] = "/tmp/vkmidi-XXXXXX";
    fs::path dir = ::mkdtemp(templ);
    const std::string fifo = (dir / "m").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("VK_MIDI_IN3", ("fifo:" + fifo).c_str(), 1);
    MidiIn in;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(in.Open(3)) << in.LastResult();
        EXPECT_TRUE(in.IsOpen());
        int w = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(w, 0);
        // note-ons in running status with a clock byte inside, then a system-exclusive message
        const uint8_t bytes[] = {0x90, 60,   100,  61,   0xF8, 100, 62,
                                 100,  0xF0, 0x7D, 0x7F, 0x01, 0xF7};
        int kinds[2] = {0, 0};
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(::write(w, bytes, sizeof bytes), ssize_t(sizeof bytes));
            while (kinds[0] + kinds[1] < 4 * (i + 1) && in.DataEvent().Wait(5000))
                while (auto m = in.Pop()) ++kinds[m->kind == kMidiSysex];
        }
        ::close(w);
        EXPECT_EQ(kinds[0], 600);
        EXPECT_EQ(kinds[1], 200);
        EXPECT_TRUE(in.Close());
        EXPECT_FALSE(in.IsOpen());
    }
    ::unsetenv("VK_MIDI_IN3");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(MidiTimeCodeProcess, ThroughAFifoOnDeviceZero) {
    char templ[] = "/tmp/vkmidi-XXXXXX";
    fs::path dir = ::mkdtemp(templ);
    const std::string fifo = (dir / "m").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(followTimeCode(0, "fifo:" + fifo, "fifo:" + fifo, {}, false));

    // a sender with nobody reading gives up with a message
    auto lone = vktest::RunProcess({vktest::BinDir() + "/vkmidisend", "--out", "fifo:" + fifo,
                                    "--wait", "0.2", "--note", "1:1"});
    EXPECT_EQ(lone.exitCode, 1);
    EXPECT_NE(lone.err.find("nobody reads it"), std::string::npos) << lone.err;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(MidiTimeCodeProcess, ThroughAJackServer) {
    if (!vktest::OnPath("jackd")) GTEST_SKIP() << "no jackd";
    vktest::JackTestServer server(64);
    ASSERT_TRUE(server.WaitReady()) << server.Err();
    std::map<std::string, std::string> env = {{"JACK_DEFAULT_SERVER", server.Name()},
                                              {"JACK_NO_AUDIO_RESERVATION", "1"}};
    ASSERT_NO_FATAL_FAILURE(followTimeCode(1, "jack:vkwatch:mtc", "jack:vkwatch:mtc", env, true));

    // an input named after an existing output port connects from it
    {
        vktest::JackClientPtr source = vktest::OpenJackClient(server.Name(), "vksource");
        ASSERT_TRUE(source);
        struct Source {
            jack_port_t* port = nullptr;
            std::atomic<int> toSend{0};
        } src;
        src.port =
            jack_port_register(source.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        ASSERT_NE(src.port, nullptr);
        jack_set_process_callback(
            source.get(),
            [](jack_nframes_t n, void* arg) {
                auto* s = static_cast<Source*>(arg);
                void* buf = jack_port_get_buffer(s->port, n);
                jack_midi_clear_buffer(buf);
                if (s->toSend.load() > 0) {
                    const jack_midi_data_t ff[] = {0xF0, 0x7F, 0x7F, 0x01, 0x01,
                                                   0x20, 0,    0,    0,    0xF7};
                    if (jack_midi_event_write(buf, 0, ff, sizeof ff) == 0) s->toSend.fetch_sub(1);
                }
                return 0;
            },
            &src);
        ASSERT_EQ(jack_activate(source.get()), 0);
        auto watchEnv = env;
        watchEnv["VK_MIDI_IN2"] = "jack:vksource:out";
        vktest::BackgroundProcess watch({vktest::BinDir() + "/mtcwatch", "2", "--for", "60"},
                                        watchEnv);
        ASSERT_TRUE(watch.WaitForOutput("ready")) << watch.Err();
        bool rewound = false;
        for (int again = 0; !rewound && again < 4; ++again) {
            src.toSend.store(1);
            rewound = watch.WaitForOutput("rewind", std::chrono::seconds(3));
        }
        EXPECT_TRUE(rewound) << watch.Out();
        watch.Stop();
        jack_deactivate(source.get());
    }

    // no such port: the sender says so
    auto none = vktest::RunProcess({vktest::BinDir() + "/vkmidisend", "--out", "jack:nobody:in",
                                    "--wait", "0.2", "--note", "1:1"},
                                   env);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no JACK MIDI input port"), std::string::npos) << none.err;
}

} // namespace

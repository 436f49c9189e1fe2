// The JACK output against a real server (the dummy backend): a listener's ports appear when it
// opens, carry its mix rendered in the server's cycles, and the render thread takes over when
// the server goes.
#include "JackOutput.h"
#include "JackTestServer.h"
#include "RenderThread.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vkrender;

namespace {

TEST(JackOutput, ListenerPortsCarryTheMixPacedByTheServer) {
    if (!vktest::OnPath("jackd")) GTEST_SKIP() << "no jackd";
    vktest::JackTestServer server;
    ASSERT_TRUE(server.WaitReady()) << server.Err();

    char templ[] = "/tmp/vkrender-jack-XXXXXX";
    fs::path dir = ::mkdtemp(templ);
    SoundData d;
    ASSERT_TRUE(GenerateTestSignal("test/pinknoise.wav", 48000, &d));
    fs::create_directories(dir / "test");
    ASSERT_TRUE(WriteSoundFile((dir / "test/pinknoise.wav").string(), d, true, nullptr));
    RenderConfig c;
    c.waveDir = dir.string();
    Renderer renderer(c);

    JackOutputOptions o;
    o.server = server.Name();
    o.connectDevice = false;
    std::string error;
    auto out = JackOutput::Open(o, &error);
    ASSERT_TRUE(out) << error;
    o.sampleRate = 44100;
    EXPECT_FALSE(JackOutput::Open(o, &error));
    EXPECT_NE(error.find("48000 Hz"), std::string::npos) << error;
    o.server = server.Name() + "_absent";
    o.sampleRate = 48000;
    EXPECT_FALSE(JackOutput::Open(o, &error));

    renderer.SetDevice(out);
    RenderThread thread(renderer, out->Clock());
    // a server without real-time scheduling: a plain thread of JACK's, and nothing refused
    EXPECT_FALSE(out->ProcessThreadRealtime());
    EXPECT_EQ(out->RealtimeNote(), "");
    vktest::JackCapture capture(server.Name());
    ASSERT_TRUE(capture.ok());

    ASSERT_TRUE(renderer.OpenListener(0));
    renderer.SetSourcePose(0, {0, 2, 0, 0, 0, 0}); // at +90 degrees: the left ear
    int wave = renderer.OpenWave("test/pinknoise.wav", -1, nullptr);
    ASSERT_GT(wave, 0);
    renderer.ControlWave(wave, 0, kWavePlayLooped, nullptr, nullptr);

    auto port = [&](int head, int ear) {
        return jack_port_by_name(capture.client(), out->PortName(head, ear).c_str());
    };
    ASSERT_TRUE(vktest::Eventually([&] { return port(0, 0) != nullptr && port(0, 1) != nullptr; }));
    EXPECT_EQ(port(1, 0), nullptr); // no ports for a listener that never opened
    EXPECT_TRUE(jack_port_flags(port(0, 0)) & JackPortIsOutput);
    ASSERT_TRUE(capture.Connect(out->PortName(0, 0), out->PortName(0, 1)));
    capture.SumAfter(4 * 1024); // past the connection and the queue's delay

    // Each cycle since the renderer came renders what it plays before it plays it, and no more
    // than a block ahead: what was played before it came stays the difference.
    const int64_t block = renderer.blockFrames();
    const int64_t period = jack_get_buffer_size(capture.client());
    int checks = 0;
    int64_t unrendered = -1;
    ASSERT_TRUE(vktest::Eventually([&] {
        int64_t before = out->PlayedFrames();
        int64_t rendered = out->RenderedFrames();
        int64_t after = out->PlayedFrames();
        if (before == after) {
            if (unrendered < 0) unrendered = before - rendered + block - 1;
            EXPECT_LE(before - rendered, unrendered);
        }
        EXPECT_LT(rendered, after + period + block);
        ++checks;
        return capture.Summed() >= 24000;
    }));
    EXPECT_GT(checks, 1);
    EXPECT_GE(out->PlayedFrames(), 24000);
    EXPECT_EQ(out->UnderrunCycles(), 0);
    EXPECT_EQ(out->DroppedBlocks(), 0);
    EXPECT_EQ(renderer.renderedFrames() % block, 0);
    double left = capture.MeanSquare(0), right = capture.MeanSquare(1);
    EXPECT_GT(left, 1e-4);
    EXPECT_GT(left, 4 * right) << left << " " << right; // more than 6 dB

    // without the server the thread renders on in real time
    server.Stop();
    ASSERT_TRUE(vktest::Eventually([&] { return out->Clock()->lost(); }));
    const int64_t at = renderer.renderedFrames();
    EXPECT_TRUE(vktest::Eventually([&] { return renderer.renderedFrames() > at + 4800; }));
    thread.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Live channel 1 is the client's input port "live1" and needs no file.
TEST(JackOutput, LiveChannelsComeFromTheInputPorts) {
    if (!vktest::OnPath("jackd")) GTEST_SKIP() << "no jackd";
    vktest::JackTestServer server;
    ASSERT_TRUE(server.WaitReady()) << server.Err();
    Renderer renderer(RenderConfig{});
    EXPECT_FALSE(renderer.SelectLive(0, 1)); // no file and no device yet

    JackOutputOptions o;
    o.server = server.Name();
    o.liveInputs = 2;
    std::string error;
    auto out = JackOutput::Open(o, &error);
    ASSERT_TRUE(out) << error;
    EXPECT_EQ(out->LiveInputs(), 2);
    renderer.SetDevice(out);
    RenderThread thread(renderer, out->Clock());
    vktest::JackCapture capture(server.Name());
    ASSERT_TRUE(capture.ok());
    const std::string live1 = out->ClientName() + ":live1";
    ASSERT_NE(jack_port_by_name(capture.client(), live1.c_str()), nullptr);
    EXPECT_EQ(jack_port_by_name(capture.client(), (out->ClientName() + ":live3").c_str()), nullptr);
    ASSERT_EQ(jack_connect(capture.client(), capture.NoisePort().c_str(), live1.c_str()), 0);

    EXPECT_FALSE(renderer.SelectLive(0, 3));
    ASSERT_TRUE(renderer.SelectLive(0, 1));
    renderer.SetSourcePose(0, {0, -2, 0, 0, 0, 0}); // at -90 degrees: the right ear
    ASSERT_TRUE(renderer.OpenListener(0));
    ASSERT_TRUE(vktest::Eventually([&] {
        return jack_port_by_name(capture.client(), out->PortName(0, 1).c_str()) != nullptr;
    }));
    ASSERT_TRUE(capture.Connect(out->PortName(0, 0), out->PortName(0, 1)));
    capture.SumAfter(4 * 1024);
    ASSERT_TRUE(vktest::Eventually([&] { return capture.Summed() >= 24000; }));
    double left = capture.MeanSquare(0), right = capture.MeanSquare(1);
    EXPECT_GT(right, 1e-4);
    EXPECT_GT(right, 4 * left) << left << " " << right;
    float level = -120;
    EXPECT_TRUE(renderer.SourceLevel(0, &level));
    EXPECT_GT(level, -20); // uniform noise of 0.5 full scale: about -11 dB
    thread.Stop();
}

} // namespace

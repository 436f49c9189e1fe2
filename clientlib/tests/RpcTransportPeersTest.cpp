// QsaVaneRPC against its peers: its traffic decoded by tshark, vkrenderd's procedure face and
// a server built on impacket. The tests run in a network namespace of their own.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "RecordingRelay.h"
#include "RpcRecorder.h"
#include "VkrenderdFixture.h"

#include <unistd.h>

using rpcfixture::RpcTransport;

// The tests here check the transport against programs that do not share its code path: a protocol
// decoder, the vkrenderd process and a Python server. In this one a relay sits between the
// transport and the recording server and keeps the bytes that pass. They are written out as a
// capture file, and tshark reads it three times: for malformed packets, for the requests and for
// the bind.
TEST_F(RpcTransport, TsharkDecodesTheInterfacesTraffic) {
    ASSERT_TRUE(served.ok);
    rpctest::RecordingRelay relay(served.server->Port());
    {
        // The transport adds 5440 to its number, so the relay's port is given less 5440. The
        // number may be negative: port 5000 would be -440.
        QsaVaneRPC through("127.0.0.1", int(relay.Port()) - 5440);
        EXPECT_EQ(through.init(12, 0, 4, 0), 1);
        std::vector<unsigned char> chunk(9000, 7); // a request of several fragments
        EXPECT_EQ(through.WriteFileChunk("big.wav", 0, 0, int(chunk.size()), chunk.data()), 1);
        char text[64];
        EXPECT_EQ(through.fetch_message(1000, text, sizeof text), 1);
    }
    // The transport's scope has ended by now, so its connection is closed before the relay is
    // stopped.
    auto chunks = relay.Stop();
    std::string path =
        ::testing::TempDir() + "vane_capture_" + std::to_string(::getpid()) + ".pcap";
    // The capture is labelled with port 5441 whatever port the relay had, which lets the tshark
    // commands below name a fixed port to decode as DCE/RPC.
    ASSERT_TRUE(rpctest::RecordingRelay::WritePcap(path, chunks, 5441));
    auto bad = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5441,dcerpc", "-Y",
                                   "_ws.malformed || _ws.expert.severity >= \"error\""});
    // The exit code is checked first, because a tshark that failed to run would also print nothing
    // and look like a good decode.
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(bad.out, "");
    // Packet type 0 is a request; responses and the bind are left out.
    auto ops = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5441,dcerpc", "-Y",
                                   "dcerpc.pkt_type == 0", "-T", "fields", "-e", "dcerpc.opnum",
                                   "-e", "dcerpc.cn_flags.last_frag"});
    ASSERT_EQ(ops.exitCode, 0) << ops.err;
    // opnum and last-fragment flag of every request PDU, in order (a frame may hold several)
    std::string opnums, lasts;
    for (const std::string& line : vktest::Lines(ops.out)) {
        size_t tab = line.find('\t');
        // tshark joins several values from one frame with commas, so adding a comma after each
        // line gives the same string however the requests were spread over frames: one line of
        // 28,28 and two lines of 28 both become 28,28, in the end.
        opnums += line.substr(0, tab) + ",";
        lasts += line.substr(tab + 1) + ",";
    }
    EXPECT_EQ(opnums, "0,28,28,18,") << ops.out; // init, the chunk in two fragments, a message
    // The 0 belongs to the first fragment of the 9000-byte chunk; the other requests each end in
    // their only or last fragment.
    EXPECT_EQ(lasts, "1,0,1,1,") << ops.out;
    auto bind =
        vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5441,dcerpc", "-Y",
                            "dcerpc.pkt_type == 11", "-T", "fields", "-e", "dcerpc.cn_bind_to_uuid",
                            "-e", "dcerpc.cn_bind_if_ver", "-e", "dcerpc.cn_bind_if_ver_minor"});
    // Packet type 11 is the bind. A single output line means one bind served all three calls.
    EXPECT_EQ(bind.out, "572facd8-f245-4a09-bad6-9ebd8e3fb57f\t1\t1\n") << bind.err;
    ::unlink(path.c_str());
}

// vkrenderd's procedure face, on its fixed port inside this test's network namespace.
namespace {
// Server number 1 means port 5441. The port is fixed, so only one of these can be up at a time in
// the namespace.
struct Vkrenderd : Server {
    Vkrenderd() : Server({"--rpc", "1"}) {}
};
} // namespace

TEST(RpcVkrenderd, InitThroughVkcall) {
    Vkrenderd s;
    ASSERT_TRUE(s.ready) << s.process.Err();
    auto r = vkcall({"init", "12", "0", "4", "0"}, "RPC@127.0.0.1$1");
    EXPECT_EQ(r.out, "4\n") << r.err;
    // The journal is written by another process, so the test waits for the line.
    EXPECT_EQ(vktest::WaitForFileLine(s.journal, "init"),
              R"({"face":"rpc","op":"init","opnum":0})");
    r = vkcall({"init", "12", "0", "4", "0"}, "RPC@127.0.0.1$2");
    EXPECT_EQ(r.out, "-1499\n") << r.err; // nobody on 5442
}

// Values are set through the procedure interface, read back through it, and finally read by a
// separate vkcall process over TCP, which can only succeed if both faces use the same state.
TEST(RpcVkrenderd, SharesTheSceneWithTheMessageFace) {
    Vkrenderd s;
    ASSERT_TRUE(s.ready) << s.process.Err();
    QsaVaneRPC rpc("127.0.0.1", 1);
    EXPECT_EQ(rpc.init(12, 0, 4, 0), 4);
    float gain[1] = {0.25f};
    EXPECT_EQ(rpc.define_head(0, 0, 1, gain), 1);
    float back[1] = {0};
    EXPECT_EQ(rpc.query_head(0, 0, 1, back), 1);
    EXPECT_EQ(back[0], 0.25f);
    EXPECT_EQ(rpc.define_head(0, 19, 1, (void*)"kemar"), 1);
    char name[32] = {};
    EXPECT_EQ(rpc.query_head(0, 14, sizeof name, name), 0); // never defined
    EXPECT_EQ(rpc.query_head(0, 5, sizeof name, name), 0);
    float version = 0;
    EXPECT_EQ(rpc.query_system(0, 1, 1, &version), 1);
    EXPECT_EQ(version, 2.0f);
    char text[64];
    EXPECT_EQ(rpc.fetch_message(1000, text, sizeof text), 1);
    EXPECT_STREQ(text, "vkrenderd");
    // Version 2 is the server's own text, unlike version 1, which the transport answers itself.
    EXPECT_EQ(rpc.fetch_version(2, text, sizeof text), 1);
    EXPECT_STREQ(text, "Velkor3D Server v2.000");
    QsaServerDescription d{};
    EXPECT_TRUE(rpc.ServerDescription(0, &d));
    EXPECT_STREQ(d.server, "vkrenderd");
    // parameters and waves go through the server's shared calls
    ServerAddress a4 = rpc.MakeAddress4(0);
    EXPECT_TRUE(rpc.SetInt(a4, 3, 9));
    int got = 0;
    EXPECT_TRUE(rpc.GetInt(a4, 3, &got));
    EXPECT_EQ(got, 9);
    EXPECT_EQ(rpc.open_wave("drums.wav", 1), nullptr); // not in the store
    QsaWaveHandle* h = rpc.open_wave("test\\sine440.wav", 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->real20, 48000.0f);
    int32_t wave = h->waveNumber();
    // The number is kept to show that the control call, which updates the handle from the server's
    // answer, leaves the wave the same.
    EXPECT_GT(wave, 0);
    EXPECT_EQ(rpc.ctrl_wave(0, h, 7, nullptr), 1);
    EXPECT_EQ(h->waveNumber(), wave);
    EXPECT_EQ(rpc.close_wave(h), 1);
    // the message face sees what the procedure face defined
    auto r = vkcall({"query_head", "0", "0", "1", "f"}, "TCP@127.0.0.1$1");
    EXPECT_EQ(r.out, "1\n0.25\n") << r.err;
    r = vkcall({"GetInt", "4:0", "3"}, "TCP@127.0.0.1$1");
    EXPECT_EQ(r.out, "1\n9\n") << r.err;
}

// The Python server prints its port and then a line for each call it decodes, so its output takes
// the place of the recorder.
TEST(RpcImpacket, TransportCallsAServerBuiltOnImpacket) {
    vktest::BackgroundProcess py(
        {"/usr/bin/python3", std::string(RPC_INTEROP_DIR) + "/impacket_vane_server.py"});
    ASSERT_TRUE(py.WaitForOutput("port ")) << py.Err();
    int port = std::atoi(py.Out().substr(py.Out().find("port ") + 5).c_str());
    // atoi gives 0 for text that is not a number, so this stops the test before a meaningless port
    // is used.
    ASSERT_GT(port, 0);
    QsaVaneRPC rpc("127.0.0.1", port - 5440);
    EXPECT_EQ(rpc.init(12, 0, 4, 0), 4);
    // The line comes through another process's output and may arrive after the call has returned,
    // so it is waited for.
    ASSERT_TRUE(py.WaitForOutput("init 12 0 4 0"));
    char text[40];
    EXPECT_EQ(rpc.fetch_version(2, text, sizeof text), 1);
    EXPECT_STREQ(text, "impacket server");
    float f[2] = {0.5f, -1};
    EXPECT_EQ(rpc.define_head(3, 3, 2, f), 1);
    // Two floats make 8 bytes, low byte first: 0.5 is 0000003f and -1 is 000080bf.
    ASSERT_TRUE(py.WaitForOutput("define_head 3 3 2 8 0000003f000080bf"));
    QsaWaveHandle* h = rpc.open_wave("voice.wav", 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->waveNumber(), 7);
    EXPECT_EQ(h->real20, 44100.0f);
    EXPECT_STREQ(h->name, "voice.wav");
    ASSERT_TRUE(py.WaitForOutput("open_wave voice.wav 1"));
    // The name has to be freed first, since its pointer lives in the handle.
    delete[] h->name; // close_wave is not served there
    delete h;
    float values[3] = {};
    EXPECT_EQ(rpc.query_head(0, 0, 3, values), 1);
    EXPECT_EQ(values[2], 3.5f);
    ASSERT_TRUE(py.WaitForOutput("query_head 0 0 3 12"));
    QsaPoseEx pose{};
    pose.size = kQsaPoseExSize;
    EXPECT_EQ(rpc.locate_head_ex(2, &pose), 1);
    ASSERT_TRUE(py.WaitForOutput("locate_head_ex 2 168 168 168"));
    QsaServerDescription d{};
    EXPECT_TRUE(rpc.ServerDescription(5, &d));
    EXPECT_STREQ(d.list, "waves");
    EXPECT_STREQ(d.server, "impacket");
    EXPECT_STREQ(d.revision, "r7");
    // A fault from a reachable server gives the same code as a failed connection.
    EXPECT_EQ(rpc.test_avane(0), -1499); // impacket faults procedures it does not have
}

int main(int argc, char** argv) {
    // The network namespace has to exist before any test opens a socket, because vkrenderd's port
    // is fixed. Without it no test runs and the program fails.
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The runtime against an independent implementation: impacket's DCE/RPC client and server.
#include "BackgroundProcess.h"
#include "ProbeInterface.h"
#include "ProcessRunner.h"
#include "rpc/ClientBinding.h"
#include "rpc/Ndr.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <memory>

using namespace rpc;

namespace {
const std::string kPython = "/usr/bin/python3";
const std::string kDir = RPC_INTEROP_DIR;
} // namespace

TEST(Impacket, ClientDrivesOurServer) {
    Server server;
    server.Register(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
    ASSERT_TRUE(server.Listen(0));
    ASSERT_TRUE(server.Start());
    auto r = vktest::RunProcess(
        {kPython, kDir + "/impacket_probe_client.py", std::to_string(server.Port())});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("all ok"), std::string::npos) << r.out << r.err;
}

// With every slot held by bound, silent associations (the launcher's server has 8), an
// independent client is still served from start to end.
TEST(Impacket, ClientIsServedWhileSilentPeersHoldEverySlot) {
    ServerOptions o;
    o.maxConnections = 8;
    Server server(o);
    server.Register(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
    ASSERT_TRUE(server.Listen(0));
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<ClientBinding>> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(
            std::make_unique<ClientBinding>("127.0.0.1", server.Port(), probe::Syntax()));
        std::vector<uint8_t> out;
        ASSERT_EQ(silent.back()->Call(3, std::vector<uint8_t>(4, 0), out), status::kOk);
    }
    auto r = vktest::RunProcess(
        {kPython, kDir + "/impacket_probe_client.py", std::to_string(server.Port())});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("all ok"), std::string::npos) << r.out << r.err;
    EXPECT_GE(server.Evicted(), 1u);
}

TEST(Impacket, OurClientCallsItsServer) {
    vktest::BackgroundProcess py({kPython, kDir + "/impacket_probe_server.py"});
    // the server prints its port once it listens; on a loaded machine the interpreter's start-up
    // can take long, so the wait ends on that line or on the server's exit
    ASSERT_TRUE(py.WaitForOutput("port ", std::chrono::minutes(2))) << py.Err();
    int port = std::atoi(py.Out().substr(py.Out().find("port ") + 5).c_str());
    ASSERT_GT(port, 0);
    ClientBinding b("127.0.0.1", uint16_t(port), probe::Syntax());
    std::vector<uint8_t> in, out;

    {
        NdrWriter w(in);
        w.i32(40);
        w.f64(1.5);
        w.f32(0.5f);
    }
    ASSERT_EQ(b.Call(0, in, out), status::kOk);
    EXPECT_EQ(NdrReader(out).i32(), 42);

    // impacket's server neither reassembles requests nor writes correct lengths into the
    // fragments of a long answer, so this stays within one fragment each way; fragments are
    // checked against impacket's client instead
    std::vector<uint8_t> data(4000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31);
    in.clear();
    {
        NdrWriter w(in);
        w.i32(int32_t(data.size()));
        w.conformantArray<uint8_t>(data);
    }
    ASSERT_EQ(b.Call(1, in, out), status::kOk);
    {
        NdrReader r(out);
        std::vector<uint8_t> back;
        ASSERT_TRUE(r.conformantArray(back, uint32_t(data.size()), data.size()));
        EXPECT_EQ(back, std::vector<uint8_t>(data.rbegin(), data.rend()));
        EXPECT_EQ(r.i32(), int32_t(data.size()));
    }

    in.clear();
    {
        NdrWriter w(in);
        w.string("ndr");
        w.i32(32);
    }
    ASSERT_EQ(b.Call(2, in, out), status::kOk);
    {
        NdrReader r(out);
        std::string text;
        uint32_t max = 0;
        std::vector<char> chars;
        ASSERT_TRUE(r.varyingArray(chars, 32, &max));
        EXPECT_EQ(max, 32u);
        EXPECT_EQ(std::string(chars.data()), "hello, ndr");
        EXPECT_EQ(r.i32(), 10);
    }

    for (bool present : {true, false}) {
        in.clear();
        NdrWriter w(in);
        w.pointer(present);
        if (present) w.i32(77);
        ASSERT_EQ(b.Call(3, in, out), status::kOk);
        EXPECT_EQ(NdrReader(out).i32(), present ? 77 : -1);
    }

    EXPECT_EQ(b.Call(9, {}, out), 0x6E4u); // impacket's fault for a procedure it lacks
}

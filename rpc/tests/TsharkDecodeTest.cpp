// A capture of our client and server (and of impacket's client against our server) decoded by
// tshark's DCE/RPC dissector: every PDU must be recognised and none malformed.
#include "ProbeInterface.h"
#include "ProcessRunner.h"
#include "RecordingRelay.h"
#include "rpc/ClientBinding.h"
#include "rpc/Ndr.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using namespace rpc;

TEST(Tshark, DecodesOurPdusWithoutMalformedPackets) {
    Server server;
    server.Register(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
    ASSERT_TRUE(server.Listen(0));
    ASSERT_TRUE(server.Start());
    rpctest::RecordingRelay relay(server.Port());
    ASSERT_NE(relay.Port(), 0);
    {
        ClientBinding b("127.0.0.1", relay.Port(), probe::Syntax());
        std::vector<uint8_t> in, out;
        NdrWriter w(in);
        std::vector<uint8_t> data(20000, 0x5A); // fragments both ways
        // The count is a parameter of its own, ahead of the element count that NDR puts in front
        // of a conformant array.
        w.i32(int32_t(data.size()));
        w.conformantArray<uint8_t>(data);
        ASSERT_EQ(b.Call(1, in, out), status::kOk);
        // A refused opnum makes the server answer with a fault, which puts PDU type 3 in the
        // capture for the check below.
        ASSERT_EQ(b.Call(9, {}, out), status::kProcnumOutOfRange);
    }
    auto py = vktest::RunProcess({"/usr/bin/python3",
                                  std::string(RPC_INTEROP_DIR) + "/impacket_probe_client.py",
                                  std::to_string(relay.Port())});
    ASSERT_EQ(py.exitCode, 0) << py.out << py.err;
    auto chunks = relay.Stop();

    std::string path = ::testing::TempDir() + "rpc_capture_" + std::to_string(::getpid()) + ".pcap";
    // The port written here is the one both tshark runs name after -d, which makes tshark read
    // that stream as DCE/RPC.
    ASSERT_TRUE(rpctest::RecordingRelay::WritePcap(path, chunks, 5441));
    auto bad = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5441,dcerpc", "-Y",
                                   "_ws.malformed || _ws.expert.severity >= \"error\""});
    // The filter prints only bad packets, so empty output is the good case; the exit code is
    // checked first because a failed run could print nothing too.
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(bad.out, "") << "malformed or erroneous packets";

    auto types = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5441,dcerpc",
                                     "-Y", "dcerpc", "-T", "fields", "-e", "dcerpc.pkt_type", "-e",
                                     "dcerpc.cn_bind_to_uuid", "-E", "occurrence=a"});
    ASSERT_EQ(types.exitCode, 0) << types.err;
    std::set<std::string> seen;
    for (const std::string& line : vktest::Lines(types.out)) {
        size_t tab = line.find('\t');
        // One frame can hold several PDUs, whose types come comma separated before the tab. With
        // types 0,11 the tab is at 4: the pieces end at 1 and at 4, giving 0 and 11, and at
        // becomes 5, which ends the loop.
        for (size_t at = 0; at < tab;) {
            size_t comma = line.find(',', at);
            if (comma == std::string::npos || comma > tab) comma = tab;
            seen.insert(line.substr(at, comma - at));
            at = comma + 1;
        }
        if (tab != std::string::npos && tab + 1 < line.size()) seen.insert(line.substr(tab + 1));
    }
    // Request, response, fault, bind and bind acknowledgement, in that order.
    for (const char* t : {"0", "2", "3", "11", "12"}) EXPECT_TRUE(seen.count(t)) << "type " << t;
    EXPECT_TRUE(seen.count("3f1c2a7e-8b4d-4c61-9a0e-5d2b7c9e4f10")) << types.out;
    ::unlink(path.c_str());
}

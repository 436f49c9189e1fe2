// The manager stand-in in the test's process: its procedures over real simulator cores, what it
// does with hostile stubs, several cores used from several threads, its fault modes, and the
// independent peers (impacket's client and server, tshark's dissector).
#include "ZetManager.h"
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "RecordingRelay.h"
#include "ShmTestEnv.h"
#include "ZetService.h"
#include "ZetServiceClient.h"
#include "rpc/ClientBinding.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using zetmanager::Fault;
using zetmanager::SplitArgs;
using zetmanager::ZetManager;

const std::string kPython = "/usr/bin/python3";
const std::string kInterop = ZET_INTEROP_DIR;

// Runs the manager, its RPC server and a client in one process, joined by a real loopback
// connection. Tests call start() first; TearDown() undoes it.
class ManagerTest : public vktest::ShmTest {
protected:
    // Follows the order of main(): cores, then the fault, then registering and listening. The
    // interface is registered whatever the fault, whereas main() withholds it in Refuse mode.
    void start(std::initializer_list<const char*> servers, Fault fault = {}) {
        for (const char* s : servers) {
            std::string error;
            ASSERT_TRUE(manager.AddServer(SplitArgs(s), error)) << error;
        }
        manager.SetFault(fault);
        server.Register(
            zetservice::Interface(), zetservice::OpCount,
            [this](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                return manager.Dispatch(op, in, out);
            });
        // Port 0 lets the system pick a free port, which server.Port() then reports, so a test
        // does not depend on 5437 being unused.
        ASSERT_TRUE(server.Listen(0));
        ASSERT_TRUE(server.Start());
        ASSERT_EQ(client.Bind("127.0.0.1", server.Port()), 0);
    }
    // Calls are stopped before the cores they use, and the base class cleans up last, once the
    // cores have stopped.
    void TearDown() override {
        server.Stop();
        manager.StopAll();
        vktest::ShmTest::TearDown();
    }

    // The handler reaches the manager through `this`, so the manager is declared ahead of the
    // server and outlives it.
    ZetManager manager;
    rpc::Server server;
    ZetServiceClient client;
};

TEST_F(ManagerTest, MappingsAnglesAndOffsetFilters) {
    // The mask 0x7 has bits 0, 1 and 2 set, which gives stations 0 to 2 and so three mappings.
    start({"-d 8 -s 0x7 -w 1"});
    int n = 0;
    ASSERT_EQ(client.GetMappingSize(&n), 0);
    ASSERT_EQ(n, 3);
    MappingId list[3];
    ASSERT_EQ(client.GetMappingList(3, list), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].id, 0);
        EXPECT_EQ(list[i].station, i);
    }
    EXPECT_EQ(client.GetMappingList(2, list), -1); // not the size there is

    int id = -1, station = -1;
    ASSERT_EQ(client.GetMapping({0, 0, 2}, &id, &station), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(station, 2);
    int units = -1;
    EXPECT_EQ(client.GetAttributeInt(0, 5, &units), 0);

    // the angles move between reads
    float a[3], b[3];
    ASSERT_EQ(client.GetMappingEuler({0, 0, 0}, a), 0);
    bool moved = false;
    // Polls for up to 100 rounds of 10 ms and stops at the first change, so a slow machine gets
    // about a second while a fast one does not wait.
    for (int i = 0; i < 100 && !moved; ++i) {
        std::this_thread::sleep_for(10ms);
        ASSERT_EQ(client.GetMappingEuler({0, 0, 0}, b), 0);
        moved = a[0] != b[0] || a[1] != b[1];
    }
    EXPECT_TRUE(moved);

    // an offset filter on station 1 (which stays at the origin) shows in what is published
    const MappingId s1{0, 0, 1};
    ASSERT_EQ(client.AddFilter(s1, 3), 0);
    EXPECT_EQ(client.AddFilter(s1, 99), -1); // no filter of that type
    int type = 0, count = 0;
    EXPECT_EQ(client.GetNumFilters(s1, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(client.GetFilterType(s1, 0, &type), 0);
    EXPECT_EQ(type, 3);
    const float offset[3] = {10, 20, 30};
    // The arguments after the mapping are filter index 0, attribute 1, three values and the array.
    // Attribute 1 is confirmed as "Position Offset" further down.
    ASSERT_EQ(client.SetFilterAttributeFloatArray(s1, 0, 1, 3, offset), 0);
    ASSERT_EQ(client.SetFilterAttributeInt(s1, 0, 5, 0), 0); // add, not subtract
    float p[3] = {};
    bool applied = false;
    // The offset shows only in samples published after the filter is set, hence the polling. Exact
    // comparison works because the station sits at the origin: 0 + 10 is exactly 10.
    for (int i = 0; i < 100 && !applied; ++i) {
        std::this_thread::sleep_for(10ms);
        ASSERT_EQ(client.GetMappingPosition(s1, p), 0);
        applied = p[0] == 10 && p[1] == 20 && p[2] == 30;
    }
    EXPECT_TRUE(applied) << p[0] << " " << p[1] << " " << p[2];
    bool enabled = false;
    EXPECT_EQ(client.GetFilterEnabled(s1, 0, &enabled), 0);
    EXPECT_TRUE(enabled);
    AttributeDescriptor d[7];
    ASSERT_EQ(client.GetAvailableFilterAttributes(s1, 0, 7, d), 0);
    EXPECT_STREQ(d[1].name, "Position Offset");
    char text[64];
    ASSERT_EQ(client.GetFilterAttributeString(s1, 0, 0, sizeof text, text), 0);
    EXPECT_EQ(client.ClearFilters(s1), 0);
    EXPECT_EQ(client.GetNumFilters(s1, &count), 0);
    EXPECT_EQ(count, 0);

    // messages of the core
    int messages = 0;
    ASSERT_EQ(client.Procedure10(0, &messages), 0);
    ASSERT_GT(messages, 0);
    int64_t time = 0;
    int level = 0;
    // Deliberately short, so a longer message has to be cut to seven characters and a terminating
    // NUL.
    char small[8];
    EXPECT_EQ(client.GetMessage(0, 0, &time, &level, sizeof small, small), 0);
    EXPECT_LT(std::strlen(small), sizeof small);
    EXPECT_GT(time, 0);
    EXPECT_EQ(client.IsOpen(0), 0);
    EXPECT_EQ(client.IsOpen(5), -1);
}

TEST_F(ManagerTest, HostileStubsAndKeys) {
    start({"-d 8 -s 0x7 -w 1"});
    // A bare binding sends any bytes as the arguments. ZetServiceClient would build well-formed
    // stubs and could not produce these cases.
    rpc::ClientBinding raw("127.0.0.1", server.Port(), zetservice::Interface());
    struct Case {
        const char* what;
        uint16_t op;
        std::vector<int32_t> longs;
        rpc::Status status;
    };
    // Each long is four bytes of stub. "Cut mapping" sends 8 of the 12 bytes of a mapping. "Array
    // longer than its count" announces one value, then carries an array of size 2. "Huge list"
    // asks for 0x40000000 entries, which must be refused from the count alone.
    const Case cases[] = {
        {"huge list", zetservice::GetMappingList, {0x40000000}, rpc::status::kBadStubData},
        {"negative count",
         zetservice::GetAttributeFloatArray,
         {0, 1, -1},
         rpc::status::kBadStubData},
        {"count with no array",
         zetservice::SetAttributeFloatArray,
         {0, 7, 3},
         rpc::status::kBadStubData},
        {"array longer than its count",
         zetservice::SetAttributeFloatArray,
         {0, 7, 1, 2, 0, 0},
         rpc::status::kBadStubData},
        {"cut mapping", zetservice::GetNumFilters, {0, 0}, rpc::status::kBadStubData},
        {"bytes left over", zetservice::GetMappingSize, {1, 2, 3}, rpc::status::kBadStubData},
        {"no such procedure", 42, {}, rpc::status::kProcnumOutOfRange},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> in, out;
        // The writer appends to `in`, the request stub; `out` receives the answer.
        rpc::NdrWriter w(in);
        for (int32_t v : c.longs) w.i32(v);
        EXPECT_EQ(raw.Call(c.op, in, out), c.status) << c.what;
    }
    // keys out of range and ids no core has answer false
    float v[3];
    int n = 0;
    // These stubs are well formed, so the call itself succeeds and the refusal comes back as the
    // result -1, not as a fault status.
    EXPECT_EQ(client.GetMappingEuler({0, 99, 0}, v), -1);
    EXPECT_EQ(client.GetMappingEuler({0, 0, -1}, v), -1);
    EXPECT_EQ(client.GetMappingEuler({3, 0, 0}, v), -1);
    EXPECT_EQ(client.SetMapping({0, 16, 40}, 0, 0), -1);
    EXPECT_EQ(client.GetNumAvailableAttributes(7, &n), -1);
    // and the service goes on answering
    EXPECT_EQ(client.GetMappingSize(&n), 0);
    EXPECT_EQ(n, 3);
}

TEST_F(ManagerTest, SeveralCoresFromSeveralThreads) {
    // Two stations on each of two cores make the four mappings expected below.
    start({"-d 8 -s 0x3 -w 1", "-d 8 -s 0x3 -w 2"});
    int n = 0;
    ASSERT_EQ(client.GetMappingSize(&n), 0);
    EXPECT_EQ(n, 4);
    // The threads only count their failures; the total is checked once, after they have all been
    // joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ZetServiceClient c;
            c.Bind("127.0.0.1", server.Port());
            // Threads 0 to 3 get {0,0,0}, {1,0,0}, {0,0,1} and {1,0,1}. Two threads compete for
            // each core, yet no two share a station, so filter index 0 is the thread's own filter.
            const MappingId m{t % 2, 0, t / 2};
            for (int i = 0; i < 40; ++i) {
                float e[3], off[3] = {float(i), 0, 0};
                if (c.AddFilter(m, 3) < 0) failures++;
                if (c.SetFilterAttributeFloatArray(m, 0, 2, 3, off) != 0) failures++;
                if (c.GetMappingEuler(m, e) != 0) failures++;
                // Clearing in every round keeps the next added filter at index 0, where the
                // attribute call expects it.
                if (c.ClearFilters(m) != 0) failures++;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // This procedure gives its answer as the result itself: one for each string passed to start().
    EXPECT_EQ(client.Procedure2(0, 0), 2);
}

TEST_F(ManagerTest, FaultModes) {
    start({"-d 8 -s 0x1 -w 1"});
    int n = 0;
    // A fault text with the results expected from AddFilter (procedure 24) and GetMappingSize
    // (procedure 22). "false:PROC" must change only the named one, to -1. A connection closed
    // mid-call shows as -1000, and a slow answer is still a good one.
    struct Case {
        const char* text;
        int addFilter;
        int mappingSize;
    };
    const Case cases[] = {
        {"false:24", -1, 0},
        {"false:22", 0, -1},
        {"close-mid", -1000, -1000},
        {"slow:30", 0, 0},
    };
    for (const Case& c : cases) {
        Fault f;
        ASSERT_TRUE(zetmanager::ParseFault(c.text, f)) << c.text;
        // Changes the mode while the server is running. The "slow:30" case follows "close-mid"
        // without a new Bind(), so it also needs the client to recover from a lost connection.
        manager.SetFault(f);
        const int added = client.AddFilter({0, 0, 0}, 3);
        EXPECT_EQ(added, c.addFilter) << c.text;
        EXPECT_EQ(client.GetMappingSize(&n), c.mappingSize) << c.text;
        // Removes the filter this case may have added. The result is ignored because the fault is
        // still in force and can fail this call too.
        client.ClearFilters({0, 0, 0});
        manager.SetFault({});
    }
    Fault f;
    // In turn: no number, not a number, a procedure past the last, a negative one, an incomplete
    // word and an empty text.
    for (const char* bad : {"slow:", "slow:x", "false:42", "false:-1", "close", ""})
        EXPECT_FALSE(zetmanager::ParseFault(bad, f)) << bad;
}

TEST_F(ManagerTest, ImpacketClientCallsTheManager) {
    start({"-d 8 -s 0x7 -w 1"});
    auto r = vktest::RunProcess(
        {kPython, kInterop + "/zet_impacket_client.py", std::to_string(server.Port())});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The closing text is checked besides the exit code, so a script that ended early with 0 would
    // not pass.
    EXPECT_NE(r.out.find("all ok"), std::string::npos) << r.out << r.err;
}

// The reverse direction: the script is the server, so this test needs neither the fixture nor a
// manager. The script prints "port N" once it has a port.
TEST(ZetImpacketServer, OurClientCallsIt) {
    vktest::BackgroundProcess py({kPython, kInterop + "/zet_impacket_server.py"});
    std::string line;
    while (line.rfind("port ", 0) != 0) ASSERT_TRUE(py.ReadLine(line, 20s)) << py.Err();
    const int port = std::atoi(line.c_str() + 5);
    ASSERT_GT(port, 0) << line;
    ZetServiceClient c;
    // Here the port travels inside the address string and the port argument is 0, the other form
    // Bind() accepts.
    ASSERT_EQ(c.Bind(("127.0.0.1:" + std::to_string(port)).c_str(), 0), 0);
    int n = 0;
    ASSERT_EQ(c.GetMappingSize(&n), 0);
    ASSERT_EQ(n, 2);
    MappingId m[2];
    ASSERT_EQ(c.GetMappingList(2, m), 0);
    EXPECT_EQ(m[1].bin, 1);
    EXPECT_EQ(m[1].station, 2);
    float e[3];
    ASSERT_EQ(c.GetMappingEuler(m[1], e), 0);
    // The script's angles are exact in binary floating point, so they can be compared for equality
    // after the round trip.
    EXPECT_EQ(e[0], 0.5f);
    EXPECT_EQ(e[1], 1.5f);
    EXPECT_EQ(e[2], 2.5f);
    EXPECT_EQ(c.GetMappingEuler({4, 4, 4}, e), -1);
}

TEST_F(ManagerTest, TsharkDecodesTheCalls) {
    start({"-d 8 -s 0x7 -w 1"});
    // The relay sits between client and server and records the bytes passing both ways. Only the
    // client made below goes through it.
    rpctest::RecordingRelay relay(server.Port());
    ASSERT_NE(relay.Port(), 0);
    {
        // The block destroys the client before the relay is stopped and its recording taken.
        ZetServiceClient c;
        ASSERT_EQ(c.Bind("127.0.0.1", relay.Port()), 0);
        int n = 0;
        float e[3];
        ASSERT_EQ(c.GetMappingSize(&n), 0);
        ASSERT_EQ(c.GetMappingEuler({0, 0, 0}, e), 0);
    }
    const auto chunks = relay.Stop();
    const std::string path =
        ::testing::TempDir() + "zet_capture_" + std::to_string(::getpid()) + ".pcap";
    // The capture is written with port 5437 whatever ports were really used, to match the decoding
    // rule given to tshark.
    ASSERT_TRUE(rpctest::RecordingRelay::WritePcap(path, chunks, 5437));
    // The filter passes only malformed or erroneous packets, so no output is the good outcome. The
    // exit code is checked first because a tshark that failed could print nothing as well.
    auto bad = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5437,dcerpc", "-Y",
                                   "_ws.malformed || _ws.expert.severity >= \"error\""});
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(bad.out, "") << "malformed or erroneous packets";
    // Packet type 11 is a bind. tshark separates the two fields with a tab, hence the "\t1" for
    // interface version 1.
    auto binds = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5437,dcerpc",
                                     "-Y", "dcerpc.pkt_type == 11", "-T", "fields", "-e",
                                     "dcerpc.cn_bind_to_uuid", "-e", "dcerpc.cn_bind_if_ver"});
    ASSERT_EQ(binds.exitCode, 0) << binds.err;
    EXPECT_NE(binds.out.find("fa527ef1-b1ac-48eb-b7e3-d2893784fa6f\t1"), std::string::npos)
        << binds.out;
    auto ops = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5437,dcerpc", "-Y",
                                   "dcerpc.pkt_type == 0", "-T", "fields", "-e", "dcerpc.opnum"});
    // Type 0 is a request. The numbers must appear in call order: 22 for GetMappingSize, then 38
    // for GetMappingEuler.
    EXPECT_EQ(vktest::Lines(ops.out), (std::vector<std::string>{"22", "38"})) << ops.out;
    ::unlink(path.c_str());
}

} // namespace

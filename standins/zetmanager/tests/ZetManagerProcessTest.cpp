// ZetManager, zetcall and trakpeek as programs in a network of the test's own: the mappings,
// angles and offset filters end to end, the refusing manager, and one manager relaying what
// another one tracks (device type 11), through the loss and return of the first.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "ShmTestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using vktest::BackgroundProcess;
using vktest::RunProcess;

std::string bin(const char* name) {
    return vktest::BinDir() + "/" + name;
}

vktest::ProcessResult zetcall(std::vector<std::string> args) {
    args.insert(args.begin(), bin("zetcall"));
    return RunProcess(args, {}, 10s);
}

// The values of station s in trakpeek's report of a device: x y z yaw pitch roll.
std::vector<float> station(int device, int s, unsigned* count = nullptr) {
    const auto r = RunProcess({bin("trakpeek"), "-d", std::to_string(device)});
    std::vector<float> v;
    for (const std::string& line : vktest::Lines(r.out)) {
        if (count && line.rfind("count ", 0) == 0) *count = unsigned(std::stoul(line.substr(6)));
        const std::string head = "station " + std::to_string(s) + ": ";
        if (line.rfind(head, 0) != 0) continue;
        std::istringstream in(line.substr(head.size()));
        for (float f; v.size() < 6 && in >> f;) v.push_back(f);
    }
    return v;
}

// User and system time of a process, in clock ticks.
long cpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

class ZetManagerProcess : public vktest::ShmTest {};

TEST_F(ZetManagerProcess, MappingsAnglesAndAnOffsetTrakpeekSees) {
    const std::string journal = ::testing::TempDir() + "zetjournal_" + std::to_string(getpid());
    BackgroundProcess m({bin("ZetManager"), "--server", "-d 8 -s 0x7 -w 1", "--journal", journal});
    ASSERT_TRUE(m.WaitForOutput("listening on 127.0.0.1:5437")) << m.Err();

    auto r = zetcall({"GetMappingList"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "result 0\n0,0,0\n0,0,1\n0,0,2\n");

    const auto first = zetcall({"GetMappingEuler", "0,0,0"}).out;
    std::string later;
    for (int i = 0; i < 50 && (later.empty() || later == first); ++i) {
        std::this_thread::sleep_for(40ms);
        later = zetcall({"GetMappingEuler", "0,0,0"}).out;
    }
    EXPECT_EQ(first.rfind("result 0\n", 0), 0u) << first;
    EXPECT_NE(later, first);

    // station 1 stays at the origin: the offset is all trakpeek shows of its position
    EXPECT_EQ(zetcall({"AddFilter", "0,0,1", "3"}).out, "result 0\n");
    EXPECT_EQ(zetcall({"SetFilterAttributeFloatArray", "0,0,1", "0", "1", "10,20,30"}).out,
              "result 0\n");
    EXPECT_EQ(zetcall({"SetFilterAttributeInt", "0,0,1", "0", "5", "0"}).out, "result 0\n");
    EXPECT_EQ(zetcall({"GetFilterAttributeFloatArray", "0,0,1", "0", "1", "3"}).out,
              "result 0\n10 20 30\n");
    std::vector<float> s1;
    for (int i = 0; i < 50; ++i) {
        s1 = station(0, 1);
        if (s1.size() == 6 && s1[0] == 10 && s1[1] == 20 && s1[2] == 30) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(s1.size(), 6u);
    EXPECT_EQ(s1[0], 10);
    EXPECT_EQ(s1[1], 20);
    EXPECT_EQ(s1[2], 30);

    // bad arguments and a refused call are reported, not sent as they stand
    EXPECT_EQ(zetcall({"AddFilter", "0,0", "3"}).exitCode, 2);
    EXPECT_EQ(zetcall({"NoSuchOp"}).exitCode, 2);
    EXPECT_EQ(zetcall({"-H", "127.0.0.1:99999", "GetMappingSize"}).exitCode, 1);
    r = zetcall({"GetMappingEuler", "0,20,0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "result -1\n");

    EXPECT_EQ(m.Stop(), 0);
    const std::string lines = RunProcess({"/bin/cat", journal}).out;
    EXPECT_NE(lines.find("{\"op\":24,\"name\":\"AddFilter\",\"ok\":true,\"result\":0}"),
              std::string::npos)
        << lines;
    ::unlink(journal.c_str());
}

// A workspace file names the servers, one per line, as the launcher hands it over.
TEST_F(ZetManagerProcess, AWorkspaceFileNamesTheServers) {
    const std::string dir = ::testing::TempDir() + "zetws_" + std::to_string(getpid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string good = write("two words.zetws", "# trackers\r\n\n  -d 8 -s 0x7 -w 1\r\n");
    {
        BackgroundProcess m({bin("ZetManager"), good});
        ASSERT_TRUE(m.WaitForOutput("1 server(s), listening on 127.0.0.1:5437")) << m.Err();
        EXPECT_EQ(zetcall({"GetMappingList"}).out, "result 0\n0,0,0\n0,0,1\n0,0,2\n");
        EXPECT_EQ(m.Stop(), 0);
    }
    const struct {
        std::string args, err;
        int code;
    } bad[] = {
        {write("empty.zetws", "# nothing\n\n"), "names no server", 1},
        {dir + "/missing.zetws", "cannot read the workspace", 1},
        {write("odd.zetws", "-d 1 -p 40 -w 3\n"), "server '-d 1 -p 40 -w 3'", 1},
        {write("big.zetws", std::string(70000, '#')), "longer than 64 KiB", 1},
        {"/dev/zero", "longer than 64 KiB", 1}, // endless: refused as the bytes arrive
    };
    for (const auto& b : bad) {
        const auto r = RunProcess({bin("ZetManager"), b.args}, {}, 20s);
        EXPECT_EQ(r.exitCode, b.code) << b.args;
        EXPECT_NE(r.err.find(b.err), std::string::npos) << r.err;
    }
    // a workspace and servers of the command line do not go together
    EXPECT_EQ(RunProcess({bin("ZetManager"), good, "--server", "-d 8 -w 1"}).exitCode, 2);
    std::filesystem::remove_all(dir);
}

// Peers holding all 32 slots (connected, a bind begun and left) do not lock a client out: the
// one connected first gives way.
TEST_F(ZetManagerProcess, PeersHoldingEverySlotGiveWayToAClient) {
    BackgroundProcess m({bin("ZetManager"), "--server", "-d 8 -w 1"});
    ASSERT_TRUE(m.WaitForOutput("listening on 127.0.0.1:5437")) << m.Err();
    std::vector<int> peers;
    for (int i = 0; i < 32; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(5437);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::send(fd, "\x05\x00\x0b", 3, MSG_NOSIGNAL), 3);
        peers.push_back(fd);
    }
    EXPECT_EQ(zetcall({"GetMappingList"}).out, "result 0\n0,0,0\n");
    char b;
    pollfd p{peers[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_EQ(::recv(peers[0], &b, 1, 0), 0); // closed by the manager
    for (int fd : peers) ::close(fd);
    EXPECT_EQ(m.Stop(), 0);
}

TEST_F(ZetManagerProcess, OptionsAndTheRefusingManager) {
    EXPECT_EQ(RunProcess({bin("ZetManager")}).exitCode, 2);
    EXPECT_EQ(RunProcess({bin("ZetManager"), "--server", "-d 8", "--port", "0"}).exitCode, 2);
    EXPECT_EQ(RunProcess({bin("ZetManager"), "--server", "-d 8", "--fault", "odd"}).exitCode, 2);
    EXPECT_EQ(RunProcess({bin("ZetManager"), "--server", "-d 1 -p 40 -w 3"}, {}, 20s).exitCode, 1);
    EXPECT_EQ(
        RunProcess({bin("ZetManager"), "--server", "-d 8 -w 1", "--server", "-d 8 -w 1"}).exitCode,
        1); // one slot, two servers

    BackgroundProcess m(
        {bin("ZetManager"), "--port", "5500", "--fault", "refuse", "--server", "-d 8 -w 1"});
    ASSERT_TRUE(m.WaitForOutput("listening")) << m.Err();
    const auto r = zetcall({"-H", "127.0.0.1:5500", "GetMappingSize"});
    EXPECT_EQ(r.out, "result -1000\n");
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(ZetManagerProcess, RelayFollowsAnotherManagerThroughItsLoss) {
    const std::vector<std::string> first = {bin("ZetManager"), "--bind", "127.0.0.2", "--server",
                                            "-d 8 -s 0x1 -w 1"};
    auto a = std::make_unique<BackgroundProcess>(first);
    ASSERT_TRUE(a->WaitForOutput("listening on 127.0.0.2:5437")) << a->Err();
    BackgroundProcess b({bin("ZetManager"), "--server", "-d 11 -w 2"});
    ASSERT_TRUE(b.WaitForOutput("listening on 127.0.0.1:5437")) << b.Err();

    EXPECT_EQ(zetcall({"SetAttributeString", "1", "17", "127.0.0.2:0,0,0"}).out, "result 0\n");
    EXPECT_EQ(zetcall({"GetAttributeString", "1", "17"}).out, "result 0\n127.0.0.2:0, 0, 0\n");

    // the relay's station 0 carries the first one's angles
    bool same = false;
    for (int i = 0; i < 100 && !same; ++i) {
        const auto remote = station(0, 0), local = station(1, 0);
        same = remote.size() == 6 && local.size() == 6 && local[3] != 0 &&
               std::abs(remote[3] - local[3]) < 0.1f && std::abs(remote[4] - local[4]) < 0.1f;
        if (!same) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(same);

    // losing the first: one message, and the relay idles
    a.reset(); // SIGTERM, then reaped
    std::this_thread::sleep_for(300ms);
    const long before = cpuTicks(b.Pid());
    std::this_thread::sleep_for(3s);
    const long used = cpuTicks(b.Pid()) - before;
    // A relay that spun would take a whole processor; its reads keep the timer's pace (under
    // the thread sanitizer that alone is over 1 %).
    EXPECT_LE(used, 3 * sysconf(_SC_CLK_TCK) / 10) << "ticks in 3 s";
    int lost = 0;
    const auto count = zetcall({"Procedure10", "1"});
    const int n = std::atoi(vktest::Lines(count.out).back().c_str());
    for (int i = 0; i < n; ++i) {
        const auto msg = zetcall({"GetMessage", "1", std::to_string(i)}).out;
        if (msg.find("Sample: ZetService at 127.0.0.2 dosn't have mapping (0, 0, 0)") !=
            std::string::npos)
            ++lost;
    }
    EXPECT_EQ(lost, 1);

    // the first one back: frames again within a second
    unsigned c0 = 0, c1 = 0;
    station(1, 0, &c0);
    a = std::make_unique<BackgroundProcess>(first);
    ASSERT_TRUE(a->WaitForOutput("listening on 127.0.0.2:5437")) << a->Err();
    const auto back = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - back < 1s) {
        station(1, 0, &c1);
        if (c1 > c0) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(c1, c0);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!vktest::EnterPrivateNetwork()) return 1;
    return RUN_ALL_TESTS();
}

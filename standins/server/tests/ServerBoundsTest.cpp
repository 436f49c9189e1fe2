// What hostile peers can make vkrenderd hold: memory for counted fields, threads and
// descriptors for connections, CPU at the descriptor limit. Measured from /proc of a real server
// process in a network namespace of its own, with the bounds lowered by options.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "QsaVaneRPC.h"
#include "VaneRpc.h"
#include "rpc/Pdu.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Under the sanitizers resident size says nothing of what the server holds (quarantine, shadow
// memory); and the address sanitizer's checks need descriptors of their own, which the limit
// test takes away.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif

struct Sock {
    int fd = -1;
    explicit Sock(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Sock() {
        if (fd >= 0) ::close(fd);
    }
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;
    bool Send(const std::string& bytes) const {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // True when the server ends the connection within the time given.
    bool EndedByServer(int ms = 10000) const {
        char b[256];
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0) return true;
        }
        return false;
    }
    // One hold_audio request and its answer: the connection is being served.
    bool Served() const {
        if (!Send(word(3) + word(0) + word(0) + word(1))) return false;
        char b[16];
        size_t got = 0;
        while (got < sizeof b) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return false;
            ssize_t n = ::recv(fd, b + got, sizeof b - got, 0);
            if (n <= 0) return false;
            got += size_t(n);
        }
        return true;
    }
    static std::string word(uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
        return s;
    }
};

// A WriteFileChunk request that announces a data field of `announced` bytes and sends `sent`.
std::string chunkRequest(uint32_t announced, size_t sent) {
    std::string r = Sock::word(33) + Sock::word(0) + Sock::word(0) + Sock::word(0) + Sock::word(0) +
                    Sock::word(2) + std::string("x", 1) + '\0';
    return r + Sock::word(announced) + std::string(sent, 'a');
}

size_t entries(int pid, const char* what) {
    std::string path = "/proc/" + std::to_string(pid) + "/" + what;
    size_t n = 0;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

long statusKb(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// CPU time of the process in clock ticks.
long cpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Bytes received on a local port's connections and not yet read by the server, from the
// namespace's socket table.
size_t unreadAt(int port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    size_t total = 0;
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state, queues;
        f >> slot >> local >> remote >> state >> queues;
        if (local.size() < 5 || local.substr(local.size() - 5) != hexPort || state != "01")
            continue;
        total += std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return total;
}

bool eventually(const std::function<bool()>& done, int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

std::vector<std::string> server(int tcp, std::vector<std::string> extra) {
    std::vector<std::string> argv = {
        vktest::BinDir() + "/vkrenderd", "--tcp", std::to_string(tcp), "--store",
        ::testing::TempDir() + "vkbounds-store-" + std::to_string(tcp)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

// Requests announcing 16 MiB fields take memory only as their bytes arrive, and what one
// request may take is bounded.
TEST(ServerBounds, CountedFieldsTakeMemoryOnlyAsTheyArrive) {
    vktest::BackgroundProcess s(server(3, {"--max-request-bytes", "262144"}));
    ASSERT_TRUE(s.WaitForOutput("listening")) << s.Err();
    const int port = 5473;
    {
        Sock warm(port);
        ASSERT_TRUE(warm.Served());
    }
    const long before = statusKb(s.Pid(), "VmRSS");
    std::vector<std::unique_ptr<Sock>> peers;
    for (int i = 0; i < 24; ++i) {
        peers.push_back(std::make_unique<Sock>(port));
        ASSERT_TRUE(peers.back()->Send(chunkRequest(0xFFFFFF, 1000)));
    }
    ASSERT_TRUE(eventually([&] { return unreadAt(port) == 0; }));
    const long grown = statusKb(s.Pid(), "VmRSS") - before;
    if (!kSanitized) EXPECT_LT(grown, 16 * 1024) << "kB after 24 requests announcing 16 MiB each";

    Sock big(port); // a whole field above the request bound ends its connection
    ASSERT_TRUE(big.Send(chunkRequest(1 << 20, 0)));
    std::string data(1 << 20, 'b');
    ::send(big.fd, data.data(), data.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(big.EndedByServer());
    Sock after(port);
    EXPECT_TRUE(after.Served());
}

// Beyond the slots the connection unused longest gives way; idle connections end after the
// time-out; the threads and descriptors of finished connections go at once.
TEST(ServerBounds, ConnectionsAreCappedTimedOutAndReaped) {
    vktest::BackgroundProcess s(server(4, {"--max-connections", "4", "--idle-timeout", "1"}));
    ASSERT_TRUE(s.WaitForOutput("listening")) << s.Err();
    const int port = 5474;
    const size_t tasks = entries(s.Pid(), "task"), fds = entries(s.Pid(), "fd");
    {
        std::vector<std::unique_ptr<Sock>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<Sock>(port));
            ASSERT_TRUE(held.back()->Served());
        }
        EXPECT_EQ(entries(s.Pid(), "task"), tasks + 4);
        Sock beyond(port);
        EXPECT_TRUE(beyond.Served());
        EXPECT_TRUE(held[0]->EndedByServer(5000));
        EXPECT_TRUE(held[1]->Served()); // the others are still served
    }
    EXPECT_TRUE(eventually([&] {
        return entries(s.Pid(), "task") == tasks && entries(s.Pid(), "fd") == fds;
    })) << entries(s.Pid(), "task")
        << " threads, " << entries(s.Pid(), "fd") << " descriptors";

    Sock idle(port);
    ASSERT_TRUE(idle.Served());
    EXPECT_TRUE(idle.EndedByServer());
    Sock stalled(port); // half a request counts as idle too
    ASSERT_TRUE(stalled.Send(chunkRequest(100, 10)));
    EXPECT_TRUE(stalled.EndedByServer());
    EXPECT_TRUE(eventually([&] { return entries(s.Pid(), "fd") == fds; }));
}

// At the descriptor limit the accept loop waits instead of spinning, and serves again once
// descriptors are free.
TEST(ServerBounds, DescriptorLimitDoesNotSpin) {
    if (kAddressSanitized) GTEST_SKIP() << "the sanitizer's own checks need descriptors";
    std::vector<std::string> argv = server(5, {"--max-connections", "200"});
    argv.insert(argv.begin(), {"prlimit", "--nofile=40:40"});
    vktest::BackgroundProcess s(argv);
    ASSERT_TRUE(s.WaitForOutput("listening")) << s.Err();
    const int port = 5475;
    std::vector<std::unique_ptr<Sock>> flood;
    for (int i = 0; i < 60; ++i) flood.push_back(std::make_unique<Sock>(port));
    ASSERT_TRUE(eventually([&] { return s.Err().find("accept:") != std::string::npos; }))
        << s.Err();
    const long start = cpuTicks(s.Pid());
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the window the CPU time is taken over
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = double(cpuTicks(s.Pid()) - start) / double(::sysconf(_SC_CLK_TCK));
    EXPECT_LT(cpu, 0.25 * seconds) << cpu << " s of CPU in " << seconds << " s";
    flood.clear();
    Sock later(port);
    EXPECT_TRUE(later.Served()) << s.Err();
}

// Bytes of a bind to the rendering interface, and of a call whose last fragment never comes:
// the server holds its stub in reassembly.
std::string rpcBind() {
    rpc::BindPdu bind;
    rpc::ContextElement e;
    e.abstract = vanerpc::Interface();
    e.transfers.push_back(rpc::Ndr20());
    bind.contexts.push_back(e);
    std::vector<uint8_t> out;
    rpc::EncodeBind(rpc::PType::Bind, 1, bind, out);
    return std::string(out.begin(), out.end());
}
std::string rpcUnfinishedCall(size_t stubBytes) {
    std::vector<uint8_t> stub(stubBytes, 7), out;
    rpc::EncodeRequest(2, 0, 0, stub, rpc::kMaxFragment, out);
    out.resize(out.size() - 1024);
    return std::string(out.begin(), out.end());
}

std::string rpcAck(const Sock& c) {
    std::string ack(256, '\0');
    pollfd p{c.fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return {};
    ssize_t n = ::recv(c.fd, ack.data(), ack.size(), 0);
    return n > 0 ? ack.substr(0, size_t(n)) : std::string();
}

// Peers that take every slot of both faces and then hold on (the bind and idle times are left
// at their defaults, far longer than the test) lock no well-behaved client out: the connection
// unused longest gives way on each face.
TEST(ServerBounds, HostilePeersCannotLockOutAClient) {
    vktest::BackgroundProcess s(server(7, {"--rpc", "7", "--max-connections", "4"}));
    ASSERT_TRUE(s.WaitForOutput("listening")) << s.Err();
    struct Case {
        const char* name;
        int port;
        std::function<bool(Sock&)> hold;
    };
    const Case cases[] = {
        {"message face, silent", 5477, [](Sock&) { return true; }},
        {"message face, served once, then silent", 5477, [](Sock& c) { return c.Served(); }},
        {"message face, half a request", 5477,
         [](Sock& c) { return c.Send(chunkRequest(100, 10)); }},
        {"procedure face, silent", 5447, [](Sock&) { return true; }},
        {"procedure face, bound, then silent", 5447,
         [](Sock& c) { return c.Send(rpcBind()) && !rpcAck(c).empty(); }},
        {"procedure face, a bind trickled", 5447,
         [](Sock& c) { return c.Send(rpcBind().substr(0, 5)); }},
        {"procedure face, a big call half-sent", 5447,
         [](Sock& c) {
             return c.Send(rpcBind()) && !rpcAck(c).empty() && c.Send(rpcUnfinishedCall(4000000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Sock>> peers;
        for (int i = 0; i < 4; ++i) {
            peers.push_back(std::make_unique<Sock>(c.port));
            ASSERT_GE(peers.back()->fd, 0);
            ASSERT_TRUE(c.hold(*peers.back()));
        }
        if (c.port == 5477) {
            Sock good(c.port);
            EXPECT_TRUE(good.Served());
        } else {
            // a client that connects after the peers: one of them gives way to it (a client
            // of an earlier case, idle since, could itself be the one to go while it calls)
            QsaVaneRPC client("127.0.0.1", 7);
            EXPECT_EQ(client.init(12, 0, 4, 0), 4);
            EXPECT_EQ(client.close(12, 0), 1);
        }
        EXPECT_TRUE(peers[0]->EndedByServer());
    }
}

// Connections that never bind are closed when their bind time runs out. Calls left in
// reassembly hold no more than the face's bound together (64 MiB beyond 64 KiB a connection),
// and give their memory back when their connections end.
TEST(ServerBounds, RpcConnectionsMustBindAndFreeWhatTheyHeld) {
    vktest::BackgroundProcess s(server(6, {"--rpc", "6", "--bind-timeout", "1"}));
    ASSERT_TRUE(s.WaitForOutput("listening")) << s.Err();
    const int port = 5446;
    {
        std::vector<std::unique_ptr<Sock>> silent;
        for (int i = 0; i < 8; ++i) silent.push_back(std::make_unique<Sock>(port));
        for (auto& c : silent) EXPECT_TRUE(c->EndedByServer());
    }
    QsaVaneRPC client("127.0.0.1", 6);
    EXPECT_EQ(client.init(12, 0, 4, 0), 4);
    EXPECT_EQ(client.close(12, 0), 1);

    const long before = statusKb(s.Pid(), "VmRSS");
    {
        std::vector<std::unique_ptr<Sock>> calls;
        for (int i = 0; i < 40; ++i) {
            calls.push_back(std::make_unique<Sock>(port));
            ASSERT_TRUE(calls.back()->Send(rpcBind()));
            calls.back()->Send(rpcUnfinishedCall(4000000)); // beyond the bound: refused
        }
        ASSERT_TRUE(eventually([&] { return unreadAt(port) == 0; }));
        const long held = statusKb(s.Pid(), "VmRSS") - before;
        if (!kSanitized) {
            EXPECT_LT(held, 80 * 1024) << "kB held by 40 calls of 4 MB unfinished";
        }
        EXPECT_EQ(client.init(12, 0, 4, 0), 4); // still served
        EXPECT_EQ(client.close(12, 0), 1);
    }
    if (kSanitized) return;
    long grown = 0;
    EXPECT_TRUE(eventually([&] {
        grown = statusKb(s.Pid(), "VmRSS") - before;
        return grown < 16 * 1024;
    })) << grown
        << " kB kept after 40 calls of 4 MB left unfinished";
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

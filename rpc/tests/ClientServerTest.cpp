// Client bindings and the threaded server over loopback sockets.
#include "ProbeInterface.h"
#include "rpc/ClientBinding.h"
#include "rpc/Ndr.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace rpc;

namespace {

std::vector<uint8_t> echoStub(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> s;
    NdrWriter w(s);
    w.i32(int32_t(data.size()));
    w.conformantArray<uint8_t>(data);
    return s;
}

class Served : public ::testing::Test {
protected:
    void SetUp() override {
        server.Register(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
        ASSERT_TRUE(server.Listen(0));
        ASSERT_TRUE(server.Start());
    }
    Server server;
};

} // namespace

TEST_F(Served, CallsReuseOneAssociationAndFragmentLargeStubs) {
    ClientBinding b("127.0.0.1", server.Port(), probe::Syntax());
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251);
    for (int round = 0; round < 3; ++round) {
        std::vector<uint8_t> out;
        ASSERT_EQ(b.Call(1, echoStub(data), out), status::kOk);
        NdrReader r(out);
        std::vector<uint8_t> back;
        ASSERT_TRUE(r.conformantArray(back, uint32_t(data.size()), data.size()));
        EXPECT_EQ(back, std::vector<uint8_t>(data.rbegin(), data.rend()));
        EXPECT_EQ(r.i32(), int32_t(data.size()));
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(b.Call(9, {}, out), status::kProcnumOutOfRange);
    EXPECT_EQ(b.Call(0, std::vector<uint8_t>{1, 2}, out), status::kBadStubData);
    std::vector<uint8_t> sum;
    NdrWriter w(sum);
    w.i32(1);
    w.f64(2);
    w.f32(3);
    ASSERT_EQ(b.Call(0, sum, out), status::kOk); // still the same association after faults
    EXPECT_EQ(NdrReader(out).i32(), 6);
}

TEST_F(Served, SeveralClientsAtOnce) {
    constexpr int kThreads = 6;
    std::atomic<int> good{0};
    ClientBinding shared("127.0.0.1", server.Port(), probe::Syntax());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ClientBinding own("localhost", server.Port(), probe::Syntax());
            for (int i = 0; i < 20; ++i) {
                ClientBinding& b = i % 2 ? own : shared;
                std::vector<uint8_t> data(size_t(100 * t + i), uint8_t(t));
                std::vector<uint8_t> out;
                if (b.Call(1, echoStub(data), out) != status::kOk) return;
                NdrReader r(out);
                std::vector<uint8_t> back;
                if (!r.conformantArray(back, uint32_t(data.size()), data.size()) || back != data)
                    return;
            }
            ++good;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), kThreads);
}

TEST_F(Served, UnknownInterfaceAndUnreachableServer) {
    ClientBinding other("127.0.0.1", server.Port(),
                        MakeSyntax("572facd8-f245-4a09-bad6-9ebd8e3fb57f", 1, 1));
    std::vector<uint8_t> out;
    EXPECT_EQ(other.Call(0, {}, out), status::kUnknownInterface);

    uint16_t port = server.Port();
    ClientBinding b("127.0.0.1", port, probe::Syntax());
    ASSERT_EQ(b.Call(3, std::vector<uint8_t>(4, 0), out), status::kOk);
    server.Stop();
    EXPECT_EQ(b.Call(3, std::vector<uint8_t>(4, 0), out), status::kServerUnavailable);
    ClientBinding nobody("127.0.0.1", port, probe::Syntax());
    EXPECT_EQ(nobody.Call(3, std::vector<uint8_t>(4, 0), out), status::kServerUnavailable);
}

TEST(ServedAgain, ClientReconnectsAfterTheServerComesBack) {
    std::vector<uint8_t> out;
    auto serve = [](Server& s, uint16_t port) {
        s.Register(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
        return s.Listen(port) && s.Start();
    };
    auto first = std::make_unique<Server>();
    ASSERT_TRUE(serve(*first, 0));
    uint16_t port = first->Port();
    ClientBinding b("127.0.0.1", port, probe::Syntax());
    ASSERT_EQ(b.Call(3, std::vector<uint8_t>(4, 0), out), status::kOk);
    first.reset();
    Server second;
    ASSERT_TRUE(serve(second, port));
    EXPECT_EQ(b.Call(3, std::vector<uint8_t>(4, 0), out), status::kOk);
}

namespace {

using namespace std::chrono_literals;

// A raw peer on a loopback connection, doing what hostile clients do and then holding on.
struct Peer {
    Fd fd;
    explicit Peer(uint16_t port) : fd(ConnectTcp("127.0.0.1", port, Clock::now() + 5s)) {}
    bool Send(std::span<const uint8_t> bytes) const {
        return SendAll(fd.get(), bytes, Clock::now() + 5s) == IoResult::Ok;
    }
    // Reads one whole fragment (the bind acknowledgement, a fault, ...).
    bool ReadFragment() const {
        std::vector<uint8_t> head(16);
        if (RecvExact(fd.get(), head, Clock::now() + 5s) != IoResult::Ok) return false;
        std::vector<uint8_t> rest(size_t(head[8] | head[9] << 8) - head.size());
        return RecvExact(fd.get(), rest, Clock::now() + 5s) == IoResult::Ok;
    }
    bool Bind() const {
        BindPdu bind;
        bind.contexts.push_back({0, probe::Syntax(), {Ndr20()}});
        std::vector<uint8_t> out;
        EncodeBind(PType::Bind, 1, bind, out);
        return Send(out) && ReadFragment();
    }
    // True when the server ends the connection (what it sends first is skipped).
    bool EndedByServer() const {
        std::vector<uint8_t> b(4096);
        for (;;) {
            size_t got = 0;
            IoResult r = RecvSome(fd.get(), b, &got, Clock::now() + 10s);
            if (r != IoResult::Ok) return r == IoResult::Closed;
        }
    }
};

// The first bytes of a bind, as a peer trickling them sends them.
std::vector<uint8_t> bindStart() {
    BindPdu bind;
    bind.contexts.push_back({0, probe::Syntax(), {Ndr20()}});
    std::vector<uint8_t> out;
    EncodeBind(PType::Bind, 1, bind, out);
    out.resize(10);
    return out;
}

// A call of `stubBytes` whose last fragment never comes.
std::vector<uint8_t> unfinishedCall(size_t stubBytes) {
    std::vector<uint8_t> stub(stubBytes, 7), out;
    EncodeRequest(2, 0, 1, stub, kMaxFragment, out);
    out.resize(out.size() - 1024);
    return out;
}

std::vector<uint8_t> peekStub() {
    std::vector<uint8_t> s;
    NdrWriter w(s);
    w.u32(0); // no value: the answer is -1
    return s;
}

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

} // namespace

// Peers that hold every slot without being served cannot lock out a well-behaved client: the
// one unused longest gives way, and a client that keeps calling is not the next to go.
TEST(ServerSlots, HostilePeersGiveWayToAWellBehavedClient) {
    struct Case {
        const char* name;
        std::function<bool(Peer&)> hold;
    };
    const Case cases[] = {
        {"silent, never bound", [](Peer&) { return true; }},
        {"silent after binding", [](Peer& p) { return p.Bind(); }},
        {"trickling a bind", [](Peer& p) { return p.Send(bindStart()); }},
        {"a big call half-sent",
         [](Peer& p) { return p.Bind() && p.Send(unfinishedCall(1u << 20)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions o;
        o.maxConnections = 4;
        Server s(o);
        s.Register(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
        ASSERT_TRUE(s.Listen(0));
        ASSERT_TRUE(s.Start());
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < 4; ++i) {
            peers.push_back(std::make_unique<Peer>(s.Port()));
            ASSERT_TRUE(peers.back()->fd);
            ASSERT_TRUE(c.hold(*peers.back()));
        }
        ASSERT_TRUE(eventually([&] { return s.Connections() == 4; }));

        ClientOptions co;
        co.callTimeout = 5s; // well inside the bind and idle times the peers could hold on for
        ClientBinding good("127.0.0.1", s.Port(), probe::Syntax(), co);
        std::vector<uint8_t> out;
        ASSERT_EQ(good.Call(3, peekStub(), out), status::kOk);
        EXPECT_TRUE(peers[0]->EndedByServer()); // the oldest gave way
        EXPECT_EQ(s.Evicted(), 1u);

        Peer late(s.Port()); // a newcomer pushes out the next peer, not the client in use
        ASSERT_TRUE(c.hold(late));
        EXPECT_TRUE(peers[1]->EndedByServer());
        EXPECT_EQ(good.Call(3, peekStub(), out), status::kOk);
        EXPECT_EQ(s.Evicted(), 2u);
        for (size_t i = 2; i < peers.size(); ++i) EXPECT_FALSE(PeerClosed(peers[i]->fd.get()));
    }
}

// A connection carrying out a call keeps its slot: the newcomer waits for the call's end.
TEST(ServerSlots, ACallInProgressIsNotEvicted) {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, open = false;
    ServerOptions o;
    o.maxConnections = 1;
    Server s(o);
    s.Register(probe::Syntax(), probe::kOpnumCount,
               [&](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                   std::unique_lock lock(m);
                   entered = true;
                   cv.notify_all();
                   cv.wait(lock, [&] { return open; });
                   return probe::Dispatch(op, in, out);
               });
    ASSERT_TRUE(s.Listen(0));
    ASSERT_TRUE(s.Start());
    ClientBinding busy("127.0.0.1", s.Port(), probe::Syntax());
    Status first = status::kServerUnavailable;
    std::thread caller([&] {
        std::vector<uint8_t> out;
        first = busy.Call(3, peekStub(), out);
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    Peer newcomer(s.Port());
    ASSERT_TRUE(newcomer.fd);
    // let the acceptor take the newcomer while the call runs (it must leave the call alone)
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(s.Evicted(), 0u);
    {
        std::lock_guard lock(m);
        open = true;
    }
    cv.notify_all();
    caller.join();
    EXPECT_EQ(first, status::kOk);
    EXPECT_TRUE(newcomer.Bind()); // served once the call was answered
    EXPECT_EQ(s.Evicted(), 1u);
}

// What calls in reassembly hold on all connections together is bounded. A call that needs more
// than is left makes the holders that received nothing for longest give way; when even they do
// not hold enough it is refused with a fault and its connection closed. Small calls always go
// through, and the bytes come back when the connections end.
TEST(ServerSlots, CallsInReassemblyShareOneMemoryBound) {
    ServerOptions o;
    o.maxHeldBytes = 1u << 20;
    Server s(o);
    s.Register(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
    ASSERT_TRUE(s.Listen(0));
    ASSERT_TRUE(s.Start());
    auto first = std::make_unique<Peer>(s.Port());
    // (a connection still taking in its bytes is not made to give way: wait until it is silent)
    auto silent = [&] { return s.HeldBytes() > 800000 && s.Receiving() == 0; };
    ASSERT_TRUE(first->Bind() && first->Send(unfinishedCall(900000)));
    ASSERT_TRUE(eventually(silent));
    // a second half-sent call: the first, silent since, gives way
    Peer second(s.Port());
    ASSERT_TRUE(second.Bind() && second.Send(unfinishedCall(900000)));
    EXPECT_TRUE(first->EndedByServer());
    ASSERT_TRUE(eventually(silent));
    EXPECT_LE(s.HeldBytes(), o.maxHeldBytes);

    ClientBinding small("127.0.0.1", s.Port(), probe::Syntax());
    std::vector<uint8_t> out;
    EXPECT_EQ(small.Call(1, echoStub(std::vector<uint8_t>(30000, 1)), out), status::kOk);
    EXPECT_EQ(s.Evicted(), 1u);

    // a well-behaved client's big call: the silent holder gives way to it
    EXPECT_EQ(small.Call(1, echoStub(std::vector<uint8_t>(900000, 1)), out), status::kOk);
    EXPECT_GE(out.size(), 900000u);
    EXPECT_TRUE(second.EndedByServer());
    EXPECT_TRUE(eventually([&] { return s.HeldBytes() == 0; }));
    // more than the whole budget: nobody holds enough to make room, so it is refused
    ClientBinding huge("127.0.0.1", s.Port(), probe::Syntax());
    EXPECT_NE(huge.Call(1, echoStub(std::vector<uint8_t>(1200000, 1)), out), status::kOk);
    EXPECT_EQ(s.Evicted(), 2u);
    EXPECT_TRUE(eventually([&] { return s.HeldBytes() == 0; }));
}

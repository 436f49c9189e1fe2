// Client bindings and the threaded server over loopback sockets.
#include "ProbeInterface.h"
#include "rpc/ClientBinding.h"
#include "rpc/Ndr.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(ServerLimits, ConnectionsBeyondTheLimitAreClosed) {
    ServerOptions o;
    o.maxConnections = 1;
    Server s(o);
    s.Register(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
    ASSERT_TRUE(s.Listen(0));
    ASSERT_TRUE(s.Start());
    ClientBinding a("127.0.0.1", s.Port(), probe::Syntax());
    ClientBinding b("127.0.0.1", s.Port(), probe::Syntax());
    std::vector<uint8_t> out;
    ASSERT_EQ(a.Call(3, std::vector<uint8_t>(4, 0), out), status::kOk);
    EXPECT_EQ(b.Call(3, std::vector<uint8_t>(4, 0), out), status::kServerUnavailable);
    a.Disconnect();
    // the first slot frees once its thread has seen the close; the server takes new clients then
    Status st = status::kServerUnavailable;
    for (int i = 0; i < 2000 && st != status::kOk; ++i) {
        st = b.Call(3, std::vector<uint8_t>(4, 0), out);
        if (st != status::kOk) std::this_thread::yield();
    }
    EXPECT_EQ(st, status::kOk);
}

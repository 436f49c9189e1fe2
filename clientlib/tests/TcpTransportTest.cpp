// QsaVaneTCP against the stand-in server vkrenderd, each test in a network namespace of its
// own so that the fixed ports never collide.
#include "QsaVaneTCP.h"
#include "VkrenderdFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

// Runs the TCP client against a live server process and checks both ends: the value the caller
// gets back and the journal line the server wrote. Calls enter through the vkcall program or
// through QsaVaneTCP objects made in the test. A test that needs a server builds it first and
// asserts that it is ready before a client connects. Other tests cover a missing server, faults
// made on purpose, an unknown id sent over a raw socket, and many threads at once.
TEST(TcpServer, InitAndPoseThroughVkcall) {
    Server s;
    ASSERT_TRUE(s.ready) << s.process.Err();
    auto r = vkcall({"init", "12", "0", "4", "0"});
    EXPECT_EQ(r.out, "4\n") << r.err;
    auto lines = s.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], R"({"op":"init","id":1,"driver":12,"head":0,"sources":4,"flags":0})");

    r = vkcall({"locate_head", "0", "1", "2", "3", "0", "0", "0"});
    EXPECT_EQ(r.out, "1\n") << r.err;
    std::string pose = vktest::WaitForFileLine(s.journal, "\"op\":\"locate_head\"");
    EXPECT_EQ(pose, R"({"op":"locate_head","id":6,"head":0,"pose":[1,2,3,0,0,0]})");
}

// No Server is built here, so nothing listens on the port in the private network and the
// connection is refused. The one-second limit would catch a client that waits or retries for long
// before it gives -1301.
TEST(TcpServer, NoServerFailsWithinASecond) {
    auto start = std::chrono::steady_clock::now();
    auto r = vkcall({"init", "12", "0", "4", "0"});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.out, "-1301\n") << r.err;
    EXPECT_LT(took, std::chrono::seconds(1));
}

TEST(TcpServer, StateIsKeptAndQueriedBack) {
    Server s;
    ASSERT_TRUE(s.ready);
    QsaVaneTCP t(nullptr, 1);
    EXPECT_EQ(t.init(12, 0, 500, 0), 64); // granted up to the server's cap
    float gain = 0.25f;
    EXPECT_EQ(t.define_head(0, 4, 1, &gain), 1);
    float back = 0;
    EXPECT_EQ(t.query_head(0, 4, 1, &back), 1);
    EXPECT_EQ(back, 0.25f);
    char name[64];
    EXPECT_EQ(t.fetch_message(1000, name, sizeof name), 1);
    EXPECT_STREQ(name, "vkrenderd");
    float version = 0;
    EXPECT_EQ(t.query_system(0, 1, 1, &version), 1);
    EXPECT_EQ(version, 2.0f);
    EXPECT_EQ(t.close(12, 0), 1);
    // the stream was closed by close; the next call reconnects by itself
    EXPECT_EQ(t.test_avane(0), 1);
}

TEST(TcpServer, JournalHoldsTheDecodedFields) {
    Server s;
    ASSERT_TRUE(s.ready);
    QsaVaneTCP t(nullptr, 1);
    ServerAddress a = t.MakeAddress5(1, 2, nullptr, 0);
    double reals[2] = {0.5, -1};
    t.Execute(&a, 1, 3, true, "txt", reals, 2, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
              nullptr, 0, nullptr);
    // The numbers in the record all differ, so two swapped fields would show in the journal. The
    // call passes a size of 60, while the line expected below holds 52.
    QsaWaveOpenDesc d{1, 2, 3, 4, 5, 6, 22050.0f, 7, 8, 9};
    QsaWaveHandle* h = t.open_wave_ex("w.wav", &d, 60);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(t.close_wave(h), 1);
    EXPECT_EQ(t.set_clock(1, 2.5), 1);
    std::string exec = vktest::WaitForFileLine(s.journal, "\"op\":\"Execute\"");
    EXPECT_EQ(exec, R"({"op":"Execute","id":50,"kind":5,"class":1,"command":3,"flag":1,)"
                    R"("text_capacity":0,"real_capacity":0,"int_capacity":0,"address":[1,2],)"
                    R"("ints":[],"text":"txt","reals":[0.5,-1]})");
    std::string wave = vktest::WaitForFileLine(s.journal, "\"op\":\"open_wave_ex\"");
    EXPECT_EQ(wave, R"({"op":"open_wave_ex","id":49,"zero":0,"size":52,"desc":[1,2,3,4,5,6],)"
                    R"("rate":22050,"name":"w.wav","loop_count":7,"loop_start":8,"loop_end":9})");
    // The search text already holds the id and both arguments, so finding a line at all is the
    // check.
    EXPECT_NE(vktest::WaitForFileLine(s.journal, R"("op":"set_clock","id":24,"a":1,"time":2.5)"),
              "");
}

// Each fault mode gives the transport's code, and the client recovers once the server behaves.
TEST(TcpServer, FaultModesFailTheCallThenRecover) {
    for (const char* mode : {"wrong-id", "status", "silent", "close-mid", "refuse"}) {
        // Server and client are rebuilt for each mode. With a fault count of 1, the first init
        // meets the fault and gives -1301, and the second gets its 4 sources.
        Server s({"--fault", mode, "--fault-count", "1"});
        ASSERT_TRUE(s.ready) << mode;
        QsaVaneTCP t(nullptr, 1, 300); // a short receive time-out for the silent server
        EXPECT_EQ(t.init(12, 0, 4, 0), -1301) << mode;
        EXPECT_EQ(t.init(12, 0, 4, 0), 4) << mode;
    }
}

TEST(TcpServer, UnknownIdClosesOnlyThatConnection) {
    Server s;
    ASSERT_TRUE(s.ready);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(5471);
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int32_t header[3] = {60, 0, 0};
    // MSG_NOSIGNAL keeps a closed peer from ending the test process with SIGPIPE; send then
    // returns an error that the assertion reports.
    ASSERT_EQ(send(fd, header, sizeof header, MSG_NOSIGNAL), ssize_t(sizeof header));
    char c;
    EXPECT_EQ(recv(fd, &c, 1, 0), 0); // closed by the server
    close(fd);
    EXPECT_NE(vktest::WaitForFileLine(s.journal, R"({"op":"unknown","id":60})"), "");
    QsaVaneTCP t(nullptr, 1);
    EXPECT_EQ(t.test_avane(0), 1);
}

// Worker threads just count successes in atomics, and the main thread asserts after the joins.
// Each of the 8 private clients makes 50 rounds of two calls and so needs 100 successes; the 4
// threads on the shared client make 50 calls each, 200 together.
TEST(TcpServer, ManyClientsAtOnce) {
    Server s({}, 7);
    ASSERT_TRUE(s.ready);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([k, &good] {
            QsaVaneTCP t("localhost", 7);
            float pose[6] = {float(k), 0, 0, 0, 0, 0};
            int ok = 0;
            for (int i = 0; i < 50; ++i) {
                ok += t.locate_source(k, pose) == 1;
                ok += t.test_avane(0) == 1;
            }
            if (ok == 100) ++good;
        });
    // one transport shared by threads: every exchange stays whole
    QsaVaneTCP shared(nullptr, 7);
    std::atomic<int> sharedGood{0};
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            char name[32];
            for (int i = 0; i < 50; ++i)
                sharedGood += shared.fetch_message(1000, name, sizeof name) == 1 &&
                              std::string(name) == "vkrenderd";
        });
    // The joins come before the counters are read and before the shared client and the atomics,
    // which threads hold by reference, go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 8);
    EXPECT_EQ(sharedGood, 200);
}

} // namespace

int main(int argc, char** argv) {
    // The flags are parsed first because the condition below reads list_tests.
    testing::InitGoogleTest(&argc, argv);
    // listing the tests needs no namespace; running them does
    if (!vktest::EnterPrivateNetwork() && !GTEST_FLAG_GET(list_tests)) return 1;
    return RUN_ALL_TESTS();
}

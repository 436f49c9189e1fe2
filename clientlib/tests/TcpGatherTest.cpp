// QsaVaneTCP gathering a tick's messages: through a recording relay in front of vkrenderd, the
// bytes are those of the same calls sent one by one, they leave in one write when the gather
// ends, and a request inside the gather sends what was gathered first. Each test runs in a
// network namespace of its own (fixed ports).
#include "QsaVaneTCP.h"
#include "VkrenderdFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Accepts one client on 127.0.0.1:`port`, connects it to `target` and copies both ways,
// keeping each chunk one receive took from the client.
class RecordingRelay {
public:
    RecordingRelay(int port, int target) : target_(target) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = address(port);
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::listen(listen_, 1) == 0;
        if (ok_) thread_ = std::thread([this] { run(); });
    }
    ~RecordingRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
    }
    bool ok() const { return ok_; }
    std::vector<std::string> Chunks() const {
        std::lock_guard lock(mutex_);
        return chunks_;
    }
    std::string Bytes() const {
        std::string all;
        for (const auto& c : Chunks()) all += c;
        return all;
    }

private:
    static sockaddr_in address(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void run() {
        pollfd p{listen_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 50) == 0) {
        }
        if (stop_) return;
        int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = address(target_);
        if (client < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        std::vector<char> buf(1 << 20);
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents) {
                ssize_t n = ::recv(client, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                {
                    std::lock_guard lock(mutex_);
                    chunks_.emplace_back(buf.data(), size_t(n));
                }
                ::send(server, buf.data(), size_t(n), MSG_NOSIGNAL);
            }
            if (fds[1].revents) {
                ssize_t n = ::recv(server, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                ::send(client, buf.data(), size_t(n), MSG_NOSIGNAL);
            }
        }
        ::close(client);
        ::close(server);
    }

    int target_;
    int listen_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> chunks_;
    std::thread thread_;
};

// One tick's worth of one-way messages: poses of 16 listeners and 64 sources, then the commit.
void tickMessages(QsaVaneTCP& t, float step) {
    for (int h = 0; h < 16; ++h) {
        const float pose[6] = {step, float(h), 1.5f, 10 * step, 0, 0};
        ASSERT_EQ(t.locate_head(h, pose), 1);
    }
    for (int s = 0; s < 64; ++s) {
        const float pose[6] = {float(s), step, 0, 0, 0, 0};
        ASSERT_EQ(t.locate_source(s, pose), 1);
    }
    ASSERT_EQ(t.update_audio(), 1);
}

// Everything the client sent after its first `skip` bytes, once `size` bytes are there.
std::string sentAfter(const RecordingRelay& relay, size_t skip, size_t size) {
    std::string all;
    eventually([&] {
        all = relay.Bytes();
        return all.size() >= skip + size;
    });
    return all.size() >= skip ? all.substr(skip) : std::string();
}

TEST(TcpGather, ATickLeavesInOneWriteWithTheSameBytes) {
    Server s;
    ASSERT_TRUE(s.ready) << s.process.Err();

    // the same calls one by one, as reference
    std::string plain;
    {
        RecordingRelay relay(QsaVaneTCP::PortFor(2), QsaVaneTCP::PortFor(1));
        ASSERT_TRUE(relay.ok());
        QsaVaneTCP t(nullptr, 2);
        ASSERT_EQ(t.init(12, 0, 64, 0), 64);
        const size_t head = relay.Bytes().size();
        tickMessages(t, 0.25f);
        ASSERT_TRUE(eventually([&] {
            auto lines = s.Lines();
            return !lines.empty() && lines.back().find("update_audio") != std::string::npos;
        }));
        plain = relay.Bytes().substr(head);
    }

    RecordingRelay relay(QsaVaneTCP::PortFor(3), QsaVaneTCP::PortFor(1));
    ASSERT_TRUE(relay.ok());
    QsaVaneTCP t(nullptr, 3);
    ASSERT_EQ(t.init(12, 0, 64, 0), 64);
    ASSERT_TRUE(eventually([&] { return !relay.Chunks().empty(); }));
    const size_t chunksBefore = relay.Chunks().size();
    const size_t head = relay.Bytes().size();
    for (int tick = 0; tick < 3; ++tick) {
        t.BeginGather();
        tickMessages(t, 0.25f);
        // nothing has left yet: all of it waits for the end of the tick
        EXPECT_EQ(t.PendingGathered(), plain.size());
        EXPECT_TRUE(t.EndGather());
        EXPECT_EQ(t.PendingGathered(), 0u);
        EXPECT_EQ(t.GatheredWrites(), tick + 1);
        const std::string sent = sentAfter(relay, head + size_t(tick) * plain.size(), plain.size());
        EXPECT_EQ(sent, plain); // the wire format is unchanged
        EXPECT_EQ(relay.Chunks().size(), chunksBefore + size_t(tick) + 1); // one write each
    }
    // the server took every message of every tick
    const size_t linesPerTick = 16 + 64 + 1;
    ASSERT_TRUE(eventually([&] { return s.Lines().size() >= 2 + 4 * linesPerTick; }))
        << s.Lines().size();
    EXPECT_NE(s.Lines().back().find("update_audio"), std::string::npos) << s.Lines().back();
}

TEST(TcpGather, ARequestSendsWhatWasGatheredFirstAndAnEmptyGatherSendsNothing) {
    Server s;
    ASSERT_TRUE(s.ready) << s.process.Err();
    QsaVaneTCP t(nullptr, 1);
    ASSERT_EQ(t.init(12, 0, 4, 0), 4);
    t.BeginGather();
    float gain = 0.5f;
    const float pose[6] = {1, 2, 3, 0, 0, 0};
    ASSERT_EQ(t.locate_head(0, pose), 1);
    EXPECT_GT(t.PendingGathered(), 0u);
    // a request inside the gather: its answer comes, so it and the pose went out before it waited
    EXPECT_EQ(t.define_head(0, 4, 1, &gain), 1);
    float back = 0;
    EXPECT_EQ(t.query_head(0, 4, 1, &back), 1);
    EXPECT_EQ(back, 0.5f);
    EXPECT_EQ(t.PendingGathered(), 0u);
    EXPECT_TRUE(t.EndGather());
    const int64_t writes = t.GatheredWrites();
    t.BeginGather();
    EXPECT_TRUE(t.EndGather());
    EXPECT_EQ(t.GatheredWrites(), writes); // nothing gathered, nothing written
    auto lines = s.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find("locate_head"), std::string::npos) << lines[1];
    // a closed stream fails the gathered write; the next message reconnects by itself
    t.BeginGather();
    ASSERT_EQ(t.locate_head(0, pose), 1);
    t.CloseStream(); // what was written before the close goes first
    EXPECT_EQ(t.locate_head(0, pose), 1);
    EXPECT_TRUE(t.EndGather());
    EXPECT_EQ(t.test_avane(0), 1);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!vktest::EnterPrivateNetwork() && !GTEST_FLAG_GET(list_tests)) return 1;
    return RUN_ALL_TESTS();
}

// One-way pose messages and waited-for round trips through QsaVaneTCP to vkrenderd, each beside
// the same bytes sent by a plain socket loop, in a private network namespace.
#include "BackgroundProcess.h"
#include "QsaVaneTCP.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kNumber = 1;
constexpr int kPort = 5471;

int plainSocket() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const void* p, size_t n) {
    return send(fd, p, n, MSG_NOSIGNAL) == ssize_t(n);
}
bool recvAll(int fd, void* p, size_t n) {
    auto* c = static_cast<char*>(p);
    while (n > 0) {
        ssize_t got = recv(fd, c, n, 0);
        if (got <= 0) return false;
        c += got;
        n -= size_t(got);
    }
    return true;
}

void OneWayTransport(benchmark::State& state) {
    QsaVaneTCP t(nullptr, kNumber);
    float pose[6] = {1, 2, 3, 4, 5, 6};
    for (auto _ : state)
        if (t.locate_source(3, pose) != 1) state.SkipWithError("send failed");
    t.test_avane(0); // drain: the server has read everything
    state.SetItemsProcessed(state.iterations());
}

void OneWayPlain(benchmark::State& state) {
    int fd = plainSocket();
    int32_t msg[10] = {9, 0, 0, 3};
    float pose[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(msg + 4, pose, sizeof pose);
    for (auto _ : state)
        if (!sendAll(fd, msg, sizeof msg)) state.SkipWithError("send failed");
    int32_t ping[4] = {21, 0, 0, 0}, answer[4];
    sendAll(fd, ping, sizeof ping);
    recvAll(fd, answer, sizeof answer);
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

void RoundTripTransport(benchmark::State& state) {
    QsaVaneTCP t(nullptr, kNumber);
    for (auto _ : state)
        if (t.test_avane(0) != 1) state.SkipWithError("call failed");
    state.SetItemsProcessed(state.iterations());
}

void RoundTripPlain(benchmark::State& state) {
    int fd = plainSocket();
    int32_t ping[4] = {21, 0, 0, 0}, answer[4];
    for (auto _ : state)
        if (!sendAll(fd, ping, sizeof ping) || !recvAll(fd, answer, sizeof answer))
            state.SkipWithError("call failed");
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(OneWayTransport)->MinTime(1.0)->UseRealTime();
BENCHMARK(OneWayPlain)->MinTime(1.0)->UseRealTime();
BENCHMARK(RoundTripTransport)->MinTime(1.0)->UseRealTime();
BENCHMARK(RoundTripPlain)->MinTime(1.0)->UseRealTime();

// Prints as usual and keeps each benchmark's rate for the ratios.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) rates[r.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

std::string selfDir() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string p = path;
    return p.substr(0, p.rfind('/'));
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    vktest::BackgroundProcess server({selfDir() + "/vkrenderd", "--tcp", std::to_string(kNumber)});
    if (!server.WaitForOutput("listening")) {
        std::fprintf(stderr, "vkrenderd did not start: %s\n", server.Err().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        double x = reporter.rates[a], y = reporter.rates[b];
        return y > 0 ? x / y : 0.0;
    };
    std::printf("one-way ratio (QsaVaneTCP / plain loop): %.3f (goal 0.8)\n",
                ratio("OneWayTransport", "OneWayPlain"));
    std::printf("round-trip ratio (QsaVaneTCP / plain loop): %.3f (goal 0.9)\n",
                ratio("RoundTripTransport", "RoundTripPlain"));
    benchmark::Shutdown();
    return 0;
}

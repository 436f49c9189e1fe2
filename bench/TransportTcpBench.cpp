// One-way pose messages through QsaVaneTCP to a sink that only reads (the limit a client can
// reach), and waited-for round trips to vkrenderd, each beside the same bytes sent by a plain
// socket loop to the same peer, in a private network namespace. Each case runs several times in
// random order; the ratios are of the median rates.
#include "BackgroundProcess.h"
#include "QsaVaneTCP.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Four benchmark functions form two pairs, each setting QsaVaneTCP against a bare socket that
// exchanges the same messages with the same peer. The main function starts vkrenderd and the Sink
// first, because the benchmarks connect to them, and both outlive the runs. Each benchmark reports
// its iterations as items; RateReporter collects the resulting rates under the function's name,
// and main looks the medians up by those names to print the ratios.
constexpr int kNumber = 1; // vkrenderd
constexpr int kSinkNumber = 2;
// The transport is addressed by number and the plain socket by port, so 1 must go with 5471 and 2
// with 5472, or a pair would compare different peers.
constexpr int kPort = 5471, kSinkPort = 5472;

// Accepts connections on the sink port and reads each to its end, one thread per connection.
class Sink {
public:
    // On false no thread is running; the destructor still closes the socket.
    bool Start() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kSinkPort);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0)
            return false;
        // Only this thread adds to readers_ until the destructor has joined it, so the vector
        // needs no lock.
        accept_ = std::thread([this] {
            while (true) {
                int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) return;
                readers_.emplace_back([c] {
                    // Each reader has its own 64 KiB buffer, room for about 1638 of the 40-byte
                    // pose messages per read.
                    static thread_local char buf[1 << 16];
                    // reads in batches: a sender is not woken per message
                    while (recv(c, buf, sizeof buf, 0) > 0) usleep(200);
                    close(c);
                });
            }
        });
        return true;
    }
    // The order matters: shutdown makes the blocked accept4 fail, joining that thread stops
    // readers_ from growing, and only then are the readers joined. A reader ends when its sender
    // closes, so the clients must be gone by now. The descriptor is closed last, when no thread
    // uses it.
    ~Sink() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
        if (accept_.joinable()) accept_.join();
        for (auto& t : readers_) t.join();
        if (fd_ >= 0) close(fd_);
    }

private:
    int fd_ = -1;
    std::thread accept_;
    std::vector<std::thread> readers_;
};

int plainSocket(int port = kPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Without this, Nagle's algorithm could hold small messages back and distort the comparison.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A partial send counts as failure. MSG_NOSIGNAL turns a closed peer into an error return instead
// of a SIGPIPE that would end the process.
bool sendAll(int fd, const void* p, size_t n) {
    return send(fd, p, n, MSG_NOSIGNAL) == ssize_t(n);
}
// TCP keeps no message boundaries, so a 16-byte answer may come as 10 bytes and then 6. A peer
// that closes early gives false.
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
    QsaVaneTCP t(nullptr, kSinkNumber);
    float pose[6] = {1, 2, 3, 4, 5, 6};
    for (auto _ : state)
        if (t.locate_source(3, pose) != 1) state.SkipWithError("send failed");
    // This yields the items_per_second counter that RateReporter reads.
    state.SetItemsProcessed(state.iterations());
}

void OneWayPlain(benchmark::State& state) {
    int fd = plainSocket(kSinkPort);
    // Four header words and six floats make 40 bytes; the fourth word is the same source 3 that
    // the transport case passes. A change to the transport's message layout has to be repeated
    // here.
    int32_t msg[10] = {9, 0, 0, 3};
    float pose[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(msg + 4, pose, sizeof pose);
    for (auto _ : state)
        if (!sendAll(fd, msg, sizeof msg)) state.SkipWithError("send failed");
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
    // One 16-byte request is outstanding at a time, as with test_avane.
    int32_t ping[4] = {21, 0, 0, 0}, answer[4];
    for (auto _ : state)
        if (!sendAll(fd, ping, sizeof ping) || !recvAll(fd, answer, sizeof answer))
            state.SkipWithError("call failed");
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

// An odd count gives a true middle value, index 15 of 31.
constexpr int kRepetitions = 31;
// Wall-clock time is used because waiting for the peer costs no CPU time and would otherwise be
// missed.
BENCHMARK(OneWayTransport)->MinTime(0.08)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(OneWayPlain)->MinTime(0.08)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(RoundTripTransport)->MinTime(0.08)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(RoundTripPlain)->MinTime(0.08)->UseRealTime()->Repetitions(kRepetitions);

// Prints as usual and keeps each repetition's rate for the median.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            auto it = r.counters.find("items_per_second");
            // Repetitions also produce aggregate rows such as mean and deviation, which must not
            // enter the median. The bare function name is the key because the full run name
            // carries the options as well.
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && it != r.counters.end())
                rates[r.run_name.function_name].push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives 0 for a name without rates; for an even count it takes the upper of the two middle
    // values.
    double Median(const std::string& name) {
        auto& v = rates[name];
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> rates;
};

std::string selfDir() {
    char path[4096];
    // readlink does not terminate the string, so one byte is kept free for the zero.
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
    Sink sink;
    if (!sink.Start()) {
        std::fprintf(stderr, "cannot listen on the sink port %d\n", kSinkPort);
        return 1;
    }
    // the cases alternate, so that a change in the machine's load falls on all of them
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed ahead of the user's own arguments, so that a later flag on the command line can
    // override it.
    args.insert(args.begin() + 1, interleave);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // For example, medians of 400,000 and 500,000 give 0.8. A missing plain rate gives 0 instead
    // of a division by zero.
    auto ratio = [&](const char* a, const char* b) {
        double x = reporter.Median(a), y = reporter.Median(b);
        return y > 0 ? x / y : 0.0;
    };
    std::printf("one-way ratio (QsaVaneTCP / plain loop, to a sink that only reads): %.3f "
                "(goal 0.8)\n",
                ratio("OneWayTransport", "OneWayPlain"));
    std::printf("round-trip ratio (QsaVaneTCP / plain loop, to vkrenderd): %.3f (goal 0.9)\n",
                ratio("RoundTripTransport", "RoundTripPlain"));
    benchmark::Shutdown();
    // The goals are only printed; missing one does not change the exit status.
    return 0;
}

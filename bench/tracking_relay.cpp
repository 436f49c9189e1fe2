// The relay tracker (device type 11) following a manager's mapping in the same process, in a
// network of its own: frames the relay publishes over frames the remote publishes, and the
// relay's per-frame call (GetMappingEuler through the manager) beside a bare round trip of the
// same stub sizes on the same runtime, in the same run.
//   tracking_relay [SECONDS (5)] [CALLS (5000)]
#include "ASyncTrakSlave.h"
#include "BackgroundProcess.h"
#include "ZetManager.h"
#include "ZetService.h"
#include "ZetServiceClient.h"
#include "rpc/ClientBinding.h"
#include "rpc/Server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// One station at a fixed rate on an absolute schedule.
class PacedTracker : public Tracker {
public:
    explicit PacedTracker(int rate) : period_(std::chrono::nanoseconds(1000000000LL / rate)) {
        AllocateStations(1);
        deviceRate_ = rate;
        deviceCode_ = 0x700;
        name_ = "Paced";
        next_ = Clock::now() + period_;
    }
    int Open(int, int) override { return OpenPort("~1", 0, 8, 0, 0); }
    int Boot(int) override { return booted_ = 1; }
    int DeviceStatus(char*, int) override { return 0; }
    int Read(double* time) override {
        const auto left = next_ - Clock::now();
        if (left > std::chrono::nanoseconds(0)) {
            const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
            if (ms >= 1 && Pause(ms)) return 0;
            std::this_thread::sleep_until(next_);
        }
        next_ += period_;
        samples_[0].yaw = float(++n_) * 1e-3f;
        if (time) *time = ElapsedSeconds();
        return 1;
    }

private:
    std::chrono::nanoseconds period_;
    Clock::time_point next_;
    unsigned n_ = 0;
};

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 5000;
    if (seconds < 1 || calls < 1) {
        std::fprintf(stderr, "usage: tracking_relay [SECONDS] [CALLS]\n");
        return 2;
    }
    if (!vktest::EnterPrivateNetwork()) return 1;
    const std::string prefix = "vkbench" + std::to_string(getpid()) + "_";
    setenv("VK_SHM_PREFIX", prefix.c_str(), 1);
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;

    const int rate = 120; // the relay's own device rate
    zetmanager::ZetManager remote;
    std::string error;
    if (!remote.AddServer({"-d", "9", "-w", "1"}, error,
                          [&](int) { return new PacedTracker(rate); })) {
        std::printf("remote: %s\n", error.c_str());
        return 1;
    }
    rpc::Server service;
    service.Register(zetservice::Interface(), zetservice::OpCount,
                     [&](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                         return remote.Dispatch(op, in, out);
                     });
    if (!service.Listen(uint16_t(zetservice::kDefaultPort)) || !service.Start()) return 1;

    zetmanager::ZetManager local;
    if (!local.AddServer({"-d", "11", "-w", "2"}, error)) {
        std::printf("relay: %s\n", error.c_str());
        return 1;
    }
    local.Core(1)->SetAttributeString(17, "127.0.0.1:0,0,0");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // connected and streaming

    ASyncTrakSlave remoteBin(0, 1), relayBin(1, 1);
    remoteBin.Open();
    relayBin.Open();
    const unsigned r0 = remoteBin.Count(), l0 = relayBin.Count();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const unsigned r1 = remoteBin.Count(), l1 = relayBin.Count();
    local.StopAll();

    // The relay's per-frame call against a bare round trip of the same sizes (24 bytes in, 20
    // bytes out: a count, three floats and the result), in alternating blocks.
    ZetServiceClient client;
    client.Bind("127.0.0.1", 0);
    rpc::Server bare;
    bare.Register(zetservice::Interface(), zetservice::OpCount,
                  [](uint16_t, std::span<const uint8_t>, std::vector<uint8_t>& out) {
                      out.assign(20, 0);
                      out[0] = 3;
                      out[16] = 1;
                      return 0u;
                  });
    if (!bare.Listen(0) || !bare.Start()) return 1;
    rpc::ClientBinding binding("127.0.0.1", bare.Port(), zetservice::Interface());
    const std::vector<uint8_t> in(24, 0);
    std::vector<uint8_t> out;
    float e[3];
    int failed = 0;
    double relayTime = 0, bareTime = 0;
    const int blocks = 10, perBlock = std::max(1, calls / blocks);
    for (int b = -1; b < blocks; ++b) { // block -1 warms both up
        auto t = Clock::now();
        for (int i = 0; i < perBlock; ++i) failed += client.GetMappingEuler({0, 0, 0}, e) != 0;
        if (b >= 0) relayTime += secondsSince(t);
        t = Clock::now();
        for (int i = 0; i < perBlock; ++i)
            failed += binding.Call(zetservice::GetFilterAttributeFloatArray, in, out) != 0;
        if (b >= 0) bareTime += secondsSince(t);
    }
    const double relayCall = relayTime / (blocks * perBlock);
    const double bareCall = bareTime / (blocks * perBlock);

    const double published = double(l1 - l0), source = double(r1 - r0);
    std::printf("seconds %d remote frames %.0f relay frames %.0f relay/remote %.4f\n", seconds,
                source, published, source > 0 ? published / source : 0);
    std::printf("per call: relay %.2f us, bare round trip %.2f us, ratio %.2f (failed %d)\n",
                relayCall * 1e6, bareCall * 1e6, relayCall / bareCall, failed);
    return 0;
}

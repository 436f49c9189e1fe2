// Motion to sound through JACK: a source jumps from the listener's left to its right (and back)
// at a known JACK frame time, and a recording client finds the first frame of the listener's
// output ports where the new direction is heard. Runs a dummy-backend JACK server of its own at
// 256 and at 1024 frames per period and prints the latency beside one period and beside the goal
// of one period plus one render block.
#include "JackOutput.h"
#include "JackTestServer.h"
#include "RenderThread.h"
#include "Renderer.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vkrender;

namespace {

constexpr double kRate = 48000;
constexpr int kBlock = 256;
constexpr int kWindow = 24;    // one cycle of the 2 kHz tone
constexpr int kTrials = 16;    // direction changes per period size
constexpr int kRecord = 48000; // frames recorded around each change

// Records what reaches its two input ports, with the JACK frame time of the first frame.
class Recorder {
public:
    explicit Recorder(const std::string& server) : left_(kRecord), right_(kRecord) {
        client_ = vktest::OpenJackClient(server, "motion");
        if (!client_) return;
        in_[0] =
            jack_port_register(client_.get(), "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        in_[1] =
            jack_port_register(client_.get(), "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_.get(), process, this);
        if (jack_activate(client_.get()) != 0) client_.reset();
    }
    ~Recorder() {
        if (client_) jack_deactivate(client_.get());
    }
    bool ok() const { return client_ != nullptr; }
    bool Connect(const std::string& l, const std::string& r) {
        return jack_connect(client_.get(), l.c_str(), jack_port_name(in_[0])) == 0 &&
               jack_connect(client_.get(), r.c_str(), jack_port_name(in_[1])) == 0;
    }
    jack_nframes_t Now() const { return jack_frame_time(client_.get()); }
    void Start() {
        count_.store(0, std::memory_order_relaxed);
        gaps_.store(0, std::memory_order_relaxed);
        recording_.store(true, std::memory_order_release);
    }
    // Waits until the recording is full; false when it never fills.
    bool WaitFull() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (count_.load(std::memory_order_acquire) < kRecord)
            if (std::chrono::steady_clock::now() > until)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    const std::vector<float>& Ear(int e) const { return e == 0 ? left_ : right_; }
    uint32_t FirstFrame() const { return first_.load(std::memory_order_acquire); }
    int Gaps() const { return gaps_.load(std::memory_order_acquire); }

private:
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<Recorder*>(arg);
        if (!self->recording_.load(std::memory_order_acquire)) return 0;
        int at = self->count_.load(std::memory_order_relaxed);
        const jack_nframes_t now = jack_last_frame_time(self->client_.get());
        if (at == 0)
            self->first_.store(now, std::memory_order_relaxed);
        else if (now != self->first_.load(std::memory_order_relaxed) + jack_nframes_t(at))
            self->gaps_.fetch_add(1, std::memory_order_relaxed); // a cycle went missing
        int take = std::min(int(n), kRecord - at);
        auto* l = static_cast<const float*>(jack_port_get_buffer(self->in_[0], n));
        auto* r = static_cast<const float*>(jack_port_get_buffer(self->in_[1], n));
        std::copy_n(l, take, self->left_.begin() + at);
        std::copy_n(r, take, self->right_.begin() + at);
        if (at + take >= kRecord) self->recording_.store(false, std::memory_order_release);
        self->count_.store(at + take, std::memory_order_release);
        return 0;
    }

    vktest::JackClientPtr client_;
    jack_port_t* in_[2] = {nullptr, nullptr};
    std::vector<float> left_, right_;
    std::atomic<bool> recording_{false};
    std::atomic<int> count_{0};
    std::atomic<uint32_t> first_{0};
    std::atomic<int> gaps_{0};
};

// Whether any window of either ear is silent: the device ran short there.
bool hasGap(const Recorder& rec) {
    for (int e = 0; e < 2; ++e) {
        const auto& x = rec.Ear(e);
        for (int w = 0; w + kWindow <= kRecord; w += kWindow) {
            double p = 0;
            for (int i = w; i < w + kWindow; ++i) p += double(x[size_t(i)]) * x[size_t(i)];
            if (p < 1e-9) return true;
        }
    }
    return false;
}

// Left-minus-right level in dB of each window.
std::vector<double> levelDifference(const Recorder& rec) {
    std::vector<double> d;
    const auto& l = rec.Ear(0);
    const auto& r = rec.Ear(1);
    for (int w = 0; w + kWindow <= kRecord; w += kWindow) {
        double pl = 1e-12, pr = 1e-12;
        for (int i = w; i < w + kWindow; ++i)
            pl += double(l[size_t(i)]) * l[size_t(i)], pr += double(r[size_t(i)]) * r[size_t(i)];
        d.push_back(10 * std::log10(pl / pr));
    }
    return d;
}

struct Latency {
    int onset = -1; // frames from the change to the first window that moved a tenth of the way
    int full = -1;  // ... to the first window from which on it stays within a tenth of the end
};

// `change`: the frame of the recording at which the direction was changed.
Latency measure(const Recorder& rec, int change) {
    std::vector<double> d = levelDifference(rec);
    const int c = change / kWindow;
    const int windows = int(d.size());
    if (c < 20 || c + 20 > windows) return {};
    std::vector<double> before(d.begin(), d.begin() + c), after(d.end() - windows / 8, d.end());
    std::nth_element(before.begin(), before.begin() + long(before.size() / 2), before.end());
    std::nth_element(after.begin(), after.begin() + long(after.size() / 2), after.end());
    const double from = before[before.size() / 2], to = after[after.size() / 2];
    const double step = to - from;
    if (std::fabs(step) < 3) return {}; // the move was not heard at all
    Latency out;
    for (int w = 0; w < windows && out.onset < 0; ++w)
        if (std::fabs(d[size_t(w)] - from) > 0.1 * std::fabs(step))
            out.onset = w * kWindow - change;
    // full: from there on the next 5 ms stay within a tenth of the end
    constexpr int kSteady = 10;
    for (int w = std::max(0, (out.onset + change) / kWindow); w + kSteady <= windows; ++w) {
        bool steady = true;
        for (int k = w; k < w + kSteady && steady; ++k)
            steady = std::fabs(d[size_t(k)] - to) <= 0.1 * std::fabs(step);
        if (steady) {
            out.full = w * kWindow - change;
            break;
        }
    }
    return out;
}

// A 2 kHz tone, one cycle every kWindow frames.
bool writeTone(const fs::path& path) {
    SoundData tone;
    tone.sampleRate = kRate;
    tone.channels = 1;
    tone.samples.resize(size_t(kRate));
    for (size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = 0.5f * float(std::sin(2 * M_PI * double(i % kWindow) / kWindow));
    fs::create_directories(path.parent_path());
    return WriteSoundFile(path.string(), tone, true, nullptr);
}

struct Summary {
    int period = 0;
    std::vector<int> onset, full;
    int failed = 0;
    int disturbed = 0;
};

double median(std::vector<int> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool run(int period, const fs::path& waves, Summary* s) {
    s->period = period;
    vktest::JackTestServer server(period);
    if (!server.WaitReady()) {
        std::fprintf(stderr, "jackd did not start: %s\n", server.Err().c_str());
        return false;
    }
    RenderConfig config;
    config.waveDir = waves.string();
    config.blockFrames = kBlock;
    Renderer renderer(config);
    JackOutputOptions o;
    o.server = server.Name();
    o.connectDevice = false;
    o.blockFrames = kBlock;
    std::string error;
    auto out = JackOutput::Open(o, &error);
    if (!out) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    renderer.SetDevice(out);
    RenderThread thread(renderer, out->Clock());
    Recorder rec(server.Name());
    if (!rec.ok() || !renderer.OpenListener(0)) return false;
    const Pose left{0, 2, 0, 0, 0, 0}, right{0, -2, 0, 0, 0, 0};
    renderer.SetSourcePose(0, left);
    int wave = renderer.OpenWave("tone.wav", -1, nullptr);
    if (wave <= 0) return false;
    renderer.ControlWave(wave, 0, kWavePlayLooped, nullptr, nullptr);
    if (!vktest::Eventually([&] { return rec.Connect(out->PortName(0, 0), out->PortName(0, 1)); }))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::mt19937 random{uint32_t(period)};
    const double periodSeconds = period / kRate;
    for (int t = 0; t < kTrials; ++t) {
        rec.Start();
        // the change falls at a random point of a cycle, in the recording's middle
        std::this_thread::sleep_for(std::chrono::duration<double>(
            0.4 + std::uniform_real_distribution<double>(0, periodSeconds)(random)));
        const jack_nframes_t at = rec.Now();
        renderer.SetSourcePose(0, t % 2 == 0 ? right : left);
        if (!rec.WaitFull() || rec.Gaps() > 0) {
            ++s->failed;
            continue;
        }
        if (hasGap(rec)) { // an underrun: the gap, not the renderer, would be measured
            ++s->disturbed;
            continue;
        }
        Latency l = measure(rec, int(int64_t(at) - int64_t(rec.FirstFrame())));
        if (l.onset < 0 || l.full < 0) {
            ++s->failed;
            continue;
        }
        s->onset.push_back(l.onset);
        s->full.push_back(l.full);
    }
    std::fprintf(stderr, "period %d: %lld underrun cycles, %lld dropped blocks\n", period,
                 (long long)out->UnderrunCycles(), (long long)out->DroppedBlocks());
    thread.Stop();
    return true;
}

} // namespace

int main() {
    if (!vktest::OnPath("jackd")) {
        std::fprintf(stderr, "no jackd on the path\n");
        return 1;
    }
    JackOutput::QuietLibraryMessages();
    char templ[] = "/tmp/vkmotion-XXXXXX";
    if (!::mkdtemp(templ)) return 1;
    const fs::path waves = templ;
    if (!writeTone(waves / "tone.wav")) return 1;

    std::vector<Summary> all;
    for (int period : {256, 1024}) {
        Summary s;
        if (!run(period, waves, &s)) return 1;
        all.push_back(s);
    }
    std::error_code ec;
    fs::remove_all(waves, ec);

    auto ms = [](double frames) { return frames / kRate * 1000; };
    std::printf("motion to sound through JACK (48 kHz, render block %d frames, %d changes each)\n",
                kBlock, kTrials);
    for (const Summary& s : all) {
        const int goal = s.period + kBlock;
        auto show = [&](const char* what, const std::vector<int>& v) {
            if (v.empty()) return;
            int lo = *std::min_element(v.begin(), v.end());
            int hi = *std::max_element(v.begin(), v.end());
            double mid = median(v);
            std::printf("  period %4d: %-6s min %5d median %5.0f max %5d frames (%.1f / %.1f / "
                        "%.1f ms); max = %.2f periods, %.2f of the goal\n",
                        s.period, what, lo, mid, hi, ms(lo), ms(mid), ms(hi), double(hi) / s.period,
                        double(hi) / goal);
        };
        std::printf(
            "period %d frames (%.1f ms), goal one period + one block = %d frames (%.1f ms); "
            "%d of %d changes measured, %d with an underrun in the recording\n",
            s.period, ms(s.period), goal, ms(goal), int(s.onset.size()), kTrials, s.disturbed);
        show("onset", s.onset);
        show("full", s.full);
    }
    return 0;
}

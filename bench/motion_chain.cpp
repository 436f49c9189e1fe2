// Head turn to the ears through the whole chain: a tracking-server core (its sampling thread and
// a one-station driver that turns when told) publishes to shared memory, `mlengine run` tracks
// the listener with it and talks TCP to `vkrenderd --jack`, which plays a 1760 Hz tone from the
// listener's left on a dummy-backend JACK server (real-time) at 256 and at 1024 frames a period.
// A recording client finds the first frame of the listener's ports where the turn is heard and
// counts silent periods, while BUSY processes spin beside it (one per core by default).
//   motion_chain [SECONDS (60)] [BUSY (cores)]
// Prints, per period: median and worst pose-in-shared-memory -> JACK port as a ratio to the
// period, beside the goals (median <= 1 period + 1 engine tick, worst <= 2 periods + 1 tick), and
// the silent periods in SECONDS of turns (goal 0). Runs in a private network namespace.
#include "ASyncTrakSlave.h"
#include "BackgroundProcess.h"
#include "JackTestServer.h"
#include "PacedTracker.h"
#include "QsaVaneTCP.h"
#include "ZetServer.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// For each period size, run starts a JACK server, a tracking server inside this process, the
// renderer and the engine, in that order. It then flips the driver's yaw between 180 and 0 while a
// JACK client records the listener's ports, notes when the new yaw shows in shared memory, and
// lets onset find the change in left-right level. JACK's clock joins the two sides: the pose's
// time becomes a frame number, from which the recording's first frame is subtracted. Everything
// started is local to run, so the second size begins afresh; main supplies the load and prints the
// summaries.
extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000;
constexpr int kTickFrames = 240; // the engine's 5 ms tick at 48 kHz
constexpr int kWindow = 48;      // level windows of 1 ms
// One second. The turn comes 0.4 s plus at most one period after the start, which leaves more than
// half a second for the new level to settle.
constexpr int kRecord = 48000;   // frames recorded around each turn
constexpr int kDevice = 4;       // the shared memory the core publishes (-w 5)

// A child process with its output in a file; SIGTERM and reaped when it goes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& log)
        : log_(log) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Errors join standard output, so Log and WaitFor see both.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        // The given variables go ahead of the inherited ones, so a lookup that takes the first
        // match finds them. The list must be complete before pointers into it are taken below, as
        // growing it would move the strings.
        std::vector<std::string> all = env;
        for (char** p = environ; *p; ++p) all.emplace_back(*p);
        for (const auto& s : all) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        // A failed spawn leaves -1, which makes ok() false and the destructor do nothing.
        if (posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    // Allows 300 checks 10 ms apart, about 3 s, for a normal end before killing. Either way the
    // child is reaped.
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and reap the same process twice.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool ok() const { return pid_ > 0; }
    std::string Log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Reads the whole log anew on each try, so text written before the call is found too.
    bool WaitFor(const std::string& text, int seconds = 20) {
        return vktest::Eventually([&] { return Log().find(text) != std::string::npos; }, seconds);
    }

private:
    std::string log_;
    pid_t pid_ = -1;
};

// One station at 240 Hz, turned to the yaw the bench sets.
class TurningTracker : public PacedTracker {
public:
    TurningTracker() : PacedTracker(1, 240, "Turning") {}
    // Set by the bench's thread and read by the sampling thread.
    std::atomic<float> yaw{0};

protected:
    // A new yaw is picked up at the next sample, up to 1/240 s or 4.2 ms after it is set. That is
    // why the bench times from the pose in shared memory and not from the store.
    unsigned Fill() override {
        samples_[0] = vctr6{0, 0, 0, yaw.load(), 0, 0};
        return 0x1;
    }
};

// Records what reaches its two input ports around a turn, and counts the periods in which both
// ports were silent all along.
class Recorder {
public:
    // The buffers get their full size here, so the process callback does not allocate. Callbacks
    // are set before activation, and a failed activation drops the client so that ok() reports it.
    explicit Recorder(const std::string& server) : left_(kRecord), right_(kRecord) {
        client_ = vktest::OpenJackClient(server, "chain");
        if (!client_) return;
        for (int e = 0; e < 2; ++e)
            in_[e] = jack_port_register(client_.get(), e == 0 ? "in_L" : "in_R",
                                        JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_.get(), process, this);
        jack_set_xrun_callback(client_.get(), xrun, this);
        if (jack_activate(client_.get()) != 0) client_.reset();
    }
    ~Recorder() {
        // client_ is declared first and so destroyed last, after the buffers. Deactivating here
        // stops the callback before they are freed.
        if (client_) jack_deactivate(client_.get());
    }
    bool ok() const { return client_ != nullptr; }
    bool Connect(const std::string& l, const std::string& r) {
        return jack_connect(client_.get(), l.c_str(), jack_port_name(in_[0])) == 0 &&
               jack_connect(client_.get(), r.c_str(), jack_port_name(in_[1])) == 0;
    }
    jack_nframes_t FramesAt(jack_time_t us) const { return jack_time_to_frames(client_.get(), us); }
    void Start() {
        // The count is reset before the flag is released, so a callback that sees the flag starts
        // at index 0.
        count_.store(0, std::memory_order_relaxed);
        recording_.store(true, std::memory_order_release);
    }
    bool WaitFull() {
        return vktest::Eventually([&] { return count_.load() >= kRecord; }, 10);
    }
    void CountSilence(bool on) {
        // The start time is stored before counting is switched on, as SilentTimes measures from
        // it.
        if (on) countFrom_.store(jack_frame_time(client_.get()));
        counting_.store(on, std::memory_order_release);
    }
    static constexpr int kSilentTimes = 8;
    // Seconds from the start of counting to each of the first silent periods.
    std::string SilentTimes() const {
        // The subtraction is in unsigned 32-bit frames, so a wrap of JACK's counter between the
        // two cancels out. A period 96000 frames after the start prints as 2.000000.
        std::string out;
        for (int k = 0; k < std::min(Silent(), kSilentTimes); ++k)
            out += " " +
                   std::to_string(double(silentAt_[size_t(k)].load() - countFrom_.load()) / kRate);
        return out;
    }
    int Silent() const { return silent_.load(); }
    int SilentBesideXrun() const { return besideXrun_.load(); }
    int Xruns() const { return xruns_.load(); }
    int LongestSilentRun() const { return longest_.load(); }
    const std::vector<float>& Ear(int e) const { return e == 0 ? left_ : right_; }
    uint32_t FirstFrame() const { return first_.load(); }

private:
    // Runs on JACK's thread, so it takes no lock and only copies into existing buffers or touches
    // atomics and run_.
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<Recorder*>(arg);
        auto* l = static_cast<const float*>(jack_port_get_buffer(self->in_[0], n));
        auto* r = static_cast<const float*>(jack_port_get_buffer(self->in_[1], n));
        if (self->counting_.load(std::memory_order_acquire)) {
            bool quiet = true;
            // Silent means exactly zero on both ports; the loop stops at the first other sample.
            for (jack_nframes_t i = 0; i < n && quiet; ++i) quiet = l[i] == 0 && r[i] == 0;
            if (quiet) {
                const int k = self->silent_.fetch_add(1);
                // a cycle JACK itself found late (a client that did not run in time)
                const int64_t since =
                    int64_t(jack_last_frame_time(self->client_.get())) - self->lastXrun_.load();
                // Within three periods on either side of the last xrun, 768 frames or 16 ms at
                // 256. The xrun count is tested too, because lastXrun_ starts at 0 and a young
                // server's frame time could lie near that.
                if (self->xruns_.load() > 0 && std::llabs(since) <= 3 * int64_t(n))
                    self->besideXrun_.fetch_add(1);
                if (k < kSilentTimes)
                    self->silentAt_[size_t(k)].store(jack_last_frame_time(self->client_.get()));
                // Length in frames of the silence now running: three silent periods of 256 in a
                // row make 768. A period with sound sets it back to 0.
                self->run_ += int(n);
                self->longest_.store(std::max(self->longest_.load(), self->run_));
            } else {
                self->run_ = 0;
            }
        }
        if (!self->recording_.load(std::memory_order_acquire)) return 0;
        const int at = self->count_.load(std::memory_order_relaxed);
        // The frame time at which this cycle began, and so the number of the first recorded
        // sample.
        if (at == 0) self->first_.store(jack_last_frame_time(self->client_.get()));
        // The last period is cut to fit: at 256 frames, 187 periods fill 47872 and the next gives
        // only 128.
        const int take = std::min(int(n), kRecord - at);
        std::copy_n(l, take, self->left_.begin() + at);
        std::copy_n(r, take, self->right_.begin() + at);
        // Recording is switched off before the full count is published, so once WaitFull returns
        // the callback no longer writes to the buffers.
        if (at + take >= kRecord) self->recording_.store(false, std::memory_order_release);
        self->count_.store(at + take, std::memory_order_release);
        return 0;
    }

    static int xrun(void* arg) {
        auto* self = static_cast<Recorder*>(arg);
        if (!self->counting_.load(std::memory_order_acquire)) return 0;
        // The time is stored before the count rises, so process finds a valid time once it sees an
        // xrun.
        self->lastXrun_.store(jack_frame_time(self->client_.get()));
        self->xruns_.fetch_add(1);
        return 0;
    }

    vktest::JackClientPtr client_;
    jack_port_t* in_[2] = {nullptr, nullptr};
    std::vector<float> left_, right_;
    std::atomic<int> besideXrun_{0}, xruns_{0};
    std::atomic<int64_t> lastXrun_{0};
    std::atomic<bool> recording_{false}, counting_{false};
    std::atomic<int> count_{0}, silent_{0}, longest_{0};
    int run_ = 0; // callback only
    std::atomic<uint32_t> first_{0};
    std::atomic<uint32_t> countFrom_{0};
    std::array<std::atomic<uint32_t>, kSilentTimes> silentAt_{};
};

// Frames from `change` to the first window whose left-minus-right level moved a tenth of the way
// to where it settles; -1 when the turn was not heard.
int onset(const Recorder& rec, int change) {
    std::vector<double> d;
    for (int w = 0; w + kWindow <= kRecord; w += kWindow) {
        // The tiny floor keeps the division and the logarithm defined in a silent window, which
        // comes out as 0 dB.
        double pl = 1e-12, pr = 1e-12;
        for (int i = w; i < w + kWindow; ++i)
            pl += double(rec.Ear(0)[size_t(i)]) * rec.Ear(0)[size_t(i)],
                pr += double(rec.Ear(1)[size_t(i)]) * rec.Ear(1)[size_t(i)];
        // Level difference in decibels: four times the energy on the left gives about 6 dB.
        d.push_back(10 * std::log10(pl / pr));
    }
    const int c = change / kWindow, windows = int(d.size());
    // Needs 20 windows, 20 ms, on each side of the change. A change before the recording began is
    // negative and fails here too.
    if (c < 20 || c + 20 > windows) return -1;
    // The old level comes from everything before the change, the new one from the last eighth: 125
    // of the 1000 windows. Medians keep a few odd windows from shifting either.
    std::vector<double> before(d.begin(), d.begin() + c), after(d.end() - windows / 8, d.end());
    std::nth_element(before.begin(), before.begin() + long(before.size() / 2), before.end());
    std::nth_element(after.begin(), after.begin() + long(after.size() / 2), after.end());
    const double from = before[before.size() / 2], to = after[after.size() / 2];
    // Levels less than 3 dB apart are too close to tell a turn from ordinary variation.
    if (std::fabs(to - from) < 3) return -1;
    // With levels of 12 and -12 dB the threshold is 2.4 dB. If window 440 is the first past it and
    // the change is at 20500, the result is 21120 - 20500 = 620 frames, 12.9 ms. The search starts
    // at window 0, so a disturbance ahead of the turn gives a negative result, which run counts as
    // failed.
    for (int w = 0; w < windows; ++w)
        if (std::fabs(d[size_t(w)] - from) > 0.1 * std::fabs(to - from))
            return w * kWindow - change;
    return -1;
}

// latency and longestSilent are in frames, silent in periods; failed counts the turns that gave no
// latency.
struct Summary {
    int period = 0;
    std::vector<int> latency;
    int failed = 0, silent = 0, longestSilent = 0, besideXrun = 0, xruns = 0;
    double seconds = 0;
};

// False means the setup failed; a turn that cannot be measured only raises s->failed. Locals go in
// reverse order, so the recorder, engine and renderer end before jackd.
bool run(int period, int seconds, const fs::path& dir, Summary* s) {
    s->period = period;
    const std::string jack = "vkchain" + std::to_string(::getpid());
    const std::string bin = BENCH_BIN_DIR;
    const std::vector<std::string> env = {"JACK_NO_AUDIO_RESERVATION=1", "VANECOM=TCP@127.0.0.1$1"};
    Child jackd(
        {"jackd", "-n", jack, "-R", "-d", "dummy", "-r", "48000", "-p", std::to_string(period)},
        env, (dir / ("jackd" + std::to_string(period) + ".log")).string());
    // A successful spawn does not mean the server takes clients yet, so a probe client is opened
    // until one gets through.
    if (!jackd.ok() ||
        !vktest::Eventually([&] { return vktest::OpenJackClient(jack, "probe") != nullptr; })) {
        std::fprintf(stderr, "jackd did not start: %s\n", jackd.Log().c_str());
        return false;
    }

    // the tracking server's core with its sampling thread, publishing device 4
    TurningTracker* driver = nullptr;
    ZetServer tracking;
    // Keeps the pointer it hands over, since yaw is set through it later. The lambda refers to
    // `driver`, which is therefore declared before `tracking`.
    tracking.SetDriverFactory([&](int) { return driver = new TurningTracker(); });
    char a0[] = "bench", a1[] = "-s", a2[] = "0x1", a3[] = "-w", a4[] = "5";
    char* args[] = {a0, a1, a2, a3, a4};
    if (!tracking.ParseOptions(5, args) || tracking.Open(9, 1, false) != 0) return false;
    tracking.StartThread();

    Child render({bin + "/vkrenderd", "--tcp", "1", "--jack", jack}, env,
                 (dir / ("vkrenderd" + std::to_string(period) + ".log")).string());
    if (!render.WaitFor("listening")) {
        std::fprintf(stderr, "vkrenderd: %s\n", render.Log().c_str());
        return false;
    }
    // The extra 30 s keep the engine running through the rest of the setup and a last turn that
    // runs over. The sensor number is 4 * 32 = 128.
    Child engine({bin + "/mlengine", "run", "--for", std::to_string(seconds + 30),
                  "NumListeners 0 0 1", "NumSources 0 0 1", "Units 0 0 4", "CtrlStart 0 0",
                  "TrackerSensor 0 0 " + std::to_string(kDevice * 32), "SrcLocation 0 0 0 2 0"},
                 env, (dir / ("mlengine" + std::to_string(period) + ".log")).string());
    // the tone, played on the engine's source 0 from a connection of the bench's own
    if (!engine.WaitFor("period")) {
        std::fprintf(stderr, "mlengine: %s\n", engine.Log().c_str());
        return false;
    }
    QsaVaneTCP control(nullptr, 1);
    QsaWaveHandle* wave = control.open_wave("test\\sine1760.wav", 0);
    if (!wave || control.ctrl_wave(0, wave, 6, nullptr) != 1) {
        std::fprintf(stderr, "cannot play the tone\n");
        return false;
    }
    Recorder rec(jack);
    // The listener ports may not be there at once, so connecting is retried.
    if (!rec.ok() || !vktest::Eventually([&] {
            return rec.Connect("vkrenderd:listener0_L", "vkrenderd:listener0_R");
        })) {
        std::fprintf(stderr, "no listener ports: %s\n%s\n", engine.Log().c_str(),
                     render.Log().c_str());
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));

    ASyncTrakSlave shm(kDevice, 1);
    if (!shm.Open()) return false;
    // Seeded with the period, so repeated runs draw the same offsets.
    std::mt19937 random{uint32_t(period)};
    const double periodSeconds = period / kRate;
    const auto start = std::chrono::steady_clock::now();
    rec.CountSilence(true);
    // The time is checked only between turns, so the last one may run past `seconds`; the true
    // length is taken after the loop.
    for (int t = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds); ++t) {
        rec.Start();
        // The random part, up to one period, spreads the turns over all phases of the JACK cycle;
        // the delay depends on where in a cycle the pose lands.
        std::this_thread::sleep_for(std::chrono::duration<double>(
            0.4 + std::uniform_real_distribution<double>(0, periodSeconds)(random)));
        // The first turn goes from the initial 0 to 180. Each half turn moves the source to the
        // other ear, the largest left-right change.
        const float target = t % 2 == 0 ? 180.0f : 0.0f;
        driver->yaw.store(target);
        // the moment the new pose is in shared memory
        jack_time_t seen = 0;
        // The count is taken again before the pose is read, so data published during the read ends
        // the next wait at once. A wait without new data leaves seen at 0, and the turn fails.
        for (unsigned count = shm.Count(); seen == 0;) {
            if (!shm.WaitForNextData(count, 50)) break;
            count = shm.Count();
            vctr6 v{};
            if (shm.Secure(5)) {
                shm.Get(0, v);
                shm.Release();
            }
            if (std::fabs(v.yaw - target) < 1e-3) seen = jack_get_time();
        }
        if (seen == 0 || !rec.WaitFull()) {
            ++s->failed;
            continue;
        }
        // Turns the pose's time into an index in the recording: frame 1020500 with a first frame
        // of 1000000 gives 20500.
        const int l = onset(rec, int(int64_t(rec.FramesAt(seen)) - int64_t(rec.FirstFrame())));
        if (l < 0)
            ++s->failed;
        else
            s->latency.push_back(l);
    }
    rec.CountSilence(false);
    s->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s->silent = rec.Silent();
    s->longestSilent = rec.LongestSilentRun();
    s->besideXrun = rec.SilentBesideXrun();
    s->xruns = rec.Xruns();
    if (s->silent > 0)
        std::fprintf(stderr, "period %d: silent at (s):%s\n", period, rec.SilentTimes().c_str());
    tracking.StopThread(true);
    tracking.Close();
    const std::string log = render.Log();
    if (log.find("refused") != std::string::npos) std::fprintf(stderr, "%s", log.c_str());
    return true;
}

// Works on a sorted copy. The index q * n is cut to a whole number and held to the last element:
// of five values, 0.5 takes index 2 and 1.0 takes index 4.
double quantile(std::vector<int> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int busy = argc > 2 ? std::atoi(argv[2]) : int(std::thread::hardware_concurrency());
    // atoi gives 0 for text that is not a number, so a bad SECONDS ends in the usage line, while a
    // bad BUSY means no load.
    if (seconds < 1 || busy < 0) {
        std::fprintf(stderr, "usage: motion_chain [SECONDS] [BUSY]\n");
        return 2;
    }
    if (!vktest::OnPath("jackd")) {
        std::fprintf(stderr, "no jackd on the path\n");
        return 1;
    }
    // Done before anything is started, so the child processes inherit the namespace and share its
    // loopback.
    if (!vktest::EnterPrivateNetwork()) return 1;
    const std::string prefix = "vkchain" + std::to_string(::getpid()) + "_";
    // Set before the tracking server and the engine start: both, and the bench's own reader, must
    // use the same prefix to meet in the same memory.
    setenv("VK_SHM_PREFIX", prefix.c_str(), 1);
    // Silences libjack, as probing for a server that is not up yet would print errors.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    char templ[] = "/tmp/vkchain-XXXXXX";
    if (!::mkdtemp(templ)) return 1;
    const fs::path dir = templ;

    std::vector<pid_t> spinners;
    // Started ahead of both runs, so the two period sizes meet the same load.
    for (int i = 0; i < busy; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            // volatile keeps the compiler from removing the loop.
            volatile unsigned long n = 0;
            for (;;) n = n + 1;
        }
        spinners.push_back(pid);
    }
    std::vector<Summary> all;
    bool ok = true;
    for (int period : {256, 1024}) {
        Summary s;
        if (!run(period, seconds, dir, &s)) {
            ok = false;
            // Periods already finished are still printed after a failed one.
            break;
        }
        all.push_back(s);
    }
    for (pid_t pid : spinners) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    // The logs stay after a failure, or when VK_CHAIN_KEEP is set, so they can be read.
    if (ok && !std::getenv("VK_CHAIN_KEEP")) fs::remove_all(dir, ec);

    std::printf("head turn: pose in shared memory -> JACK port, 48 kHz, %d busy processes\n", busy);
    for (const Summary& s : all) {
        const double mid = quantile(s.latency, 0.5);
        const double worst = s.latency.empty() ? -1 : quantile(s.latency, 1.0);
        const double p = s.period;
        // Goals are printed in periods: at 256 frames (256 + 240) / 256 = 1.94 and (512 + 240) /
        // 256 = 2.94, at 1024 they are 1.23 and 2.23.
        std::printf("period %4d (%.1f ms): %zu turns (%d unmeasured); median %.2f periods "
                    "(%.1f ms, goal <= %.2f), worst %.2f periods (%.1f ms, goal <= %.2f); "
                    "%d silent periods in %.0f s (longest %.1f ms, goal 0; %d of them beside one "
                    "of the %d xruns JACK reported)\n",
                    s.period, p / kRate * 1000, s.latency.size(), s.failed, mid / p,
                    mid / kRate * 1000, (p + kTickFrames) / p, worst / p, worst / kRate * 1000,
                    (2 * p + kTickFrames) / p, s.silent, s.seconds, s.longestSilent / kRate * 1000,
                    s.besideXrun, s.xruns);
    }
    // The status says only whether both runs completed; a missed goal shows in the printed figures
    // alone.
    return ok ? 0 : 1;
}

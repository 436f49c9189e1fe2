// A JACK server with the dummy backend under a name of its own, and a client that captures
// what reaches two of its input ports: for tests of the JACK output.
#pragma once

#include "BackgroundProcess.h"
#include "platform/UniqueFd.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vktest {

inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        if (::access((all.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Polls `done` for up to `seconds`; JACK gives no other signal for these changes.
inline bool Eventually(const std::function<bool()>& done, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

struct JackClientCloser {
    void operator()(jack_client_t* c) const { jack_client_close(c); }
};
using JackClientPtr = std::unique_ptr<jack_client_t, JackClientCloser>;

inline JackClientPtr OpenJackClient(const std::string& server, const char* name) {
    jack_status_t status{};
    return JackClientPtr(jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName),
                                          &status, server.c_str()));
}

// Servers take their names from a small pool: the server registry has room for only a few
// servers and frees an entry only for a server of the same name whose process is gone, so a
// server killed with its test is reclaimed by the next one instead of filling the registry.
// A lock file holds each name while its server runs: a server of a test running beside this one
// answers under the same name, and without the lock a test could take it for its own. With every
// name held the test waits for one.
class JackTestServer {
public:
    explicit JackTestServer(int period = 1024) {
        jack_set_error_function([](const char*) {});
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            bool busy = false;
            for (int k = 0; k < kNames && !process_; ++k) busy |= !tryName(k, period);
            if (process_ || !busy || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!process_ && err_.empty()) err_ = "no free server name or registry entry in 60 s";
    }
    // Clients left behind by a server that went first leave their semaphores.
    ~JackTestServer() {
        if (!process_) return;
        stopDrain();
        process_->Stop();
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec))
            if (e.path().filename().string().find("_" + name_ + "_") != std::string::npos)
                std::filesystem::remove(e.path(), ec);
    }
    const std::string& Name() const { return name_; }
    // True once a client can connect.
    bool WaitReady() const { return ready_; }
    std::string Err() {
        std::lock_guard<std::mutex> g(mutex_);
        return process_ ? err_ + process_->Err() : err_;
    }
    void Stop() {
        if (!process_) return;
        stopDrain();
        process_->Stop();
    }

private:
    static constexpr int kNames = 4;
    // False when another test holds the name or the registry is full.
    bool tryName(int k, int period) {
        std::string name = "vktest" + std::to_string(k);
        std::string path = "/tmp/vktest-jack-" + name + ".lock";
        vkplatform::UniqueFd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
        auto process = std::make_unique<BackgroundProcess>(
            argv(name, period),
            std::map<std::string, std::string>{{"JACK_NO_AUDIO_RESERVATION", "1"}});
        if (!process->Started()) return true;
        // A name in use outside the tests makes the server give up at once.
        bool exited = false;
        ready_ = Eventually([&] {
                     if (process->Wait(std::chrono::milliseconds(0)) != -1) return exited = true;
                     return OpenJackClient(name, "probe") != nullptr;
                 }) &&
                 !exited;
        if (ready_ || !exited) {
            name_ = name;
            lock_ = std::move(lock);
            process_ = std::move(process);
            startDrain();
            return true;
        }
        // A full registry frees an entry when a server stops: wait for it as for a held name.
        const std::string err = process->Err();
        if (err.find("Too many servers") != std::string::npos) return false;
        err_ += err;
        return true;
    }
    // The server dies with the test even when the test dies first.
    static std::vector<std::string> argv(const std::string& name, int period) {
        std::vector<std::string> a = {"jackd", "-n",    name, "--no-realtime",       "-d", "dummy",
                                      "-r",    "48000", "-p", std::to_string(period)};
        if (OnPath("setpriv")) a.insert(a.begin(), {"setpriv", "--pdeathsig", "TERM"});
        return a;
    }
    // A loaded machine makes the server report every late cycle: its output is read all along,
    // since a full pipe would stop the server in the middle of a cycle.
    void startDrain() {
        drain_ = std::thread([this] {
            while (!stopping_.load()) {
                {
                    std::lock_guard<std::mutex> g(mutex_);
                    process_->Wait(std::chrono::milliseconds(1)); // reads both pipes
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    void stopDrain() {
        stopping_.store(true);
        if (drain_.joinable()) drain_.join();
    }
    std::string name_;
    std::string err_;
    bool ready_ = false;
    std::mutex mutex_; // the drain thread and Err() both read the server's output
    std::atomic<bool> stopping_{false};
    std::thread drain_;
    vkplatform::UniqueFd lock_; // released after the server stops
    std::unique_ptr<BackgroundProcess> process_;
};

// Sums the square of every sample arriving on two input ports, from a point the test sets,
// and plays noise on its output port "out".
class JackCapture {
public:
    explicit JackCapture(const std::string& server) {
        client_ = OpenJackClient(server, "capture");
        if (!client_) return;
        for (int e = 0; e < 2; ++e)
            in_[e] = jack_port_register(client_.get(), e == 0 ? "in_L" : "in_R",
                                        JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        noise_ =
            jack_port_register(client_.get(), "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_.get(), process, this);
        if (jack_activate(client_.get()) != 0) client_.reset();
    }
    ~JackCapture() {
        if (client_) jack_deactivate(client_.get());
    }
    bool ok() const { return client_ != nullptr; }
    jack_client_t* client() const { return client_.get(); }
    bool Connect(const std::string& left, const std::string& right) {
        return jack_connect(client_.get(), left.c_str(), jack_port_name(in_[0])) == 0 &&
               jack_connect(client_.get(), right.c_str(), jack_port_name(in_[1])) == 0;
    }
    std::string NoisePort() const { return jack_port_name(noise_); }
    int64_t Frames() const { return frames_.load(std::memory_order_acquire); }
    // Sums from `frames` frames after now on.
    void SumAfter(int64_t frames) { skip_.store(Frames() + frames, std::memory_order_release); }
    int64_t Summed() const { return summed_.load(std::memory_order_acquire); }
    // Mean square of each ear over what was summed.
    double MeanSquare(int ear) const {
        int64_t n = summed_.load(std::memory_order_acquire);
        return n > 0 ? power_[ear].load(std::memory_order_relaxed) / double(n) : 0;
    }

private:
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<JackCapture*>(arg);
        auto* noise = static_cast<float*>(jack_port_get_buffer(self->noise_, n));
        for (jack_nframes_t i = 0; i < n; ++i) {
            self->seed_ = self->seed_ * 1664525u + 1013904223u;
            noise[i] = float(int32_t(self->seed_)) * (0.5f / 2147483648.0f);
        }
        int64_t before = self->frames_.load(std::memory_order_relaxed);
        if (before >= self->skip_.load(std::memory_order_acquire)) {
            for (int e = 0; e < 2; ++e) {
                auto* x = static_cast<const float*>(jack_port_get_buffer(self->in_[e], n));
                double sum = 0;
                for (jack_nframes_t i = 0; i < n; ++i) sum += double(x[i]) * double(x[i]);
                self->power_[e].store(self->power_[e].load(std::memory_order_relaxed) + sum,
                                      std::memory_order_relaxed);
            }
            self->summed_.fetch_add(n, std::memory_order_release);
        }
        self->frames_.store(before + n, std::memory_order_release);
        return 0;
    }

    std::atomic<int64_t> skip_{INT64_MAX};
    JackClientPtr client_;
    jack_port_t* in_[2] = {nullptr, nullptr};
    jack_port_t* noise_ = nullptr;
    uint32_t seed_ = 1; // the callback's only
    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> summed_{0};
    std::atomic<double> power_[2] = {0.0, 0.0};
};

} // namespace vktest

// ThreadSanitizer does not see how the server orders the clients of one graph (futexes in
// shared memory), so the port buffers the capture client shares with a client of the same
// process look raced. Only the capture client's own callback is excused; include this header
// from one source of a test binary.
extern "C" const char* __tsan_default_suppressions() {
    return "race:vktest::JackCapture::process\n";
}

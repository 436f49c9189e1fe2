// Each open listener's stereo mix to the audio device through a JACK server: a client with a
// pair of output ports per listener ("listener<head>_L", "listener<head>_R", registered when
// the listener first sounds and connected to the device's playback ports 2*head+1 and
// 2*head+2 when it has them), and input ports "live1".."live<n>" that are the live input
// channels 1..n. The render thread and the process callback meet only in two rings; the
// callback never blocks or allocates. The clock of the client paces the render thread by the
// frames the server has played, and starts it as a thread of JACK's at the server's real-time
// priority (normal priority, said once, where the system refuses). Ports are registered by a
// thread of normal priority of their own, so the render thread never waits on the server.
#pragma once

#include "AudioDevice.h"
#include "JackRenderClock.h"
#include "MixRing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace vkrender {

struct JackOutputOptions {
    std::string server; // empty: $JACK_DEFAULT_SERVER, else the default server
    std::string client = "vkrender";
    double sampleRate = 48000; // the render rate; a server at another rate is refused
    bool connectDevice = true; // connect each listener to the device's playback ports
    int liveInputs = 8;        // input ports for live channels 1..liveInputs (at most 32)
    int blockFrames = 256;     // the renderer's block
};

class JackOutput : public AudioDevice {
public:
    static constexpr int kHeads = 16;
    static constexpr int kRingFrames = 32768;
    static constexpr int kMaxLiveInputs = 32;

    // Connects to a running server (never starts one) and activates the client; null with the
    // reason when there is no server or it runs at another sample rate.
    static std::shared_ptr<JackOutput> Open(const JackOutputOptions& options, std::string* error);
    // Keeps the JACK library's own messages off stderr (for a program that reports the
    // outcome itself).
    static void QuietLibraryMessages();
    ~JackOutput() override;
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    std::shared_ptr<JackRenderClock> Clock() const { return clock_; }
    std::string ClientName() const;
    // "client:listener<head>_L" (ear 0) or "_R" (ear 1).
    std::string PortName(int head, int ear) const;
    // Frames the server has played since activation.
    int64_t PlayedFrames() const { return clock_->played(); }
    int64_t UnderrunCycles() const { return underruns_.load(std::memory_order_relaxed); }
    int64_t DroppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }
    // Empty while the render thread runs with real-time scheduling (or the server runs without
    // it); otherwise the line said on stderr when it was refused.
    std::string RealtimeNote() const;
    // Whether the render thread was started with real-time scheduling.
    bool RenderThreadRealtime() const { return realtime_.load(std::memory_order_acquire); }

    void Deliver(const float* const* mixes, int heads, int frames) override;
    int LiveInputs() const override { return int(liveIn_.size()); }
    void Capture(float* const* in, int channels, int frames) override;

private:
    struct ClientCloser {
        void operator()(jack_client_t* c) const;
    };
    JackOutput(std::unique_ptr<jack_client_t, ClientCloser> client,
               const JackOutputOptions& options);
    static int process(uint32_t frames, void* self);
    static int bufferSizeChanged(uint32_t frames, void* self);
    static void shutdown(void* self);
    bool startThread(pthread_t* thread, void* (*body)(void*), void* arg);
    void registerPorts(); // the port thread
    void registerHead(int head);
    // How far the render thread may run past what the server played: the next cycle's period,
    // and less than one block more, for blocks that do not end on period boundaries.
    int64_t aheadFor(uint32_t bufferFrames) const;
    // When the next cycle starts, on CLOCK_MONOTONIC in nanoseconds (0: not known). Callback
    // only.
    int64_t nextCycleNs() const;

    JackOutputOptions options_;
    std::shared_ptr<JackRenderClock> clock_;
    MixRing ring_;
    MixRing inRing_;
    std::vector<jack_port_t*> liveIn_; // fixed before activation
    std::array<std::atomic<jack_port_t*>, 2 * kHeads> ports_{};
    std::atomic<uint32_t> wanted_{0}; // heads that have sounded, a bit each
    std::vector<float> planar_;       // render thread only
    std::atomic<int64_t> underruns_{0};
    std::atomic<int64_t> dropped_{0};
    std::atomic<bool> realtime_{false};
    mutable std::mutex noteMutex_;
    std::string realtimeNote_;
    std::unique_ptr<jack_client_t, ClientCloser> client_; // closed after the port thread ends
    std::atomic<bool> stopping_{false};
    sem_t portsWanted_;      // posted by the render thread, without waiting
    std::thread portThread_; // last: started when everything above is ready
};

} // namespace vkrender

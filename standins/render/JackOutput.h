// Each open listener's stereo mix to the audio device through a JACK server: a client with a
// pair of output ports per listener ("listener<head>_L", "listener<head>_R", registered when
// the listener first sounds and connected to the device's playback ports 2*head+1 and
// 2*head+2 when it has them), and input ports "live1".."live<n>" that are the live input
// channels 1..n. The process callback renders the blocks for its cycle itself (on JACK's own
// real-time thread), so every cycle has its block and a change that reached the scene before
// the cycle is heard in it; it never blocks or allocates, and a scene held by a control call is
// rendered as it last was. Ports are registered by a thread of normal priority of their own.
// Once the server is gone, the clock lets the render thread render on in real time.
#pragma once

#include "AudioDevice.h"
#include "JackRenderClock.h"
#include "MixRing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
    static constexpr int kMaxBlockFrames = 8192;

    // Connects to a running server (never starts one), activates the client and waits for its
    // first cycle (a second at most); null with the reason when there is no server or it runs
    // at another sample rate.
    static std::shared_ptr<JackOutput> Open(const JackOutputOptions& options, std::string* error);
    // Keeps the JACK library's own messages off stderr (for a program that reports the
    // outcome itself).
    static void QuietLibraryMessages();
    ~JackOutput() override;
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    // The render thread's clock: nothing is due until the server is lost.
    std::shared_ptr<JackRenderClock> Clock() const { return clock_; }
    std::string ClientName() const;
    // "client:listener<head>_L" (ear 0) or "_R" (ear 1).
    std::string PortName(int head, int ear) const;
    // Frames the server has played since activation.
    int64_t PlayedFrames() const { return played_.load(std::memory_order_acquire); }
    // Frames the callback rendered for its cycles.
    int64_t RenderedFrames() const { return rendered_.load(std::memory_order_acquire); }
    // Cycles with a renderer attached that found less than a period to play (only while the
    // renderer is being replaced, or was rendering on a thread before the server came back).
    int64_t UnderrunCycles() const { return underruns_.load(std::memory_order_relaxed); }
    int64_t DroppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }
    // Empty while the process thread runs with real-time scheduling (or the server runs
    // without it); otherwise the line said on stderr when it was refused.
    std::string RealtimeNote() const;
    // Whether the process callback ran with real-time scheduling in the first cycle.
    bool ProcessThreadRealtime() const { return realtime_.load(std::memory_order_acquire); }

    void Attach(Renderer* renderer) override;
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
    // The callback's blocks for this cycle; false without a renderer.
    bool renderCycle(uint32_t frames);
    bool waitFirstCycle();
    void registerPorts(); // the port thread
    void registerHead(int head);

    JackOutputOptions options_;
    std::shared_ptr<JackRenderClock> clock_;
    MixRing ring_;
    MixRing inRing_;
    std::vector<jack_port_t*> liveIn_; // fixed before activation
    std::array<std::atomic<jack_port_t*>, 2 * kHeads> ports_{};
    std::atomic<uint32_t> wanted_{0}; // heads that have sounded, a bit each
    std::vector<float> planar_;       // the rendering side only
    std::atomic<Renderer*> renderer_{nullptr};
    std::atomic<bool> rendering_{false}; // the callback is inside renderer_
    std::atomic<uint32_t> period_{0};
    std::atomic<int64_t> played_{0};
    std::atomic<int64_t> rendered_{0};
    std::atomic<int64_t> underruns_{0};
    std::atomic<int64_t> dropped_{0};
    std::atomic<bool> realtime_{false};
    std::atomic<bool> firstCycle_{true};
    sem_t cycled_; // posted by the first cycle
    mutable std::mutex noteMutex_;
    std::string realtimeNote_;
    std::unique_ptr<jack_client_t, ClientCloser> client_; // closed after the port thread ends
    std::atomic<bool> stopping_{false};
    sem_t portsWanted_;      // posted by the rendering side, without waiting
    std::thread portThread_; // last: started when everything above is ready
};

} // namespace vkrender

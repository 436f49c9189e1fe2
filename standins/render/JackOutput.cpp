/*
 * Runs a JACK client whose process callback pulls rendered blocks through a ring. Each cycle puts
 * live input into inRing_, has the attached renderer produce blocks until ring_ holds a period,
 * then reads ring_ into the output ports. Deliver fills ring_ and notes which listeners sound; a
 * separate thread, woken by a semaphore, registers their ports and hands them over through
 * atomics. When the server shuts down, the clock is told, so that the render thread can take over.
 */
#include "JackOutput.h"
#include "Renderer.h"
#include "platform/RealtimeScheduling.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vkrender {

namespace {
void silent(const char*) {}
} // namespace

void JackOutput::ClientCloser::operator()(jack_client_t* c) const {
    jack_deactivate(c);
    jack_client_close(c);
}

void JackOutput::QuietLibraryMessages() {
    jack_set_error_function(silent);
    jack_set_info_function(silent);
}

std::shared_ptr<JackOutput> JackOutput::Open(const JackOutputOptions& options, std::string* error) {
    jack_status_t status{};
    int flags = JackNoStartServer | (options.server.empty() ? 0 : JackServerName);
    std::unique_ptr<jack_client_t, ClientCloser> client(
        jack_client_open(options.client.c_str(), jack_options_t(flags), &status,
                         options.server.empty() ? nullptr : options.server.c_str()));
    if (!client) {
        if (error) *error = "no JACK server" + (options.server.empty() ? "" : " " + options.server);
        return nullptr;
    }
    double rate = jack_get_sample_rate(client.get());
    if (rate != options.sampleRate) {
        if (error)
            *error = "JACK server runs at " + std::to_string(int(rate)) + " Hz, the renderer at " +
                     std::to_string(int(options.sampleRate)) + " Hz";
        return nullptr;
    }
    // From here the client belongs to the output object, so a failed activation cleans up through
    // the destructor, port thread included.
    std::shared_ptr<JackOutput> out(new JackOutput(std::move(client), options));
    jack_client_t* c = out->client_.get();
    // Registered before activation, since the callback walks liveIn_ without a lock. Stopping at
    // the first failure keeps the channels numbered from 1 without gaps.
    for (int n = 1; n <= std::clamp(options.liveInputs, 0, kMaxLiveInputs); ++n) {
        jack_port_t* port = jack_port_register(c, ("live" + std::to_string(n)).c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!port) break;
        out->liveIn_.push_back(port);
    }
    jack_set_process_callback(c, process, out.get());
    jack_set_buffer_size_callback(c, bufferSizeChanged, out.get());
    jack_on_shutdown(c, shutdown, out.get());
    if (jack_activate(c) != 0) {
        if (error) *error = "cannot activate the JACK client";
        return nullptr;
    }
    // the process thread's scheduling is known once it has run
    if (out->waitFirstCycle() && jack_is_realtime(c) && !out->ProcessThreadRealtime()) {
        std::lock_guard lock(out->noteMutex_);
        out->realtimeNote_ = vk::SayRealtimeRefused(options.client + ": process thread", EPERM);
    }
    return out;
}

// The input ring gets at least one channel even with no live inputs. The planar buffer is sized
// here for a block of all heads, so Deliver need not allocate: 32 channels of 256 frames are 8192
// floats. Both semaphores have to be ready before the port thread starts, as it waits on one at
// once.
JackOutput::JackOutput(std::unique_ptr<jack_client_t, ClientCloser> client,
                       const JackOutputOptions& options)
    : options_(options), clock_(std::make_shared<JackRenderClock>()),
      ring_(2 * kHeads, kRingFrames),
      inRing_(std::clamp(options.liveInputs, 1, kMaxLiveInputs), kRingFrames),
      client_(std::move(client)) {
    period_.store(jack_get_buffer_size(client_.get()), std::memory_order_relaxed);
    planar_.resize(size_t(2 * kHeads) *
                   size_t(std::clamp(options.blockFrames, 1, kMaxBlockFrames)));
    sem_init(&cycled_, 0, 0);
    sem_init(&portsWanted_, 0, 0);
    portThread_ = std::thread([this] { registerPorts(); });
}

// The port thread is joined first, so no registration is under way when the client closes. The
// cycled_ semaphore outlives the client because the callback posts it. Lost comes last and
// releases a render thread that still waits on the shared clock.
JackOutput::~JackOutput() {
    stopping_.store(true, std::memory_order_release);
    sem_post(&portsWanted_);
    portThread_.join();
    sem_destroy(&portsWanted_);
    // the callback reads the client: stop it before the pointer goes
    if (client_) jack_deactivate(client_.get());
    client_.reset();
    sem_destroy(&cycled_);
    clock_->Lost();
}

// Polls about every millisecond for up to a second. On a timeout Open still returns the output,
// without judging the thread's scheduling.
bool JackOutput::waitFirstCycle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (sem_trywait(&cycled_) != 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string JackOutput::ClientName() const {
    return jack_get_client_name(client_.get());
}

std::string JackOutput::PortName(int head, int ear) const {
    return ClientName() + ":listener" + std::to_string(head) + (ear == 0 ? "_L" : "_R");
}

std::string JackOutput::RealtimeNote() const {
    std::lock_guard lock(noteMutex_);
    return realtimeNote_;
}

void JackOutput::Attach(Renderer* renderer) {
    // The default sequentially consistent order matters: this side stores renderer_ and then loads
    // rendering_, while the callback stores rendering_ and then loads renderer_. With weaker order
    // each could miss the other's store, and the old renderer could still be in use after the
    // return. Only a null renderer waits here.
    renderer_.store(renderer);
    if (renderer) return;
    // the callback marks itself inside before it reads the renderer: once it is seen outside,
    // it has let go of the old one
    while (rendering_.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void JackOutput::registerPorts() {
    uint32_t registered = 0;
    while (true) {
        while (sem_wait(&portsWanted_) != 0 && errno == EINTR) {
        }
        if (stopping_.load(std::memory_order_acquire)) return;
        // Later wakeups for heads already handled find nothing to do. With heads 0 and 2 wanted
        // and head 0 registered, binary 101 & ~001 leaves 100, which is head 2.
        const uint32_t wanted = wanted_.load(std::memory_order_acquire) & ~registered;
        for (int h = 0; h < kHeads; ++h)
            if (wanted & (1u << h)) registerHead(h);
        // Marked even if a port could not be registered, so each head is tried once.
        registered |= wanted;
    }
}

void JackOutput::registerHead(int head) {
    const char** device = options_.connectDevice
                              ? jack_get_ports(client_.get(), nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsPhysical | JackPortIsInput)
                              : nullptr;
    int deviceCount = 0;
    while (device && device[deviceCount]) ++deviceCount;
    for (int ear = 0; ear < 2; ++ear) {
        std::string name = "listener" + std::to_string(head) + (ear == 0 ? "_L" : "_R");
        jack_port_t* port = jack_port_register(client_.get(), name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsOutput, 0);
        if (!port) continue;
        // The release pairs with the acquire load in the process callback, which may use the port
        // from its next cycle on.
        ports_[size_t(2 * head + ear)].store(port, std::memory_order_release);
        // Head 1 takes device ports 2 and 3, counted from 0, so on a stereo device only head 0 is
        // connected.
        int target = 2 * head + ear;
        if (target < deviceCount) jack_connect(client_.get(), jack_port_name(port), device[target]);
    }
    if (device) jack_free(device);
}

void JackOutput::Deliver(const float* const* mixes, int heads, int frames) {
    heads = std::min(heads, kHeads);
    // a listener's ports come from the port thread; until they exist its blocks go nowhere
    uint32_t sounding = 0;
    for (int h = 0; h < heads; ++h)
        if (mixes[h]) sounding |= 1u << h;
    if ((sounding & ~wanted_.load(std::memory_order_relaxed)) != 0) {
        wanted_.fetch_or(sounding, std::memory_order_acq_rel);
        sem_post(&portsWanted_);
    }
    if (planar_.size() < size_t(2 * kHeads) * size_t(frames)) return; // not this output's block
    std::array<const float*, 2 * kHeads> in{};
    for (int h = 0; h < heads; ++h) {
        if (!mixes[h]) continue;
        for (int ear = 0; ear < 2; ++ear) {
            // Interleaved pairs become one run per ear: with 256 frames, the right ear of head 1
            // is channel 3 at offset 768. Heads without a mix keep a null entry, which the ring
            // stores as silence.
            float* dst = planar_.data() + size_t(2 * h + ear) * size_t(frames);
            for (int i = 0; i < frames; ++i) dst[i] = mixes[h][2 * i + ear];
            in[size_t(2 * h + ear)] = dst;
        }
    }
    // full only once the server is gone and the render thread renders on
    if (!ring_.Write(in.data(), frames)) dropped_.fetch_add(1, std::memory_order_relaxed);
}

void JackOutput::Capture(float* const* in, int channels, int frames) {
    // a whole block of this cycle's input or none yet (a period shorter than the block): the
    // input then runs a block behind, without gaps
    const int64_t keep = int64_t(period_.load(std::memory_order_relaxed)) + frames;
    // With a period of 1024 and a block of 256, up to 1280 frames are kept. A fill of 1500 drops
    // the oldest 220, read into null pointers, so the input delay cannot keep growing.
    const int64_t excess = inRing_.Fill() - keep;
    if (excess > 0) {
        std::array<float*, kMaxLiveInputs> none{};
        inRing_.Read(none.data(), int(excess));
    }
    int got = 0;
    if (inRing_.Fill() >= frames) {
        std::array<float*, kMaxLiveInputs> out{};
        for (int c = 0; c < std::min(channels, kMaxLiveInputs); ++c) out[size_t(c)] = in[c];
        got = inRing_.Read(out.data(), frames);
    }
    for (int c = 0; c < channels; ++c) std::fill(in[c] + got, in[c] + frames, 0.0f);
}

bool JackOutput::renderCycle(uint32_t frames) {
    // inside before the renderer is read (see Attach)
    rendering_.store(true);
    Renderer* renderer = renderer_.load();
    if (renderer) {
        // A period of 1024 with blocks of 256 needs four blocks from an empty ring and allows six
        // attempts. A period of 128 renders one block and finds the other half waiting in the next
        // cycle. The lower limit of 1 avoids a division by zero.
        const int block = std::max(1, renderer->blockFrames());
        // every block delivers one; the bound only guards against a block that is not ours
        for (int n = int(frames) / block + 1; n >= 0 && ring_.Fill() < int64_t(frames); --n) {
            const int64_t before = ring_.Fill();
            if (!renderer->RenderBlockNoWait()) break;
            rendered_.fetch_add(ring_.Fill() - before, std::memory_order_acq_rel);
        }
    }
    rendering_.store(false);
    return renderer != nullptr;
}

int JackOutput::process(uint32_t frames, void* arg) {
    auto* self = static_cast<JackOutput*>(arg);
    if (self->firstCycle_.exchange(false, std::memory_order_acq_rel)) {
        self->realtime_.store(vk::ThreadIsRealtime(), std::memory_order_release);
        sem_post(&self->cycled_);
    }
    // Input goes in before rendering, so that blocks rendered in this cycle can capture it.
    if (!self->liveIn_.empty()) {
        std::array<const float*, kMaxLiveInputs> in{};
        for (size_t c = 0; c < self->liveIn_.size(); ++c)
            in[c] = static_cast<const float*>(jack_port_get_buffer(self->liveIn_[c], frames));
        self->inRing_.Write(in.data(), int(frames));
    }
    const bool attached = self->renderCycle(frames);
    std::array<float*, 2 * kHeads> out{};
    for (size_t c = 0; c < out.size(); ++c) {
        jack_port_t* port = self->ports_[c].load(std::memory_order_acquire);
        if (port) out[c] = static_cast<float*>(jack_port_get_buffer(port, frames));
    }
    // Reading takes the frames off all channels, including those whose port is still null, so the
    // sound of a listener without ports is discarded rather than played late.
    int got = self->ring_.Read(out.data(), int(frames));
    // The rest of each port buffer has to be silenced, as nothing else was written there. A cycle
    // without a renderer is not counted as an underrun.
    if (got < int(frames)) {
        if (attached) self->underruns_.fetch_add(1, std::memory_order_relaxed);
        for (float* o : out)
            if (o) std::memset(o + got, 0, (frames - uint32_t(got)) * sizeof(float));
    }
    self->played_.fetch_add(frames, std::memory_order_acq_rel);
    return 0;
}

int JackOutput::bufferSizeChanged(uint32_t frames, void* arg) {
    static_cast<JackOutput*>(arg)->period_.store(frames, std::memory_order_relaxed);
    return 0;
}

void JackOutput::shutdown(void* arg) {
    static_cast<JackOutput*>(arg)->clock_->Lost();
}

} // namespace vkrender

/*
 * Builds the state that the faces share and connects its parts: the options choose the file store
 * and the JACK output, the output's clock paces the renderer, and the scene operations act on
 * scene and renderer together. The event queue reads the scene's clock and sends held requests
 * through HandleRequest. TakeFault may be called from several threads, since its two counters are
 * atomic.
 */
#include "ServerState.h"

#include "MessageSession.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vkserver {
namespace {
// The store: --store, else a folder in the user's cache.
std::string storeFolder(const ServerOptions& o) {
    if (!o.store.empty()) return o.store;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset. XDG_CACHE_HOME wins, then HOME with "/.cache", then a
    // folder in /tmp named after the user id.
    std::string cache = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.cache" : "";
    if (cache.empty()) cache = "/tmp/velkor-" + std::to_string(::getuid());
    return cache + "/Velkor/vkrenderd";
}

// The JACK output of --jack; null, with one line on stderr, when no such server runs.
std::shared_ptr<vkrender::JackOutput> openJack(const ServerOptions& o) {
    if (!o.jack) return nullptr;
    vkrender::JackOutputOptions j;
    j.server = o.jackServer;
    j.client = "vkrenderd";
    j.sampleRate = ServerState::kSampleRate;
    vkrender::JackOutput::QuietLibraryMessages();
    std::string error;
    auto jack = vkrender::JackOutput::Open(j, &error);
    if (!jack) {
        std::fprintf(stderr, "vkrenderd: %s; rendering to files only\n", error.c_str());
        return nullptr;
    }
    std::printf("vkrenderd: JACK output as client %s\n", jack->ClientName().c_str());
    // Output to a pipe or file is buffered, so without the flush this line could appear much
    // later.
    std::fflush(stdout);
    return jack;
}
} // namespace

// Members are initialised in the order the class declares them: the options come first because
// later members read them, and jack_ precedes render_, which takes its clock. A clock given by the
// caller wins, and JACK is then not opened at all.
ServerState::ServerState(ServerOptions options, vkstandin::SceneState::Clock clock,
                         std::shared_ptr<vkrender::RenderClock> renderClock)
    : options_(std::move(options)), scene_(std::move(clock)),
      store_(std::make_unique<vkstandin::FileStore>(storeFolder(options_), options_.name)),
      faultsLeft_(options_.faultCount), soundLeft_(options_.faultAfter),
      held_(size_t(options_.maxHeldBytes)), jack_(renderClock ? nullptr : openJack(options_)),
      render_(std::make_unique<RenderFace>(options_, store_->Root(),
                                           jack_ ? jack_->Clock() : std::move(renderClock))),
      ops_(scene_, &render_->Renderer()) {
    if (jack_) render_->Renderer().SetDevice(jack_);
    scene_.SetParameterLimits(size_t(options_.maxParamBytes), size_t(options_.maxParamTotal));
    journal_.SetEventClock([this] { return scene_.GetClock(); });
    events_ = std::make_unique<EventQueue>([this] { return scene_.GetClock(); },
                                           [this](const WireRequest& r) {
                                               // HandleRequest needs an answer to fill, but nothing
                                               // here sends it on.
                                               WireAnswer unused(r.id);
                                               HandleRequest(*this, r, unused);
                                           });
}

FaultMode ServerState::TakeFault(bool connection) {
    FaultMode mode = options_.fault;
    // Refuse applies only to connections and the other modes only to answers; a call of the wrong
    // kind uses up neither counter.
    if (mode == FaultMode::None || (mode == FaultMode::Refuse) != connection)
        return FaultMode::None;
    // A failed exchange reloads `sound`, so concurrent callers each take their own unit. With
    // --fault-after 2 and --fault-count 1, calls one and two are sound, the third gets the fault
    // and later ones are sound again.
    for (int sound = soundLeft_.load(); sound > 0;)
        if (soundLeft_.compare_exchange_weak(sound, sound - 1)) return FaultMode::None;
    int left = faultsLeft_.load();
    while (true) {
        if (left == 0) return FaultMode::None;
        if (left < 0) return mode; // no budget: always
        if (faultsLeft_.compare_exchange_weak(left, left - 1)) return mode;
    }
}

void ServerState::SetEventClock(double seconds) {
    // Must precede SetClock: the queue reads this same clock, so held changes are dealt with
    // before the old time is replaced.
    events_->ApplyDue();
    scene_.SetClock(seconds);
}

} // namespace vkserver

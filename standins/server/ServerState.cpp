#include "ServerState.h"

#include <cstdlib>
#include <unistd.h>

namespace vkserver {
namespace {
// The store: --store, else a folder in the user's cache.
std::string storeFolder(const ServerOptions& o) {
    if (!o.store.empty()) return o.store;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string cache = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.cache" : "";
    if (cache.empty()) cache = "/tmp/velkor-" + std::to_string(::getuid());
    return cache + "/Velkor/vkrenderd";
}
} // namespace

ServerState::ServerState(ServerOptions options, vkstandin::SceneState::Clock clock)
    : options_(std::move(options)), scene_(std::move(clock)),
      store_(std::make_unique<vkstandin::FileStore>(storeFolder(options_), options_.name)),
      faultsLeft_(options_.faultCount) {}

FaultMode ServerState::TakeFault(bool connection) {
    FaultMode mode = options_.fault;
    if (mode == FaultMode::None || (mode == FaultMode::Refuse) != connection)
        return FaultMode::None;
    int left = faultsLeft_.load();
    while (true) {
        if (left == 0) return FaultMode::None;
        if (left < 0) return mode; // no budget: always
        if (faultsLeft_.compare_exchange_weak(left, left - 1)) return mode;
    }
}

} // namespace vkserver

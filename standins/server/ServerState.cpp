#include "ServerState.h"

namespace vkserver {

ServerState::ServerState(ServerOptions options, vkstandin::SceneState::Clock clock)
    : options_(std::move(options)), scene_(std::move(clock)), faultsLeft_(options_.faultCount) {}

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

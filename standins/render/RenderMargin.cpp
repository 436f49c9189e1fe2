#include "RenderMargin.h"

#include <algorithm>

namespace vkrender {

void RenderMargin::RunStarted(int64_t now) {
    if (runStart_ == 0) runStart_ = std::max<int64_t>(now, 1);
}

void RenderMargin::RunEnded(int64_t now) {
    if (runStart_ == 0) return;
    const int64_t took = std::max<int64_t>(now - runStart_, 0);
    runStart_ = 0;
    marginNs_ =
        std::clamp(std::max(kMinNs + 2 * took, marginNs_ - marginNs_ / 128), kMinNs, kMaxNs);
}

void RenderMargin::CycleEarly(int64_t early) {
    // a cycle more than the cap early is the device starting over, not jitter
    if (early > kMaxNs) return;
    earlyNs_ = std::max(std::max<int64_t>(early, 0), earlyNs_ - earlyNs_ / 128);
}

void RenderMargin::Late() {
    if (runStart_ == 0) marginNs_ = std::min(2 * marginNs_, kMaxNs);
}

} // namespace vkrender

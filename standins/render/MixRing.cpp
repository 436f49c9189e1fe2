/*
 * Passes audio from one writer to one reader through two counters that grow without being wrapped
 * to the buffer. A position is the counter masked by the capacity, a power of two, so the fill is
 * the plain difference. Each side advances its own counter after copying.
 */
#include "MixRing.h"

#include <algorithm>
#include <cstring>

namespace vkrender {

namespace {
uint64_t powerOfTwo(int n) {
    uint64_t p = 1;
    while (p < uint64_t(std::max(1, n))) p <<= 1;
    return p;
}
} // namespace

MixRing::MixRing(int channels, int capacity)
    : channels_(std::max(1, channels)), mask_(powerOfTwo(capacity) - 1),
      data_(size_t(channels_) * (mask_ + 1), 0.0f) {}

int64_t MixRing::Fill() const {
    return int64_t(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

bool MixRing::Write(const float* const* in, int frames) {
    const uint64_t w = write_.load(std::memory_order_relaxed);
    const uint64_t r = read_.load(std::memory_order_acquire);
    if (frames <= 0) return true;
    // A block goes in whole or not at all: with a capacity of 1024 and 900 unread frames, 200 more
    // are refused.
    if (w - r + uint64_t(frames) > mask_ + 1) return false;
    const uint64_t cap = mask_ + 1;
    for (int c = 0; c < channels_; ++c) {
        float* base = data_.data() + size_t(c) * cap;
        for (int done = 0; done < frames;) {
            uint64_t at = (w + uint64_t(done)) & mask_;
            // A run ends at the buffer's edge: 200 frames at position 1000 of 1024 go as 24, then
            // 176 from the start.
            int n = int(std::min<uint64_t>(uint64_t(frames - done), cap - at));
            if (in[c])
                std::memcpy(base + at, in[c] + done, size_t(n) * sizeof(float));
            else
                std::memset(base + at, 0, size_t(n) * sizeof(float));
            done += n;
        }
    }
    // The release makes the samples visible to a reader that sees the new count.
    write_.store(w + uint64_t(frames), std::memory_order_release);
    return true;
}

int MixRing::Read(float* const* out, int frames) {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    const uint64_t w = write_.load(std::memory_order_acquire);
    const int take = int(std::min<uint64_t>(w - r, uint64_t(std::max(0, frames))));
    const uint64_t cap = mask_ + 1;
    for (int c = 0; c < channels_; ++c) {
        if (!out[c]) continue;
        const float* base = data_.data() + size_t(c) * cap;
        for (int done = 0; done < take;) {
            uint64_t at = (r + uint64_t(done)) & mask_;
            int n = int(std::min<uint64_t>(uint64_t(take - done), cap - at));
            std::memcpy(out[c] + done, base + at, size_t(n) * sizeof(float));
            done += n;
        }
    }
    // Space is handed back after the copy, so Write cannot overwrite frames still being read.
    read_.store(r + uint64_t(take), std::memory_order_release);
    return take;
}

} // namespace vkrender

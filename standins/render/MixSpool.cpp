/*
 * Carries stereo blocks from a rendering thread to a thread that writes WAV files, through a ring
 * of slots sized once. Opens, blocks and closes share the ring, so the writer meets them in the
 * order they were queued. The semaphore is posted once per queued item and once more by the
 * destructor, after the stop flag is set.
 */
#include "MixSpool.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace vkrender {

MixSpool::MixSpool(std::string dir, double rate, int blockFrames)
    : dir_(std::move(dir)), rate_(rate), block_(std::max(1, blockFrames)),
      data_(size_t(kSlots) * size_t(block_) * 2, 0.0f) {
    sem_init(&queued_, 0, 0);
    thread_ = std::thread([this] { run(); });
}

MixSpool::~MixSpool() {
    stopping_.store(true, std::memory_order_release);
    sem_post(&queued_);
    thread_.join();
    sem_destroy(&queued_);
}

void MixSpool::Open(int head) {
    push(Kind::Open, head, nullptr);
}

void MixSpool::Write(int head, const float* mix) {
    push(Kind::Block, head, mix);
}

void MixSpool::Close(int head) {
    push(Kind::Close, head, nullptr);
}

bool MixSpool::push(Kind kind, int head, const float* mix) {
    if (head < 0 || head >= kHeads) return false;
    const uint64_t w = write_.load(std::memory_order_relaxed);
    // Both counters just grow, so their difference is the fill: w = 300 and r = 44 make 256, a
    // full ring.
    if (w - read_.load(std::memory_order_acquire) >= uint64_t(kSlots)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const size_t at = size_t(w % kSlots);
    slots_[at] = {kind, head};
    if (mix) std::copy_n(mix, size_t(block_) * 2, data_.data() + at * size_t(block_) * 2);
    // The release publishes the slot and its samples together with the count that the writer
    // acquires.
    write_.store(w + 1, std::memory_order_release);
    sem_post(&queued_);
    return true;
}

void MixSpool::run() {
    while (true) {
        while (sem_wait(&queued_) != 0 && errno == EINTR) {
        }
        // Read before write_, so what was queued before the stop is still taken in this pass.
        const bool stopping = stopping_.load(std::memory_order_acquire);
        uint64_t r = read_.load(std::memory_order_relaxed);
        const uint64_t w = write_.load(std::memory_order_acquire);
        for (; r != w; ++r) {
            const size_t at = size_t(r % kSlots);
            take(slots_[at], data_.data() + at * size_t(block_) * 2);
            // Given back after take is done with it, as push may overwrite the slot at once.
            read_.store(r + 1, std::memory_order_release);
        }
        if (stopping) return;
    }
}

void MixSpool::take(const Slot& slot, const float* mix) {
    SoundFileWriter& file = files_[size_t(slot.head)];
    switch (slot.kind) {
    case Kind::Open: {
        file.Close();
        std::error_code ec;
        fs::create_directories(dir_, ec);
        file.Open((fs::path(dir_) / ("listener" + std::to_string(slot.head) + ".wav")).string(),
                  rate_, 2, nullptr);
        break;
    }
    case Kind::Block:
        if (file.isOpen()) file.Write(mix, size_t(block_));
        break;
    case Kind::Close:
        file.Close();
        break;
    }
}

} // namespace vkrender

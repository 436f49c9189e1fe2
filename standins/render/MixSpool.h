// Each open listener's mix on its way to its WAV file when the blocks are rendered in an audio
// device's real-time callback: the rendering side queues opens, blocks and closes without
// waiting or allocating, and a thread of normal priority of its own does the file work. A full
// queue drops the block (counted). The destructor writes what is queued and joins the thread.
#pragma once

#include "SoundFile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

namespace vkrender {

class MixSpool {
public:
    static constexpr int kHeads = 16;
    static constexpr int kSlots = 256;

    // Files "listener<head>.wav" in `dir`, stereo at `rate`, blocks of `blockFrames` frames.
    MixSpool(std::string dir, double rate, int blockFrames);
    ~MixSpool();
    MixSpool(const MixSpool&) = delete;
    MixSpool& operator=(const MixSpool&) = delete;

    // The rendering side (one thread at a time): the listener's file starts over, gets a block
    // (stereo interleaved, blockFrames frames), or closes.
    void Open(int head);
    void Write(int head, const float* mix);
    void Close(int head);
    int64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    enum class Kind : uint8_t { Open, Block, Close };
    struct Slot {
        Kind kind = Kind::Block;
        int head = 0;
    };
    bool push(Kind kind, int head, const float* mix);
    void run();
    void take(const Slot& slot, const float* mix);

    const std::string dir_;
    const double rate_;
    const int block_;
    std::array<Slot, kSlots> slots_{};
    std::vector<float> data_; // a block per slot
    alignas(64) std::atomic<uint64_t> write_{0};
    alignas(64) std::atomic<uint64_t> read_{0};
    std::atomic<int64_t> dropped_{0};
    std::atomic<bool> stopping_{false};
    std::array<SoundFileWriter, kHeads> files_; // the writer thread only
    sem_t queued_;
    std::thread thread_; // last: started when everything above is ready
};

} // namespace vkrender

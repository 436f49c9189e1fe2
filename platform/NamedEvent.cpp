/*
 * An event that processes can share, kept in one 32-bit word on which waiters sleep through a
 * futex. Bit 0 is the set flag, and the bits above it count the Sets, so a waiter notices a Set
 * even if a Reset follows before it looks. Set changes the word and then wakes the sleepers, who
 * check the word again for themselves.
 */
#include "platform/NamedEvent.h"

#include "platform/SharedMemory.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <new>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uint32_t kSetBit = 1;
constexpr size_t kWordSize = sizeof(std::atomic<uint32_t>);
// Other processes and the kernel work on the bare word, so a lock hidden inside the atomic would
// not protect it.
static_assert(std::atomic<uint32_t>::is_always_lock_free);

std::atomic<uint32_t>* atom(void* word) {
    return static_cast<std::atomic<uint32_t>*>(word);
}

void construct(void* data, bool initial) {
    new (data) std::atomic<uint32_t>(initial ? kSetBit : 0);
}

timespec deadlineAfter(int ms) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += long(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

} // namespace

std::unique_ptr<NamedEvent> NamedEvent::Open(const char* base, bool initial) {
    if (!base || !*base) {
        // An event without a name is an anonymous shared mapping, which child processes inherit
        // through fork.
        void* page =
            ::mmap(nullptr, kWordSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return nullptr;
        construct(page, initial);
        return std::unique_ptr<NamedEvent>(new NamedEvent(nullptr, page));
    }
    auto memory = SharedMemory::Open(base, kWordSize,
                                     [initial](void* data, size_t) { construct(data, initial); });
    if (!memory) return nullptr;
    void* word = memory->Data();
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(memory), word));
}

NamedEvent::NamedEvent(std::unique_ptr<SharedMemory> memory, void* word)
    : memory_(std::move(memory)), word_(word) {}

NamedEvent::~NamedEvent() {
    // Without memory_ the word is a mapping made in Open and must be unmapped here; otherwise
    // SharedMemory owns it.
    if (!memory_) ::munmap(word_, kWordSize);
}

bool NamedEvent::Set() {
    // The word must change before the wake, or a woken waiter could find it unchanged and sleep
    // again.
    Mark();
    Wake();
    return true;
}

bool NamedEvent::Mark() {
    auto* w = atom(word_);
    uint32_t old = w->load();
    // A failed exchange reloads old, so no concurrent Set is lost from the count. For example, 4
    // (count 2, not set) becomes 7 (count 3, set).
    while (!w->compare_exchange_weak(old, ((old >> 1) + 1) << 1 | kSetBit)) {
    }
    return true;
}

void NamedEvent::Wake() {
    ::syscall(SYS_futex, word_, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool NamedEvent::Reset() {
    // Clears the flag but keeps the count, which is what lets a waiter see a Set that has already
    // been reset.
    atom(word_)->fetch_and(~kSetBit);
    return true;
}

bool NamedEvent::IsSet() const {
    return atom(word_)->load() & kSetBit;
}

uint32_t NamedEvent::Generation() const {
    return atom(word_)->load() >> 1;
}

bool NamedEvent::Wait(int ms) const {
    return WaitSince(Generation(), ms);
}

bool NamedEvent::WaitSince(uint32_t generation, int ms) const {
    const timespec deadline = ms >= 0 ? deadlineAfter(ms) : timespec{};
    auto* w = atom(word_);
    for (;;) {
        const uint32_t seen = w->load();
        if ((seen & kSetBit) || (seen >> 1) != generation) return true;
        if (ms == 0) return false;
        // The kernel sleeps only if the word still equals seen, so a Set between the load and this
        // call is not missed.
        long rc = ::syscall(SYS_futex, word_, FUTEX_WAIT_BITSET, seen, ms > 0 ? &deadline : nullptr,
                            nullptr, FUTEX_BITSET_MATCH_ANY);
        if (rc != 0 && errno == ETIMEDOUT) {
            // Looks once more, as a Set may have arrived just as the time ran out.
            const uint32_t last = w->load();
            return (last & kSetBit) || (last >> 1) != generation;
        }
        // woken, changed meanwhile (EAGAIN) or interrupted: look again
    }
}

// The message path of the serialization transport allocates nothing per message: pose updates and
// waited-for calls many times a second must not go through the heap. Counts every operator new of
// this process while the calls run.
#include "PairTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t n) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(MessagePath, NoHeapAllocationPerMessage) {
    PairTransport t;
    const float pose[6] = {1, 2, 3, 4, 5, 6};
    constexpr int kCalls = 50;
    std::string answers;
    for (int i = 0; i <= kCalls; ++i) answers += Bytes().header(21).i(1);
    t.Answer(answers);
    ASSERT_EQ(t.locate_source(3, pose), 1); // the first call may set up what the link keeps
    ASSERT_EQ(t.test_avane(0), 1);
    ASSERT_FALSE(t.Sent().empty());

    counting = true;
    int ok = 0;
    for (int i = 0; i < kCalls; ++i) {
        ok += t.locate_source(3, pose) == 1;
        ok += t.locate_head(0, pose) == 1;
        ok += t.test_avane(0) == 1;
    }
    counting = false;
    EXPECT_EQ(ok, 3 * kCalls);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(t.Sent().size(), size_t(kCalls) * (40 + 40 + 16));
}

} // namespace

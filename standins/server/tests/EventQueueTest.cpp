#include "EventQueue.h"

#include <QsaVaneUni.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

vkserver::WireRequest request(int id, int tag) {
    vkserver::WireRequest r;
    r.id = id;
    r.reserved = tag;
    return r;
}

TEST(EventQueue, HoldsChangesUntilTheClockPassesTheirTime) {
    std::atomic<double> now{0};
    std::mutex m;
    std::vector<int> applied;
    vkserver::EventQueue queue([&] { return now.load(); },
                               [&](const vkserver::WireRequest& r) {
                                   std::lock_guard lock(m);
                                   applied.push_back(r.reserved);
                               });
    EXPECT_TRUE(vkserver::EventQueue::Holds(QsaFn::locate_source));
    EXPECT_FALSE(vkserver::EventQueue::Holds(QsaFn::query_head));
    ASSERT_TRUE(queue.Hold(2.0, request(QsaFn::locate_source, 1)));
    ASSERT_TRUE(queue.Hold(2.0, request(QsaFn::update_audio, 2)));
    ASSERT_TRUE(queue.Hold(3.0, request(QsaFn::locate_source, 3)));
    ASSERT_TRUE(queue.Hold(5.0, request(QsaFn::locate_source, 4)));
    EXPECT_EQ(queue.Clear(2.5, 3.5), 1);

    auto appliedCount = [&] {
        std::lock_guard lock(m);
        return applied.size();
    };
    auto waitFor = [&](size_t n) {
        for (int i = 0; i < 2000 && appliedCount() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(appliedCount(), 0u);
    now = 2.0;
    waitFor(2);
    now = 4.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(appliedCount(), 2u);
    now = 5.5;
    waitFor(3);
    std::lock_guard lock(m);
    EXPECT_EQ(applied, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(queue.Held(), 0u);
}

} // namespace

/*
 * Checks when held requests take effect, and which group of an extended request supplies the pose.
 * The queue tests give EventQueue a clock they set by hand and a callback that records what was
 * applied. Since the queue applies requests on a thread of its own, clock and counters are atomic,
 * the list is under a mutex, and the tests wait in short sleeps.
 */
#include "EventQueue.h"

#include <QsaVaneUni.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The tag travels in the reserved word, so the callback can tell requests with the same id apart.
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
    // Only tag 3, at 3.0, lies between 2.5 and 3.5, so one request is removed.
    EXPECT_EQ(queue.Clear(2.5, 3.5), 1);

    auto appliedCount = [&] {
        std::lock_guard lock(m);
        return applied.size();
    };
    // Gives up after 2000 sleeps of a millisecond without failing; the expectations that follow
    // report what is missing.
    auto waitFor = [&](size_t n) {
        for (int i = 0; i < 2000 && appliedCount() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(appliedCount(), 0u);
    // A time equal to the clock counts as due, so both requests at 2.0 are applied.
    now = 2.0;
    waitFor(2);
    // Past 3.0 but short of 5.0: a third entry here would mean the cleared request was still held.
    now = 4.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(appliedCount(), 2u);
    now = 5.5;
    waitFor(3);
    // From here on appliedCount must not be called: it locks the same mutex, which is not
    // recursive.
    std::lock_guard lock(m);
    EXPECT_EQ(applied, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(queue.Held(), 0u);
}

// Setting the clock first applies what it passed: ApplyDue returns only when every due request
// has taken effect, one that the queue's thread is still applying included.
TEST(EventQueue, ApplyDueReturnsOnceEverythingDueHasTakenEffect) {
    std::atomic<double> now{0};
    std::atomic<int> started{0}, applied{0};
    vkserver::EventQueue queue([&] { return now.load(); },
                               [&](const vkserver::WireRequest&) {
                                   // The two counters stand on either side of the sleep, so a
                                   // request that has begun but not finished shows as started
                                   // above applied.
                                   ++started;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                   ++applied;
                               });
    for (int tag = 0; tag < 3; ++tag)
        ASSERT_TRUE(queue.Hold(1.0, request(QsaFn::locate_source, tag)));
    ASSERT_TRUE(queue.Hold(9.0, request(QsaFn::locate_source, 3)));
    now = 1.5;
    // Waits until the queue's thread is inside the callback, so that ApplyDue meets a request in
    // progress.
    for (int i = 0; i < 2000 && started == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(started, 0);
    queue.ApplyDue();
    // Read without any waiting, so it holds only if ApplyDue itself waited for all three.
    EXPECT_EQ(applied, 3);
    EXPECT_EQ(queue.Held(), 1u); // not yet due
}

} // namespace

#include "MessageSession.h"

namespace {

TEST(ExtendedPose, TheGroupWithIdZeroCarriesThePose) {
    vkserver::WireRequest r;
    r.id = QsaFn::locate_source_ex;
    for (int g = 0; g < 5; ++g) {
        const std::string n = std::to_string(g);
        // Group 2 gets id 0, the others 9, 10, 12 and 13, so the pose has to be found by id and
        // not by place.
        r.fields.push_back({"id" + n, 'i', false, {g == 2 ? 0 : 9 + g}, {}, {}});
        std::vector<double> v(7, double(g));
        // Seven values, of which the pose takes the first six; the fractions are exact in float,
        // so plain equality works.
        if (g == 2) v = {1, 2, 3, 0.5, 0.25, 0.125, 7};
        r.fields.push_back({"values" + n, 'F', false, {}, v, {}});
    }
    vkstandin::Pose pose{};
    ASSERT_TRUE(vkserver::ExtendedPose(r, &pose));
    EXPECT_EQ(pose, (vkstandin::Pose{1, 2, 3, 0.5f, 0.25f, 0.125f}));
    // Fields alternate between id and values, so index 4 is "id2".
    r.fields[4].ints = {4}; // no group with id 0
    EXPECT_FALSE(vkserver::ExtendedPose(r, &pose));
}

} // namespace

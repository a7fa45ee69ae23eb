/*
 * Exercises a value reached through a lock: bodies passed to withLock work on it in place, and
 * current reads it back. The tests cover contention between threads, a body that throws, and a
 * value that can be moved but not copied.
 */
#include "core/concurrency/LockedValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ov::locked_value_test {
namespace {

TEST(LockedValueTest, ConcurrentIncrementsAreNotLost) {
    LockedValue<long> counter(0);
    constexpr int threads = 4;
    constexpr int perThread = 10'000;
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                counter.withLock([](long& value) { ++value; });
            }
        });
    }
    // Destroying a jthread joins it, so the total is read after the last increment: 4 threads
    // times 10,000 make 40,000.
    workers.clear();
    EXPECT_EQ(counter.current(), threads * perThread);
}

TEST(LockedValueTest, ThrowingBodyReleasesTheLockAndKeepsItsWrites) {
    LockedValue<int> value(1);
    EXPECT_THROW(value.withLock([](int& v) -> int {
        // Written before the throw; withLock does not roll it back, so the value afterwards is 2,
        // not 1.
        v = 2;
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    // Would deadlock if the lock were still held.
    EXPECT_EQ(value.current(), 2);
    // The body's result is passed through: 2 times 10 gives 20, and the stored value is not
    // changed.
    EXPECT_EQ(value.withLock([](int& v) { return v * 10; }), 20);
}

TEST(LockedValueTest, MoveOnlyValueIsReachedThroughWithLock) {
    LockedValue<std::unique_ptr<int>> holder(std::make_unique<int>(7));
    // The pointer is moved out into the return value while the lock is held, which leaves null
    // behind for the last check.
    auto taken = holder.withLock([](std::unique_ptr<int>& p) { return std::move(p); });
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);
    EXPECT_TRUE(holder.withLock([](const std::unique_ptr<int>& p) { return p == nullptr; }));
}

} // namespace
} // namespace ov::locked_value_test

#include "core/time/WritePacer.h"

#include <gtest/gtest.h>

#include <string>

namespace ov {
namespace {

MonotonicInstant at(std::int64_t milliseconds) { return MonotonicInstant() + TimeSpan::milliseconds(milliseconds); }

// A value comes through at once after a quiet interval; within one it is kept, the last offered
// replacing the kept one, and the owner is told to wake once, when the interval ends.
TEST(WritePacer, PacesEachKeyOnItsOwnTheLastValueWinning) {
    WritePacer<int, std::string> pacer;
    EXPECT_EQ(pacer.offer(1, "a", at(0)).now, "a");
    EXPECT_EQ(pacer.offer(2, "x", at(100)).now, "x") << "another key has its own interval";
    const auto kept = pacer.offer(1, "b", at(300));
    EXPECT_FALSE(kept.now);
    EXPECT_EQ(kept.wakeAt, at(1000));
    const auto replaced = pacer.offer(1, "c", at(600));
    EXPECT_FALSE(replaced.now);
    EXPECT_FALSE(replaced.wakeAt) << "the owner already wakes for it";
    ASSERT_NE(pacer.kept(1), nullptr);
    EXPECT_EQ(*pacer.kept(1), "c");
    EXPECT_EQ(pacer.due(1, at(1000)), "c");
    EXPECT_FALSE(pacer.due(1, at(1000)));
    // The interval counts from that write.
    EXPECT_EQ(pacer.offer(1, "d", at(1500)).wakeAt, at(2000));
    EXPECT_EQ(pacer.due(1, at(2000)), "d");
    EXPECT_EQ(pacer.offer(1, "e", at(3000)).now, "e");
}

// Keys written once and never again are forgotten, so a sender that makes up a new key for every
// value holds no more than those of the last interval.
TEST(WritePacer, KeysOfPassedIntervalsAreForgotten) {
    using Pacer = WritePacer<int, int>;
    Pacer pacer;
    const std::size_t bound = 2 * 1'000 + Pacer::remembered;
    for (int key = 0; key < 10'000; ++key) {
        ASSERT_TRUE(pacer.offer(key, key, at(key)).now);
        ASSERT_LE(pacer.heldKeys(), bound);
    }
}

} // namespace
} // namespace ov

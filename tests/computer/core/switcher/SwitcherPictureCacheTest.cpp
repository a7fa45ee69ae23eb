/*
 * Checks a picture cache keyed by window number and limited both in entries and in bytes. Each
 * store carries a size and an instant, and eviction and freshness both go by that instant, not by
 * the order of the calls. The byte total has to follow each replacement, eviction and removal, so
 * most cases check it next to the count.
 */
#include "computer/core/switcher/SwitcherPictureCache.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::computer::switcher_picture_cache_test {
namespace {

using Cache = SwitcherPictureCache<std::string>;

// The large base keeps instants slightly before zero, such as -5, well after the clock's default
// value.
MonotonicInstant cacheInstant(std::int64_t milliseconds) {
    return MonotonicInstant{} + TimeSpan::milliseconds(milliseconds + 1'000'000);
}

TEST(SwitcherPictureCache, ReplacesAndCounts) {
    Cache cache;
    cache.store("first", 7, 1000, cacheInstant(0));
    cache.store("second", 7, 300, cacheInstant(10));
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.bytes(), 300);
    ASSERT_NE(cache.picture(7), nullptr);
    EXPECT_EQ(*cache.picture(7), "second");
    EXPECT_EQ(cache.picture(8), nullptr);
}

TEST(SwitcherPictureCache, EvictsTheOldestPastTheLimits) {
    Cache cache;
    for (std::uint32_t window = 1; window <= 49; ++window) {
        // Window 1 is stored first but carries the latest instant, 500. The 49th store exceeds the
        // limit of 48 and must evict window 2, which proves that age is judged by instant.
        cache.store("p", window, 10, cacheInstant(window == 1 ? 500 : window));
    }
    EXPECT_EQ(cache.count(), 48u);
    EXPECT_NE(cache.picture(1), nullptr);
    EXPECT_EQ(cache.picture(2), nullptr) << "the oldest picture goes";
    EXPECT_EQ(cache.bytes(), 480);
    // Past the byte budget the oldest go until it fits.
    cache.store("big", 100, Cache::byteBudget - 100, cacheInstant(1000));
    EXPECT_LE(cache.bytes(), Cache::byteBudget);
    EXPECT_NE(cache.picture(100), nullptr);
    // The big picture leaves 100 bytes of the budget, room for ten of the 10-byte pictures, so 10
    // + 1 = 11 entries remain.
    EXPECT_EQ(cache.count(), 11u);
}

TEST(SwitcherPictureCache, APictureLargerThanTheBudgetEmptiesTheCache) {
    // The second size would overflow if it were simply added to the 10 bytes already held, so the
    // total must be kept without wrapping.
    for (const std::int64_t size : {Cache::byteBudget + 1, std::numeric_limits<std::int64_t>::max()}) {
        Cache cache;
        cache.store("small", 1, 10, cacheInstant(0));
        cache.store("huge", 2, size, cacheInstant(1));
        EXPECT_EQ(cache.count(), 0u);
        EXPECT_EQ(cache.bytes(), 0);
    }
}

TEST(SwitcherPictureCache, FreshnessAndKeeping) {
    Cache cache;
    cache.store("a", 1, 10, cacheInstant(0));
    cache.store("b", 2, 20, cacheInstant(0));
    // A picture stays fresh for less than 2000 milliseconds: 1999 passes and 2000 does not.
    EXPECT_TRUE(cache.isFresh(1, cacheInstant(1999)));
    EXPECT_FALSE(cache.isFresh(1, cacheInstant(2000)));
    EXPECT_TRUE(cache.isFresh(1, cacheInstant(-5))) << "taken later than now";
    EXPECT_FALSE(cache.isFresh(3, cacheInstant(0)));
    cache.keepOnly({2});
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.bytes(), 20);
    cache.keepOnly({});
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.bytes(), 0);
    cache.store("c", 3, 5, cacheInstant(0));
    cache.removeAll();
    EXPECT_EQ(cache.bytes(), 0);
}

} // namespace
} // namespace ov::computer::switcher_picture_cache_test

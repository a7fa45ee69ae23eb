/*
 * Feeds three inputs, an optional blocking reason and the flags rawElsewhere and highestBGRA,
 * through one evaluation and checks the verdict that comes out. The verdict pairs a kind with a
 * reason, and the reason counts in comparison and hashing only for kinds that use it.
 */
#include "core/format/FullColourAvailability.h"

#include <gtest/gtest.h>

namespace ov::full_colour_availability_test {
namespace {

TEST(FullColourAvailabilityTest, ABlockedLayerDecidesFirstThenRawElsewhereThenTheHighestLevel) {
    using A = FullColourAvailability;
    struct Case {
        std::optional<TileLayerReason> block;
        bool rawElsewhere;
        bool highestBGRA;
        A expected;
    };
    // Without a block, highestBGRA matters only when rawElsewhere is false, where it picks
    // everyLevel over belowHighest.
    const Case cases[] = {
        {std::nullopt, true, true, A::pausedBesideHighest()},
        {std::nullopt, true, false, A::pausedBesideHighest()},
        {std::nullopt, false, true, A::everyLevel()},
        {std::nullopt, false, false, A::belowHighest()},
        {TileLayerReason::linkTooSlow, true, true, A::highestOnly(TileLayerReason::linkTooSlow)},
        {TileLayerReason::linkTooSlow, false, false, A::unavailable(TileLayerReason::linkTooSlow)},
    };
    for (const auto& c : cases) {
        // The two flags are both bool and stand in a different order from the table, so swapping
        // them would still compile.
        const auto got = A::evaluate(c.highestBGRA, c.block, c.rawElsewhere);
        EXPECT_EQ(got, c.expected) << static_cast<int>(c.expected.kind);
        EXPECT_EQ(got.isEnabled(), c.expected.kind != A::Kind::unavailable);
    }
    EXPECT_NE(A::unavailable(TileLayerReason::notOffered), A::unavailable(TileLayerReason::manualBC7));
    // Kinds without a reason compare and hash alike whatever the unused field holds.
    A a = A::everyLevel();
    A b = a;
    b.reason = TileLayerReason::fullColour;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<A>{}(a), std::hash<A>{}(b));
}

} // namespace
} // namespace ov::full_colour_availability_test

/*
 * Checks when a stated frame limit takes effect: a larger one at once, a smaller one only when a
 * frame newer than the generation stated with it is shown. Until then it waits in `lower`, and
 * `stated` returns nothing.
 */
#include "application/handshake/ConnectionFrameLimit.h"
#include "application/handshake/HandshakeFixtures.h"
#include "application/handshake/WireMapping.h"

#include <gtest/gtest.h>


namespace ov::connection_frame_limit_test {
namespace {

using namespace handshake_test;

TEST(ConnectionFrameLimitRules, LargerAtOnceSmallerAfterANewerPicture) {
    ConnectionFrameLimit limit;
    EXPECT_EQ(limit.stated(1000, std::nullopt), 1000u) << "the first limit applies at once";
    EXPECT_EQ(limit.stated(2000, std::nullopt), 2000u);
    EXPECT_EQ(limit.stated(500, CaptureGeneration(3)), std::nullopt);
    EXPECT_EQ(limit.lower, 500u);
    EXPECT_EQ(limit.firstFrameShown(CaptureGeneration(3)), std::nullopt) << "frames of generation 3 may still be large";
    EXPECT_EQ(limit.firstFrameShown(CaptureGeneration(4)), 500u);
    EXPECT_EQ(limit.applied, 500u);
    EXPECT_FALSE(limit.lower);

    EXPECT_EQ(limit.stated(100, std::nullopt), std::nullopt);
    // The applied limit is 500 by now, so stating 500 again withdraws the waiting 100.
    EXPECT_EQ(limit.stated(500, std::nullopt), std::nullopt) << "equal: the waiting one is dropped";
    EXPECT_FALSE(limit.lower);
    limit.stated(100, std::nullopt);
    // The 100 was stated with no generation, so even generation 0 lets it through.
    EXPECT_EQ(limit.firstFrameShown(CaptureGeneration(0)), 100u) << "without an announced stream, any first frame";
}

TEST(ConnectionFrameLimitRules, LimitFollowsTheStatedOffers) {
    // The two offers differ only in picture size, so the limit must grow with it.
    const auto small = mapping::statedFormatOffers({hevcOffer({1920, 1080})});
    const auto large = mapping::statedFormatOffers({hevcOffer({3840, 2160})});
    EXPECT_LT(ConnectionFrameLimit::limit(small, std::nullopt), ConnectionFrameLimit::limit(large, std::nullopt));
}

} // namespace
} // namespace ov::connection_frame_limit_test

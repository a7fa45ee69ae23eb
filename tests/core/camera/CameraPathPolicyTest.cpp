/*
 * Drives the policy that turns once-a-second link facts into a bit rate limit for the camera. The
 * state lives in a stepper holding the current rate and a count of calm seconds, so the order and
 * number of steps matter. Calm steps raise the rate slowly, a struggling step cuts it at once, and
 * a relay pauses the camera and discards that state.
 */
#include "core/camera/CameraPathPolicy.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::camera_path_policy_test {
namespace {

RemoteLinkFacts calm(RemotePathKind path) {
    RemoteLinkFacts facts;
    facts.path = path;
    facts.deliveryRate = BitRate(2'000'000);
    return facts;
}

// Takes the calm facts and changes just the backlog age, to 1 ms above the 150 ms that still
// passes as calm.
RemoteLinkFacts struggling(RemotePathKind path) {
    RemoteLinkFacts facts = calm(path);
    facts.backlogAge = TimeSpan::milliseconds(151L);
    return facts;
}

TEST(CameraPathPolicyTest, StartsAtTheStartRateAndRisesOnTheThirdCalmStep) {
    CameraPathPolicy policy;
    EXPECT_EQ(policy.stepper.rate, BitRate(1'000'000));
    std::vector<std::int64_t> rates;
    for (int step = 0; step < 3; ++step) {
        const CameraPathLimit limit = policy.step(calm(RemotePathKind::sameNetwork));
        ASSERT_EQ(limit.kind, CameraPathLimit::Kind::rate);
        rates.push_back(limit.rate.bitsPerSecond());
    }
    // The third calm step raises the rate by an eighth, 1,000,000 to 1,125,000, and sets the
    // counter back to 0, so the next raise needs three more calm steps.
    EXPECT_EQ(rates, (std::vector<std::int64_t>{1'000'000, 1'000'000, 1'125'000}));
    EXPECT_EQ(policy.stepper.calmSeconds, 0);

    policy.step(calm(RemotePathKind::sameNetwork));
    EXPECT_EQ(policy.stepper.calmSeconds, 1);
    // A struggling step cuts to three quarters, 1,125,000 * 0.75 = 843,750, and also clears the
    // calm second gathered just before.
    EXPECT_EQ(policy.step(struggling(RemotePathKind::sameNetwork)), CameraPathLimit::upTo(BitRate(843'750)));
    EXPECT_EQ(policy.stepper.calmSeconds, 0);
}

TEST(CameraPathPolicyTest, FloorAndCeilingByPath) {
    struct Case {
        const char* name;
        std::int64_t startRate;
        RemoteLinkFacts facts;
        int steps;
        std::int64_t expected;
    };
    // The limits apply after the change of rate: 350,000 * 0.75 would be 262,500 and is held at
    // 300,000, while 1,400,000 * 1.125 would be 1,575,000 and is held at 1,500,000. The mapped
    // port shares the internet ceiling, and there the clamp takes effect on the first step,
    // without waiting for a third calm one.
    const Case cases[] = {
        {"a cut below the floor stops at it", 350'000, struggling(RemotePathKind::internetIPv4), 1, 300'000},
        {"calm internet steps stop at 1.5 Mbit/s", 1'400'000, calm(RemotePathKind::internetIPv6), 9, 1'500'000},
        {"a same-network rate is clamped on the first internet step", 3'000'000, calm(RemotePathKind::mappedPort), 1,
         1'500'000},
        {"calm same-network steps stop at 3 Mbit/s", 2'900'000, calm(RemotePathKind::sameNetwork), 9, 3'000'000},
        {"long struggle never passes below the floor", 1'000'000, struggling(RemotePathKind::sameNetwork), 20,
         300'000},
    };
    for (const auto& c : cases) {
        CameraPathPolicy policy{PathRateStepper::starting(BitRate(c.startRate))};
        CameraPathLimit limit;
        for (int step = 0; step < c.steps; ++step) {
            limit = policy.step(c.facts);
        }
        EXPECT_EQ(limit, CameraPathLimit::upTo(BitRate(c.expected))) << c.name;
    }
}

TEST(CameraPathPolicyTest, ResentDataMustReachAShareOfTheFloor) {
    struct Case {
        double share;
        std::int64_t delivery;
        TimeSpan backlog;
        bool struggling;
    };
    // Two conditions must hold for resent data. The share has to exceed 5 %, so 0.05 of 10 Mbit/s
    // is still calm, and the resent rate must reach 5 % of the floor, which is 15 kbit/s. Backlog
    // counts by itself, even with no delivery, but only beyond exactly 150 ms.
    const Case cases[] = {
        {0.06, 200'000, TimeSpan(), false}, // 12 kbit/s resent, below 5 % of 300 kbit/s
        {0.06, 300'000, TimeSpan(), true},  // 18 kbit/s resent
        {0.05, 10'000'000, TimeSpan(), false},
        {0.0, 0, TimeSpan::milliseconds(150L), false},
        {0.0, 0, TimeSpan::milliseconds(150L) + TimeSpan(1), true},
    };
    for (const auto& c : cases) {
        RemoteLinkFacts facts = calm(RemotePathKind::internetIPv4);
        facts.retransmittedShare = c.share;
        facts.deliveryRate = BitRate(c.delivery);
        facts.backlogAge = c.backlog;
        EXPECT_EQ(PathRateStepper::isStruggling(facts, RemoteLimits::cameraRateFloor), c.struggling)
            << c.share << " of " << c.delivery;
    }
}

TEST(CameraPathPolicyTest, ARelayPausesAndRestartsAtTheStartRate) {
    // Two calm seconds are already gathered, so a surviving state would raise the rate on the next
    // calm step. After the relay the policy equals a new one, and that step gives 1,000,000.
    CameraPathPolicy policy{PathRateStepper{BitRate(2'500'000), 2}};
    EXPECT_EQ(policy.step(calm(RemotePathKind::relay)), CameraPathLimit::paused());
    EXPECT_EQ(policy, CameraPathPolicy{});
    EXPECT_EQ(policy.step(calm(RemotePathKind::sameNetwork)), CameraPathLimit::upTo(BitRate(1'000'000)));
    // Unequal values may in general share a hash; this asks that these two limits in particular do
    // not.
    EXPECT_NE(std::hash<CameraPathLimit>{}(CameraPathLimit::paused()),
              std::hash<CameraPathLimit>{}(CameraPathLimit::unlimited()));
}

} // namespace
} // namespace ov::camera_path_policy_test

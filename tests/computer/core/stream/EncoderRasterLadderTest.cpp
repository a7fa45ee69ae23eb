/*
 * Drives the ladder that trades raster size for encoder speed, and the policy that tells why an
 * encoder choice is barred. Rung 0 is the full raster and higher rungs are smaller. observe()
 * takes one statistics window at a time and answers with a step when its run of overloaded or
 * roomy windows is long enough, so a ladder carries state from call to call. Encoder failures and
 * limits move it too, separately from load. The policy at the end keeps no state between rows:
 * facts go in and a map of restrictions comes out.
 */
#include "computer/core/stream/EncoderRasterLadder.h"

#include <gtest/gtest.h>

namespace ov::encoder_raster_ladder_test {
namespace {

using Step = EncoderRasterLadder::Step;
// 1280 by 720 points at hiDPI scale are 2560 by 1440 pixels, the default raster of hevcProfile(),
// so the ladder starts with twice the width of the points to give away.
const VirtualDisplayMode narrowDesktop{PointSize{1280, 720}, DesktopScale::hiDPI, RefreshRate(60)};

StreamProfile hevcProfile(PixelSize raster = {2560, 1440}, bool lowLatency = false) {
    return StreamProfile::make(QualityLevel::high, raster, ColourTags{},
                               StreamEncoding::compressed(CompressedEncoding{CompressedCodec::hevc,
                                                                             BitRate::megabitsPerSecond(40),
                                                                             FrameRate(60), lowLatency, std::nullopt}));
}

// The default of 300 frames is a full 5 s at 60 fps. Tests that need a sparse window pass a
// smaller count.
ComputerStatistics window(double encodeMilliseconds, std::int64_t sent = 300) {
    ComputerStatistics statistics;
    statistics.period = TimeSpan::seconds(std::int64_t{5});
    statistics.framesSent = sent;
    // The load is the median over the frame interval of 60 fps.
    const TimeSpan median = TimeSpan::milliseconds(encodeMilliseconds);
    statistics.encode = LatencySummary{median, median};
    return statistics;
}

// Turns a share of the 60 fps frame interval into milliseconds: 0.95 gives about 15.8 ms of the
// 16.7 available.
double loadMs(double share) { return share * 1000.0 / 60.0; }

TEST(EncoderRasterLadderTest, RasterOfEachRung) {
    struct Case {
        PixelSize full;
        std::int64_t rung;
        PixelSize floor;
        PixelSize expected;
    };
    // Rung 1 is three quarters (2560 to 1920) and rung 2 five eighths (2560 to 1600). In the
    // second row the floor decides the result, and rungs outside the ladder are held to its ends.
    // In the last row, multiplying the width by 3 before dividing by 4 would overflow; both sides
    // come out as multiples of four, so the height of 8 becomes 6 and then 4.
    const Case cases[] = {
        {{2560, 1440}, 1, {1280, 720}, {1920, 1080}},
        {{2560, 1440}, 3, {1440, 810}, {1440, 810}},
        {{2560, 1440}, 7, {1280, 720}, {1280, 720}},
        {{2560, 1440}, 2, {0, 720}, {1600, 900}},
        {{2560, 1440}, -1, {1280, 720}, {2560, 1440}},
        {{std::numeric_limits<std::int64_t>::max(), 8}, 1, {2, 2}, {std::numeric_limits<std::int64_t>::max() / 4 * 3 - 1, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncoderRasterLadder::raster(c.full, c.rung, c.floor), c.expected) << c.rung;
    }
}

TEST(EncoderRasterLadderTest, StepsDownUnderLoadAndUpWhenRoomy) {
    const auto profile = hevcProfile();
    EncoderRasterLadder ladder;
    EXPECT_EQ(ladder.observe(window(loadMs(0.95)), profile, narrowDesktop, false), std::nullopt);
    // A load of 0.95 has to last for two windows in a row before the ladder steps down, so one
    // slow window alone changes nothing.
    EXPECT_EQ(ladder.observe(window(loadMs(0.95)), profile, narrowDesktop, false), Step::down);
    EXPECT_EQ(ladder.rung(), 1);
    const auto change = ladder.takeChange();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->encodesInFlight, 1);
    // The change is handed out once. A second call finds none, so a caller cannot apply the same
    // step twice.
    EXPECT_FALSE(ladder.takeChange());

    EncoderRasterLadder interrupted;
    interrupted.observe(window(loadMs(0.95)), profile, narrowDesktop, false);
    // A window at half load breaks the run, so the overload after it counts as the first again and
    // not as the second.
    EXPECT_EQ(interrupted.observe(window(loadMs(0.5)), profile, narrowDesktop, false), std::nullopt);
    EXPECT_EQ(interrupted.observe(window(loadMs(0.95)), profile, narrowDesktop, false), std::nullopt);

    EncoderRasterLadder collapsed;
    // At 2.5 frame intervals per encode, one window is enough, and the hold passed as the last
    // argument does not stop it. The ordinary overload on the next line is stopped by the hold.
    EXPECT_EQ(collapsed.observe(window(loadMs(2.5)), profile, narrowDesktop, true), Step::down) << "even held";
    EXPECT_EQ(collapsed.observe(window(loadMs(0.95)), profile, narrowDesktop, true), std::nullopt);
    EXPECT_EQ(collapsed.overloadedInARow(), 0) << "a held window does not count";

    EncoderRasterLadder sparse;
    // 60 fps over 5 s is 300 frames, so 149 is one short of half.
    sparse.observe(window(loadMs(0.95), 149), profile, narrowDesktop, false);
    EXPECT_EQ(sparse.observe(window(loadMs(0.95), 149), profile, narrowDesktop, false), std::nullopt)
        << "fewer than half the frames of the period never count";

    // Twelve roomy windows at rung 1 return to rung 0; then nothing more.
    for (int i = 1; i < 12; ++i) {
        EXPECT_EQ(ladder.observe(window(loadMs(0.2)), profile, narrowDesktop, false), std::nullopt) << i;
    }
    EXPECT_EQ(ladder.observe(window(loadMs(0.2)), profile, narrowDesktop, false), Step::up);
    EXPECT_EQ(ladder.rung(), 0);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(ladder.observe(window(loadMs(0.2)), profile, narrowDesktop, false), std::nullopt);
    }
}

TEST(EncoderRasterLadderTest, AnOverloadAfterAStepUpCapsTheLadder) {
    const auto profile = hevcProfile();
    EncoderRasterLadder ladder;
    // Two collapsed windows take the ladder down two rungs, which leaves room below for the step
    // up that the test needs.
    ladder.observe(window(loadMs(2.5)), profile, narrowDesktop, false);
    ladder.observe(window(loadMs(2.5)), profile, narrowDesktop, false);
    ASSERT_EQ(ladder.rung(), 2);
    for (int i = 0; i < 12; ++i) {
        ladder.observe(window(loadMs(0.2)), profile, narrowDesktop, false);
    }
    ASSERT_EQ(ladder.rung(), 1);
    ladder.observe(window(loadMs(0.95)), profile, narrowDesktop, false);
    EXPECT_EQ(ladder.observe(window(loadMs(0.95)), profile, narrowDesktop, false), Step::down);
    EXPECT_EQ(ladder.rung(), 2);
    // The step up to rung 1 was followed by overload, so rung 2 becomes the best rung load may
    // return to. The 24 roomy windows below would otherwise be enough for two steps up.
    EXPECT_EQ(ladder.highestAllowedRung(), 2);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(ladder.observe(window(loadMs(0.2)), profile, narrowDesktop, false), std::nullopt);
    }
    ladder.settle();
    // No encoder has failed in this test, so the encoder's own rung is still 0.
    EXPECT_EQ(ladder.rung(), 0) << "settling returns to the encoder's own rung";

    // A new desktop starts again from the full raster.
    ladder.observe(window(loadMs(2.5)), profile, narrowDesktop, false);
    const VirtualDisplayMode other{PointSize{1440, 900}, DesktopScale::hiDPI, RefreshRate(60)};
    // The rung is asked for a desktop that the ladder has not observed, so what it learned on the
    // narrow one must not carry over.
    EXPECT_EQ(ladder.rung(QualityLevel::high, other, true), 0);
    // Half load is neither overloaded nor roomy, so this window moves to the new desktop without
    // causing a step of its own.
    ladder.observe(window(loadMs(0.5)), profile, other, false);
    EXPECT_EQ(ladder.rung(), 0);
}

TEST(EncoderRasterLadderTest, FailuresAndLimits) {
    const auto profile = hevcProfile();
    EncoderRasterLadder ladder;
    // True means that a smaller raster is left to try. One failure is enough here, unlike an
    // ordinary overload.
    EXPECT_TRUE(ladder.encoderFailed(profile, narrowDesktop, CompressedCodec::hevc, false));
    EXPECT_EQ(ladder.encoderRung(), 1);
    EXPECT_EQ(ladder.rung(QualityLevel::high, narrowDesktop, false), 1);
    ladder.limit(3, QualityLevel::high, narrowDesktop, CompressedCodec::hevc);
    // The copy shows that a refused failure leaves the whole state as it was, not just the rung.
    const EncoderRasterLadder before = ladder;
    EXPECT_FALSE(ladder.encoderFailed(profile, narrowDesktop, CompressedCodec::hevc, false)) << "rung 3 is the last";
    EXPECT_EQ(ladder, before);
    ladder.follow(CompressedCodec::hevc);
    EXPECT_EQ(ladder.rung(), 3);
    ladder.follow(CompressedCodec::h264);
    EXPECT_EQ(ladder, EncoderRasterLadder{}) << "limits made for one codec do not bind another";
    // At standard scale, 2560 points are 2560 pixels, the width the profile already has, so there
    // is no smaller raster to fall back to.
    const VirtualDisplayMode wide{PointSize{2560, 1440}, DesktopScale::standard, RefreshRate(60)};
    EXPECT_FALSE(ladder.encoderFailed(profile, wide, CompressedCodec::hevc, true)) << "a raster no wider than the points";
}

TEST(EncoderAvailabilityPolicyTest, RestrictionsTable) {
    using Kind = EncoderRestriction::Kind;
    const FormatOffer raw{OfferedFormat::raw(PixelLayout::bgra), {}, false, false};
    const FormatOffer hevcHardware{OfferedFormat::compressed(CompressedCodec::hevc), {}, true, false};
    const FormatOffer h264{OfferedFormat::compressed(CompressedCodec::h264), {}, false, false};
    const BC7Offer usable{PixelSize{5120, 2880}, 64, TileCompression::lz4, true, false, BitRate(0)};
    using Expected = std::map<EncoderPreference, EncoderRestriction>;
    // Capabilities by index, so the table holds no optional aggregate (GCC 12 misreads those).
    const std::vector<PeerCapabilities> displays{PeerCapabilities{{raw}, std::nullopt}, PeerCapabilities{{raw}, usable},
                                                 PeerCapabilities{{h264}, usable},
                                                 PeerCapabilities{{hevcHardware}, std::nullopt}};
    struct Case {
        const char* name;
        std::optional<QualityRestriction> lossless;
        int display; ///< -1: not stated yet
        bool hevcFailed, h264Failed, cannotEncodeHEVC, disablesBC7, cannotRunBC7;
        Expected expected;
    };
    // A preference missing from the expected map is unrestricted. In the third row the display
    // offers a usable BC7, yet the slow computer still bars it. In the last row HEVC has both
    // failed and is not encodable by the computer, and the failure is the reason given.
    const std::vector<Case> cases{
        {"no compressed offer and no BC7", std::nullopt, 0, false, false, false, false, false,
         {{EncoderPreference::hevc, EncoderRestriction::of(Kind::displayCannotDecodeVideo)},
          {EncoderPreference::h264, EncoderRestriction::of(Kind::displayCannotDecodeVideo)},
          {EncoderPreference::bc7, EncoderRestriction::of(Kind::bc7NotOffered)}}},
        {"no compressed offer with a usable BC7", std::nullopt, 1, false, false, false, false, false,
         {{EncoderPreference::hevc, EncoderRestriction::of(Kind::displayCannotDecodeVideo)},
          {EncoderPreference::h264, EncoderRestriction::of(Kind::displayCannotDecodeVideo)}}},
        {"software HEVC only, lossless too slow", QualityRestriction::linkTooSlowForLossless, 2, false, true, false,
         false, true,
         {{EncoderPreference::lossless, EncoderRestriction::lossless(QualityRestriction::linkTooSlowForLossless)},
          {EncoderPreference::hevc, EncoderRestriction::of(Kind::displayLacksHardwareHEVC)},
          {EncoderPreference::h264, EncoderRestriction::of(Kind::failedInSession)},
          {EncoderPreference::bc7, EncoderRestriction::of(Kind::bc7ComputerTooSlow)}}},
        {"before the display stated anything", std::nullopt, -1, false, false, true, true, false,
         {{EncoderPreference::hevc, EncoderRestriction::of(Kind::computerLacksHardwareHEVC)},
          {EncoderPreference::bc7, EncoderRestriction::of(Kind::bc7NotOffered)}}},
        {"hardware HEVC that failed", std::nullopt, 3, true, false, true, false, false,
         {{EncoderPreference::hevc, EncoderRestriction::of(Kind::failedInSession)},
          {EncoderPreference::bc7, EncoderRestriction::of(Kind::bc7NotOffered)}}},
    };
    for (const auto& c : cases) {
        EncoderAvailabilityFacts facts;
        facts.lossless = c.lossless;
        // For -1 the capabilities stay absent, which is not the same as a display that offers
        // nothing: in that row H.264 remains unrestricted, whereas a display offering only raw
        // bars it.
        if (c.display >= 0) {
            facts.capabilities = displays[static_cast<std::size_t>(c.display)];
        }
        facts.hevcFailedInSession = c.hevcFailed;
        facts.h264FailedInSession = c.h264Failed;
        facts.computerCannotEncodeHEVC = c.cannotEncodeHEVC;
        facts.disablesBC7 = c.disablesBC7;
        facts.computerCannotRunBC7 = c.cannotRunBC7;
        EXPECT_EQ(EncoderAvailabilityPolicy::restrictions(facts), c.expected) << c.name;
    }
}

} // namespace
} // namespace ov::encoder_raster_ladder_test

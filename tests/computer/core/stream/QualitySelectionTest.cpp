/*
 * Exercises two parts of the quality logic. The policy part is a plain function of its input:
 * `facts` packs a choice, a raw qualification, an encoder preference, display offers and a
 * recommendation, and QualitySelectionPolicy turns them into an effective level together with the
 * reasons for a change. The detector part keeps state between calls: readings built by `sample` go
 * in one after another, and what SlowdownDetector returns depends on the readings before.
 * Reordering or removing an observe call therefore changes the results that follow it.
 */
#include "computer/core/stream/QualitySelection.h"

#include <gtest/gtest.h>

namespace ov::quality_selection_test {
namespace {

using Kind = QualityAdjustment::Kind;
// Leaving out one of these two offers is how a case describes a display that takes only raw or
// only compressed video.
const FormatOffer rawOffer{OfferedFormat::raw(PixelLayout::nv12VideoRange), {}, false, false};
const FormatOffer hevcOffer{OfferedFormat::compressed(CompressedCodec::hevc), {}, true, false};

// The defaults give a display with both offers and a recommendation of high, so a case spells out
// only what it varies.
QualitySelectionFacts facts(QualityChoice choice, RawQualification raw, EncoderPreference preference,
                            std::vector<FormatOffer> offers = {rawOffer, hevcOffer},
                            QualityLevel recommendation = QualityLevel::high) {
    QualitySelectionFacts f;
    f.choice = choice;
    f.recommendation.level = recommendation;
    f.raw = raw;
    f.capabilities.offers = std::move(offers);
    f.encoderPreference = preference;
    return f;
}

TEST(QualitySelectionPolicyTest, SelectionTable) {
    const auto available = QualityAvailability::available();
    struct Case {
        const char* name;
        QualitySelectionFacts facts;
        // Empty in the row where the display takes raw only and raw is unconfirmed: high needs a
        // compressed format, and the policy then names no level instead of moving up to highest.
        std::optional<QualityLevel> effective;
        QualityAdjustment adjustment;
        // Filled only where the encoder preference caps the level. A choice lowered by the link or
        // the display leaves it empty.
        std::optional<QualityLevel> highestLimit;
        // Availability is separate from the outcome. While raw is unconfirmed, lossless still
        // reads available although the effective level is high; it turns unavailable in the row
        // where the link was measured too slow.
        QualityAvailability lossless;
        QualityAvailability compressed;
        std::optional<QualityNote> note;
    };
    const auto highest = QualityChoice::level(QualityLevel::highest);
    // With highest chosen and an automatic preference, the qualification alone decides:
    // unconfirmed waits at high, measuredBelowRawRate is lowered to high, and
    // confirmedBelowRawRate stays at highest but carries a note.
    const Case cases[] = {
        {"unconfirmed raw awaits the speed test",
         facts(highest, RawQualification::unconfirmed, EncoderPreference::automatic), QualityLevel::high,
         QualityAdjustment::of(Kind::awaitingSpeedTest), std::nullopt, available, available, std::nullopt},
        {"a link measured too slow lowers",
         facts(highest, RawQualification::measuredBelowRawRate, EncoderPreference::automatic), QualityLevel::high,
         QualityAdjustment::lowered(QualityRestriction::linkTooSlowForLossless), std::nullopt,
         QualityAvailability::unavailable(QualityRestriction::linkTooSlowForLossless), available, std::nullopt},
        {"a lossless preference raises",
         facts(QualityChoice::level(QualityLevel::medium), RawQualification::confirmed, EncoderPreference::lossless),
         QualityLevel::highest, QualityAdjustment::of(Kind::raisedForLossless), std::nullopt, available, available,
         std::nullopt},
        {"a compressed preference limits",
         facts(highest, RawQualification::confirmed, EncoderPreference::hevc), QualityLevel::high,
         QualityAdjustment::of(Kind::limitedToCompressed), QualityLevel::high, available, available, std::nullopt},
        {"a display without compressed offers",
         facts(QualityChoice::level(QualityLevel::high), RawQualification::unconfirmed, EncoderPreference::automatic,
               {rawOffer}),
         std::nullopt, QualityAdjustment::lowered(QualityRestriction::displayCannotDecode), std::nullopt, available,
         QualityAvailability::unavailable(QualityRestriction::displayCannotDecode), std::nullopt},
        {"confirmed below the raw rate carries a note",
         facts(highest, RawQualification::confirmedBelowRawRate, EncoderPreference::automatic), QualityLevel::highest,
         QualityAdjustment::of(Kind::unchanged), std::nullopt, available, available, QualityNote::linkMeasuredSlower},
    };
    for (const auto& c : cases) {
        const auto resolved = QualitySelectionPolicy::select(c.facts);
        EXPECT_EQ(resolved.effective, c.effective) << c.name;
        EXPECT_EQ(resolved.adjustment, c.adjustment) << c.name;
        EXPECT_EQ(resolved.highestLimit, c.highestLimit) << c.name;
        EXPECT_EQ(resolved.losslessAvailability, c.lossless) << c.name;
        EXPECT_EQ(resolved.compressedAvailability, c.compressed) << c.name;
        EXPECT_EQ(resolved.losslessNote, c.note) << c.name;
    }
}

TEST(QualitySelectionPolicyTest, RecommendationsAndSuggestions) {
    // `facts` recommends high, so following the recommendation leaves nothing to suggest, while a
    // choice of low under the same facts is answered with a suggestion to use high.
    const auto recommended = QualitySelectionPolicy::select(
        facts(QualityChoice::recommended(), RawQualification::confirmed, EncoderPreference::automatic));
    EXPECT_EQ(recommended.suggestion, std::nullopt);
    const auto low = QualitySelectionPolicy::select(
        facts(QualityChoice::level(QualityLevel::low), RawQualification::confirmed, EncoderPreference::automatic));
    EXPECT_EQ(low.suggestion, QualitySuggestion::useRecommended(QualityLevel::high));
    // A recommendation of highest cannot stand without a raw offer; with HEVC alone it comes back
    // as high.
    const auto noRaw = QualitySelectionPolicy::select(facts(QualityChoice::recommended(), RawQualification::confirmed,
                                                            EncoderPreference::automatic, {hevcOffer},
                                                            QualityLevel::highest));
    EXPECT_EQ(noRaw.recommended, QualityLevel::high);
    // Medium needs a compressed format, so a display with only a raw offer cannot have it, even
    // with raw confirmed.
    EXPECT_EQ(QualitySelectionPolicy::availability(QualityLevel::medium, facts(QualityChoice(), RawQualification::confirmed,
                                                                                EncoderPreference::automatic, {rawOffer})),
              QualityAvailability::unavailable(QualityRestriction::displayCannotDecode));
}

// The default timings make a calm reading. The busy share is busy / (sent + busy): 15 sent and 10
// busy give 10 / 25 = 0.4.
SlowdownSample sample(std::int64_t sent, std::int64_t busy, double median = 5, double p95 = 10) {
    return {sent, busy, TimeSpan::milliseconds(median), TimeSpan::milliseconds(p95), false};
}

TEST(SlowdownDetectorTest, ThreeReadingsInARow) {
    SlowdownDetector detector(QualityLevel::high, LinkKind::wifi);
    const auto down = QualitySuggestion::switchDown(QualityLevel::medium);
    EXPECT_EQ(detector.observe(sample(60, 0)), std::nullopt) << "calm sets the baselines";
    // Against the calm 5 ms median and 10 ms p95, 16 and 31 read as congested. Two such readings
    // stay silent and the third brings the suggestion, so a short spike is not reported.
    EXPECT_EQ(detector.observe(sample(60, 0, 16, 31)), std::nullopt);
    EXPECT_EQ(detector.observe(sample(60, 0, 16, 31)), std::nullopt);
    EXPECT_EQ(detector.observe(sample(60, 0, 16, 31)), down);
    EXPECT_EQ(detector.observe(sample(60, 0, 5, 41)), down) << "stalls keep the suggestion";
    EXPECT_EQ(detector.observe(sample(15, 10)), down) << "a busy share of 0.4 reads congested";
    // Only 18 frames here, against 25 in the reading before. It must not pass for calm either: if
    // it did, the suggestion would end one reading earlier than expected below.
    EXPECT_EQ(detector.observe(sample(15, 3)), down) << "too few frames change nothing";
    EXPECT_EQ(detector.observe(sample(60, 0)), down);
    EXPECT_EQ(detector.observe(sample(60, 0)), down);
    EXPECT_EQ(detector.observe(sample(60, 0)), std::nullopt) << "three calm readings end it";
    EXPECT_FALSE(detector.isSlower());
    // The 16 ms readings must not raise the baseline, or lasting congestion would come to look
    // calm.
    EXPECT_EQ(detector.calmMedian(), TimeSpan::milliseconds(std::int64_t{5}));

    // There is no level below low to switch to, so even five congested readings, two more than
    // suffice above, bring no suggestion.
    SlowdownDetector lowest(QualityLevel::low, LinkKind::wifi);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lowest.observe(sample(15, 10)), std::nullopt);
    }
    EXPECT_FALSE(lowest.isSlower()) << "congestion at the lowest level never sets it";

    // The sum of two maximal 64-bit counts does not fit in 64 bits, so this reaches the edge of
    // the busy share arithmetic, with both latencies absent as well. No result is compared; the
    // call only has to return.
    SlowdownDetector huge(QualityLevel::medium, LinkKind::wifi);
    huge.observe({std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), std::nullopt,
                  std::nullopt, false});
}

} // namespace
} // namespace ov::quality_selection_test

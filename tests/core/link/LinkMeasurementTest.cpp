/*
 * Checks how link measurements and speed test results are stored as JSON and read back.
 * measurement() supplies a base record without a sustained rate, and the tests change either the
 * value before it is stored or the JSON before it is read. The rule they circle around is that an
 * absent sustained rate is stored as the burst rate plus a false flag, which the reader has to
 * undo. The last test follows a quality level to its verdict, into a stored result and through the
 * speed test states.
 */
#include "core/common/StoredForm.h"
#include "core/link/LinkMeasurement.h"
#include "core/link/SpeedTest.h"

#include <gtest/gtest.h>

namespace ov::link_measurement_test {
namespace {

using nlohmann::json;

// The initialisers are positional, so they must follow the field order of LinkMeasurement. The
// three empty optionals are the sustained rate, the encoder frame time and the negotiated speed,
// which the round-trip test fills in.
LinkMeasurement measurement() {
    return LinkMeasurement{LinkKind::thunderbolt,
                           std::nullopt,
                           BitRate::megabitsPerSecond(800),
                           DelaySummary{TimeSpan::milliseconds(std::int64_t{4}), TimeSpan::milliseconds(std::int64_t{9}),
                                        TimeSpan::milliseconds(std::int64_t{21})},
                           2,
                           false,
                           TimeSpan::seconds(std::int64_t{5}),
                           WallClockDate(756'000'000.5),
                           std::nullopt,
                           std::nullopt};
}

TEST(LinkMeasurementTest, WithoutSustainedRateTheBurstRateStandsInAndReadsBackAbsent) {
    const LinkMeasurement value = measurement();
    const json stored = value;
    // This number is the burst rate of 800 Mbit/s written in bits per second. Only the false flag
    // beside it tells a reader that it was not measured as a sustained rate; without it the value
    // would come back as 800 instead of absent.
    EXPECT_EQ(stored.at("sustainedRate"), json(800'000'000));
    EXPECT_EQ(stored.at("sustainedRateMeasured"), json(false));
    EXPECT_FALSE(stored.contains("encoderFrameTime"));
    EXPECT_FALSE(stored.contains("negotiatedSpeed"));
    EXPECT_EQ(stored.at("link"), json("thunderbolt"));
    EXPECT_EQ(stored.at("measuredAt"), json(756'000'000.5));
    // Delays are stored as whole nanoseconds, so 4 ms becomes 4,000,000.
    EXPECT_EQ(stored.at("delay"), (json{{"median", 4'000'000}, {"percentile95", 9'000'000}, {"worst", 21'000'000}}));

    const auto back = stored.get<LinkMeasurement>();
    EXPECT_EQ(back, value);
    EXPECT_FALSE(back.sustainedRate);
}

TEST(LinkMeasurementTest, FullRecordRoundTripsWithoutTheMeasuredFlag) {
    LinkMeasurement value = measurement();
    // 650 differs from the burst rate of 800, so a mix-up of the two rates would break the round
    // trip.
    value.sustainedRate = BitRate::megabitsPerSecond(650);
    value.encoderFrameTime = TimeSpan::milliseconds(std::int64_t{7});
    value.negotiatedSpeed = BitRate::gigabitsPerSecond(40);
    const json stored = value;
    EXPECT_FALSE(stored.contains("sustainedRateMeasured"));
    EXPECT_EQ(stored.get<LinkMeasurement>(), value);
}

TEST(LinkMeasurementTest, ReadingTheSustainedRate) {
    json stored = measurement();
    // A record without the flag is read as measured, so its stored rate of 800 is taken at face
    // value.
    stored.erase("sustainedRateMeasured");
    EXPECT_EQ(stored.get<LinkMeasurement>().sustainedRate, BitRate::megabitsPerSecond(800));

    stored["sustainedRateMeasured"] = true;
    EXPECT_EQ(stored.get<LinkMeasurement>().sustainedRate, BitRate::megabitsPerSecond(800));

    json neither = stored;
    neither.erase("sustainedRateMeasured");
    neither.erase("sustainedRate");
    // The error is caught by hand because its kind and path are checked too, which EXPECT_THROW
    // cannot do.
    try {
        (void)neither.get<LinkMeasurement>();
        FAIL() << "a record without any sustained rate must not read";
    } catch (const StoredFormError& error) {
        EXPECT_EQ(error.kind(), StoredFormError::Kind::keyNotFound);
        EXPECT_EQ(error.codingPath(), "sustainedRate");
    }

    json notMeasured = neither;
    // With an explicit false the rate itself may be missing; the same record without the flag was
    // refused just above.
    notMeasured["sustainedRateMeasured"] = false;
    EXPECT_FALSE(notMeasured.get<LinkMeasurement>().sustainedRate);

    // A flag is not a count, and a number is not a flag.
    json flagAsCount = stored;
    flagAsCount["stallCount"] = true;
    EXPECT_THROW(flagAsCount.get<LinkMeasurement>(), StoredFormError);
    json countAsFlag = stored;
    countAsFlag["hasPeriodicStalls"] = 0;
    EXPECT_THROW(countAsFlag.get<LinkMeasurement>(), StoredFormError);
    // Each key is erased from a new copy, so it is the only thing missing. The encoder frame time
    // and the negotiated speed are not listed because a record may lack them.
    for (const char* key : {"link", "burstRate", "delay", "stallCount", "hasPeriodicStalls", "duration", "measuredAt"}) {
        json missing = stored;
        missing.erase(key);
        EXPECT_THROW(missing.get<LinkMeasurement>(), StoredFormError) << key;
    }
}

TEST(SpeedTestTest, VerdictsStatesAndStoredResult) {
    struct Case {
        QualityLevel level;
        SpeedTestVerdict verdict;
    };
    // Four levels map to three verdicts: medium and low are both slow, so a level cannot be
    // recovered from a verdict.
    const Case cases[] = {{QualityLevel::highest, SpeedTestVerdict::excellent},
                          {QualityLevel::high, SpeedTestVerdict::good},
                          {QualityLevel::medium, SpeedTestVerdict::slow},
                          {QualityLevel::low, SpeedTestVerdict::slow}};
    for (const auto& c : cases) {
        EXPECT_EQ(speedTestVerdict(c.level), c.verdict);
    }

    const SpeedTestResult result{measurement(), QualityLevel::high};
    EXPECT_EQ(result.verdict(), SpeedTestVerdict::good);
    const json stored = result;
    EXPECT_EQ(stored.at("recommendation"), json("high"));
    EXPECT_EQ(stored.get<SpeedTestResult>(), result);

    // A failed or running state carries no result; a caller gets one from the finished state
    // below.
    const auto cancelled = SpeedTestState::failed(SpeedTestFailure::cancelled);
    EXPECT_FALSE(cancelled.result());
    EXPECT_FALSE(cancelled.isRunning());
    const auto running = SpeedTestState::running({ProgressFraction(0.5), std::nullopt});
    EXPECT_TRUE(running.isRunning());
    EXPECT_FALSE(running.result());
    EXPECT_EQ(SpeedTestState::finished(result).result(), result);
    EXPECT_EQ(SpeedTestState(), SpeedTestState::notTested());
    EXPECT_NE(std::hash<SpeedTestState>{}(running), std::hash<SpeedTestState>{}(SpeedTestState::notTested()));
}

} // namespace
} // namespace ov::link_measurement_test

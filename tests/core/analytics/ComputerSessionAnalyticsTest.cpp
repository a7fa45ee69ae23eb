/*
 * Checks the parameter lists that describe a computer's session at its start, during its activity,
 * at its end and when it fails to start. Each test builds a value with make, flattens it through
 * parametersOf and compares names, texts and order in one step. The main rule under test is that
 * optional parameters are left out, not sent empty, when their data is missing or does not apply
 * to the given cause.
 */
#include "core/analytics/ComputerSessionAnalytics.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ov::computer_session_analytics_test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies name and value as text in list order, so one comparison catches a renamed, missing, extra
// or moved parameter.
Pairs pairsOf(const AnalyticsPackageParameters& parameters) {
    Pairs pairs;
    for (const auto& parameter : parameters) {
        pairs.emplace_back(parameter.name, parameter.value);
    }
    return pairs;
}

TEST(ComputerSessionAnalyticsTest, AStartReportsItsBucketsAndTheCodecOnlyWhenGiven) {
    // One second exactly belongs to oneToThreeSeconds, zero displays are reported as none, and the
    // missing encoding leaves no "codec" entry.
    const auto start = ComputerSessionStart::make(LinkKind::wifi, QualityLevel::high, TimeSpan::seconds(1), 0, true,
                                                  std::nullopt);
    EXPECT_EQ(pairsOf(parametersOf(start)), (Pairs{{"link", "wifi"},
                                                   {"quality", "high"},
                                                   {"time_to_picture", "oneToThreeSeconds"},
                                                   {"connected_displays", "none"},
                                                   {"encrypted", "true"}}));
    // 999 ms is still underOneSecond, three displays reach threeOrMore, and the codec is added at
    // the end.
    const auto coded = ComputerSessionStart::make(LinkKind::thunderbolt, QualityLevel::highest,
                                                  TimeSpan::milliseconds(999), 3, false, AnalyticsEncoding::hevc);
    EXPECT_EQ(pairsOf(parametersOf(coded)), (Pairs{{"link", "thunderbolt"},
                                                   {"quality", "highest"},
                                                   {"time_to_picture", "underOneSecond"},
                                                   {"connected_displays", "threeOrMore"},
                                                   {"encrypted", "false"},
                                                   {"codec", "hevc"}}));
    // 7200 s is exactly two hours and opens the next bucket.
    EXPECT_EQ(ComputerSessionActivity::make(LinkKind::wifi, QualityLevel::low, TimeSpan::seconds(7200), false).length,
              SessionLengthBucket::twoToEightHours);
    EXPECT_EQ(ComputerSessionActivity::interval, TimeSpan::seconds(600));
}

// Two optional parts follow the fixed parameters, each with its own condition: sound needs a
// played length, and the indicator record needs the matching end cause.
TEST(ComputerSessionAnalyticsTest, TheIndicatorRecordAndSoundLengthAppearOnlyWhereTheyApply) {
    // Underruns and trims alone do not count as sound, so no "sound_length" may follow from this
    // digest.
    SoundSessionDigest silent;
    silent.underruns = 5;
    silent.trims = 2;
    SoundSessionDigest played;
    // Ninety seconds of sound fall in oneToFiveMinutes.
    played.includeSound(TimeSpan::seconds(90));
    // The missing second time is reported as none and does not remove its parameter.
    const auto record = RecordingIndicatorStop::make(TimeSpan::seconds(30), std::nullopt);
    struct Case {
        const char* what;
        SessionEndCause cause;
        // Points at the digests declared above, which must outlive the table.
        const SoundSessionDigest* sound;
        Pairs tail;  // what follows "encrypted"
    };
    const std::vector<Case> cases{
        {"stopped from the indicator, no sleep known", SessionEndCause::stoppedFromRecordingIndicator, &silent,
         {{"since_setup_closed", "underOneMinute"}, {"since_sleep_or_lock", "none"}}},
        {"another end drops the record", SessionEndCause::disconnectedByUser, &silent, {}},
        {"sound played", SessionEndCause::disconnectedByUser, &played, {{"sound_length", "oneToFiveMinutes"}}},
    };
    for (const auto& c : cases) {
        // The same record is passed in every case, so its absence from the second and third rows
        // comes from the end cause alone.
        const auto summary = ComputerSessionSummary::make(LinkKind::ethernet, QualityLevel::medium, TimeSpan::seconds(45),
                                                          c.cause, 11, *c.sound, record, true, std::nullopt);
        auto expected = Pairs{{"link", "ethernet"},
                              {"quality", "medium"},
                              {"length", "underOneMinute"},
                              {"end_cause", std::string(toToken(c.cause))},
                              {"frames_replaced", "upToHundred"},
                              {"encrypted", "true"}};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(pairsOf(parametersOf(summary)), expected) << c.what;
    }
    // The codec comes before the sound length and the indicator record.
    const auto coded = ComputerSessionSummary::make(LinkKind::wifi, QualityLevel::high, TimeSpan::seconds(1),
                                                    SessionEndCause::stoppedFromRecordingIndicator, 0, played, record,
                                                    false, AnalyticsEncoding::h264);
    const auto names = pairsOf(parametersOf(coded));
    // Six fixed parameters, the codec, the sound length and two indicator entries make ten. ASSERT
    // is needed because the lines below index into the list.
    ASSERT_EQ(names.size(), 10U);
    EXPECT_EQ(names[6].first, "codec");
    EXPECT_EQ(names[7].first, "sound_length");
    EXPECT_EQ(names[8].first, "since_setup_closed");
}

// Both calls pass the same encoder cause; the session failure decides whether it is reported.
TEST(ComputerSessionAnalyticsTest, AStartFailureGivesAReasonOnlyForAMissingEncoder) {
    const auto encoder = ComputerSessionStartFailure::make(SessionFailure::encoderUnavailable, LinkKind::wifi,
                                                           EncoderFailureCause::busy);
    EXPECT_EQ(pairsOf(parametersOf(encoder)),
              (Pairs{{"failure", "encoderUnavailable"}, {"link", "wifi"}, {"reason", "busy"}}));
    // Busy is ignored here, since an unreachable display is not an encoder problem.
    const auto unreachable = ComputerSessionStartFailure::make(SessionFailure::displayUnreachable, LinkKind::wifi,
                                                               EncoderFailureCause::busy);
    EXPECT_EQ(pairsOf(parametersOf(unreachable)), (Pairs{{"failure", "displayUnreachable"}, {"link", "wifi"}}));
}

} // namespace
} // namespace ov::computer_session_analytics_test

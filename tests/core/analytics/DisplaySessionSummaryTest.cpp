/*
 * Checks the summary a display reports when a session ends, including the sound figures gathered
 * along the way. Statistics periods are folded into a SoundSessionDigest, which is passed with the
 * session's other facts to make, and parametersOf then lists the result. The length of sound in
 * the digest acts as a gate: while it is zero, the sound counters and latencies do not reach the
 * report.
 */
#include "core/analytics/DisplaySessionSummary.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ov::display_session_summary_test {
namespace {

// Each period lasts 20 s, so the number of periods with packets gives the sound length. The second
// latency value is fixed at one second, far from the first, so confusing the two would show in the
// result.
DisplaySoundStatistics summarySoundPeriod(std::int64_t packets, std::int64_t underruns, std::int64_t trims,
                                          std::optional<std::int64_t> latencyMilliseconds) {
    DisplaySoundStatistics period;
    period.period = TimeSpan::seconds(20);
    period.packets = packets;
    period.underruns = underruns;
    period.trims = trims;
    period.inserts = 1;
    // Without a value the period keeps no latency, which lets a test add sound time and counters
    // without a sample.
    if (latencyMilliseconds) {
        period.captureToOutput = LatencySummary{TimeSpan::milliseconds(*latencyMilliseconds), TimeSpan::seconds(1)};
    }
    return period;
}

// Keeps order and text, so the expected lists below fix the position of each parameter too.
std::vector<std::pair<std::string, std::string>> summaryPairs(const AnalyticsPackageParameters& parameters) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& parameter : parameters) {
        pairs.emplace_back(parameter.name, parameter.value);
    }
    return pairs;
}

// A session scripted period by period: sound plays for four statistics periods (one of them
// without packets, which counts for nothing), then the computer leaves after 12 minutes of
// streaming.
TEST(DisplaySessionSummaryTest, AScriptedSessionEndsInItsBuckets) {
    // Four periods with packets make 80 s of sound, which is oneToFiveMinutes. Underruns add up to
    // 1 + 0 + 2 + 0 = 3 and trims to 2 + 0 + 3 + 0 = 5, both upToTen; counting the silent period
    // would add 40 to each and change the bucket.
    SoundSessionDigest sound;
    sound.include(summarySoundPeriod(250, 1, 2, 30));
    sound.include(summarySoundPeriod(0, 40, 40, 1)); // silent period: ignored
    sound.include(summarySoundPeriod(250, 0, 0, 5));
    sound.include(summarySoundPeriod(250, 2, 3, 12));
    // Adds sound time but no latency sample, so the typical value comes from 30, 5 and 12 ms;
    // sorted, the middle one is 12.
    sound.include(summarySoundPeriod(250, 0, 0, std::nullopt));
    ASSERT_TRUE(hasSound(sound));
    EXPECT_EQ(typicalLatency(sound), TimeSpan::milliseconds(12));

    const auto summary = DisplaySessionSummary::make(
        LinkKind::thunderbolt, QualityLevel::highest, TimeSpan::minutes(12), DisplaySessionEndCause::computerQuit, 58,
        TimeSpan::milliseconds(14), 2, sound, true, AnalyticsEncoding::hevcBC7);
    EXPECT_EQ(summaryPairs(parametersOf(summary)),
              (std::vector<std::pair<std::string, std::string>>{{"link", "thunderbolt"},
                                                                {"quality", "highest"},
                                                                {"length", "fiveToThirtyMinutes"},
                                                                {"end_cause", "computerQuit"},
                                                                {"frame_rate", "atLeast55"},
                                                                {"latency", "from8To15Milliseconds"},
                                                                {"connected_computers", "two"},
                                                                {"encrypted", "true"},
                                                                {"codec", "hevcBC7"},
                                                                {"sound_length", "oneToFiveMinutes"},
                                                                {"sound_underruns", "upToTen"},
                                                                {"sound_trims", "upToTen"},
                                                                {"sound_latency", "from8To15Milliseconds"}}));
}

// Quality, latency, codec and sound vanish when they have no value, while plain numbers stay even
// at zero: a frame rate of 0 is reported as under20.
TEST(DisplaySessionSummaryTest, ASessionThatNeverStreamedReportsOnlyItsFixedParameters) {
    SoundSessionDigest noSound;
    // These fields are filled by hand while the sound length stays unset, a state that must not
    // produce sound parameters.
    noSound.underruns = 7;
    noSound.latencies = {TimeSpan::milliseconds(3)}; // counters without sound length count for nothing
    const auto summary =
        DisplaySessionSummary::make(LinkKind::unknown, std::nullopt, TimeSpan{}, DisplaySessionEndCause::incompatible,
                                    0, std::nullopt, 0, noSound, false, std::nullopt);
    EXPECT_EQ(summaryPairs(parametersOf(summary)),
              (std::vector<std::pair<std::string, std::string>>{{"link", "unknown"},
                                                                {"length", "underOneMinute"},
                                                                {"end_cause", "incompatible"},
                                                                {"frame_rate", "under20"},
                                                                {"connected_computers", "none"},
                                                                {"encrypted", "false"}}));
}

TEST(DisplaySessionSummaryTest, TypicalSoundLatencyIsTheUpperMiddleSample) {
    SoundSessionDigest sound;
    // A sound length without samples separates two questions: whether sound played at all, and
    // whether its latency is known.
    sound.soundLength = TimeSpan::seconds(10);
    sound.underruns = -4;
    EXPECT_EQ(typicalLatency(sound), std::nullopt);
    auto summary =
        DisplaySessionSummary::make(LinkKind::wifi, std::nullopt, TimeSpan{}, DisplaySessionEndCause::linkLost, 0,
                                    std::nullopt, 1, sound, false, std::nullopt);
    // The negative count of -4 is reported as none.
    EXPECT_EQ(summary.soundUnderruns, FrameCountBucket::none);
    EXPECT_EQ(summary.soundLatency, std::nullopt);
    // Trims were left untouched, yet they have a value because sound played; only the latency is
    // missing, for want of samples.
    EXPECT_TRUE(summary.soundTrims.has_value());

    // With an even number of samples the upper of the two middle ones is taken, with no averaging:
    // 10 and 20 give 20, not 15.
    sound.latencies = {TimeSpan::milliseconds(10), TimeSpan::milliseconds(20)};
    EXPECT_EQ(typicalLatency(sound), TimeSpan::milliseconds(20));
    // The samples are deliberately out of order; sorted they are 5, 12 and 30, so 12 is typical.
    // The sorting must not touch the digest itself, which is why 30 is still expected in front.
    sound.latencies = {TimeSpan::milliseconds(30), TimeSpan::milliseconds(5), TimeSpan::milliseconds(12)};
    EXPECT_EQ(typicalLatency(sound), TimeSpan::milliseconds(12));
    // The digest keeps its period order.
    EXPECT_EQ(sound.latencies.front(), TimeSpan::milliseconds(30));
}

} // namespace
} // namespace ov::display_session_summary_test

/*
 * Checks the figures gathered over a session for its closing summary. Health beats from the
 * computer update SessionSummaryFacts one after another, a confirmed first frame fixes the start,
 * link and stream facts, and endFigures() turns what was gathered into the final record. Two free
 * functions decide whether one beat reports a still screen and which of two link kinds is told.
 */
#include "application/handshake/SessionSummaryFacts.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::session_summary_test {
namespace {

// An empty beat is not still. Unchanged frames make it still, as do busy arrivals with nothing
// sent, but a single limiter skip is enough to deny it.
TEST(SessionSummary, HealthBeatsAndStillScreens) {
    const struct {
        wire::HealthBeat beat;
        bool still;
    } cases[] = {
        {wire::HealthBeat{}, false},
        {[] { wire::HealthBeat b; b.unchangedFrames = 30; return b; }(), true},
        {[] { wire::HealthBeat b; b.unchangedFrames = 0; b.sentFrames = 0; b.busyArrivals = 7; return b; }(), true},
        {[] { wire::HealthBeat b; b.unchangedFrames = 30; b.limiterSkips = 1; return b; }(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reportsStillScreen(c.beat), c.still);
    }

    SessionSummaryFacts summary;
    // Starts 5 below the limit, so adding the largest unsigned value would overflow a plain sum.
    // The total must stop at the signed maximum.
    summary.framesReplaced = std::numeric_limits<std::int64_t>::max() - 5;
    wire::HealthBeat beat;
    beat.replacedFrames = std::numeric_limits<std::uint64_t>::max();
    beat.unchangedFrames = 1;
    summary.takeHealthBeat(beat);
    EXPECT_EQ(summary.framesReplaced, std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(summary.computerScreenStill) << "frames were replaced";
    wire::HealthBeat still;
    still.unchangedFrames = 12;
    still.replacedFrames = 0;
    still.input = wire::InputPostFigures{4, 0, std::nullopt};
    summary.takeHealthBeat(still);
    EXPECT_TRUE(summary.computerScreenStill);
    EXPECT_EQ(summary.framesReplaced, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(summary.inputFigures);
    summary.takeHealthBeat(wire::HealthBeat{});
    EXPECT_FALSE(summary.computerScreenStill) << "set from every beat, even to false";
    EXPECT_TRUE(summary.inputFigures) << "kept when a beat carries none";
}

TEST(SessionSummary, LinkOrderAndEndFigures) {
    // The link named is the weaker of the two ends, whichever side reports it; unknown outranks
    // even a known kind.
    EXPECT_EQ(summaryLink(LinkKind::thunderbolt, LinkKind::wifi), LinkKind::wifi);
    EXPECT_EQ(summaryLink(LinkKind::unknown, LinkKind::ethernet), LinkKind::unknown);
    EXPECT_EQ(summaryLink(LinkKind::deviceCable, LinkKind::remote), LinkKind::remote);

    SessionSummaryFacts never;
    // Without a confirmed frame there is no start, so the length is zero and not 9'000.
    const auto figures = never.endFigures(DisplaySessionEndCause::computerQuit, MonotonicInstant(9'000));
    EXPECT_EQ(figures.link, LinkKind::unknown);
    EXPECT_EQ(figures.length, TimeSpan());
    EXPECT_FALSE(figures.quality);
    EXPECT_FALSE(figures.encoding);

    SessionSummaryFacts summary;
    // The computer's link is missing, so no common link can be named yet, but the streaming clock
    // starts here.
    summary.confirmFirstFrame(MonotonicInstant(1'000), LinkKind::wifi, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(summary.link) << "no computer facts";
    StreamProfile profile;
    profile.level = QualityLevel::high;
    profile.encoding = StreamEncoding::compressed(CompressedEncoding{});
    // A later confirmation fills in what was missing without moving the start. The length is
    // therefore 11'000 minus 1'000, not minus 5'000.
    summary.confirmFirstFrame(MonotonicInstant(5'000), LinkKind::thunderbolt, LinkKind::thunderbolt, profile, true);
    EXPECT_EQ(summary.link, LinkKind::thunderbolt);
    EXPECT_EQ(summary.streamingSince, MonotonicInstant(1'000)) << "streaming started at the first confirmation";
    const auto ended = summary.endFigures(DisplaySessionEndCause::displayQuit, MonotonicInstant(11'000));
    EXPECT_EQ(ended.length, TimeSpan(10'000));
    EXPECT_EQ(ended.quality, QualityLevel::high);
    EXPECT_EQ(ended.encoding, AnalyticsEncoding::hevc);
    EXPECT_TRUE(ended.encrypted);
}

} // namespace
} // namespace ov::session_summary_test

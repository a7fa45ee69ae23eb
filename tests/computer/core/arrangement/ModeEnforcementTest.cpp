/*
 * Drives a ModeEnforcement by hand through checks at chosen times and compares what it decides:
 * which correction to ask for, whether to detach from a mirror set and how long to wait before the
 * next check. A check that asks for a mode selection opens a numbered attempt, which stays pending
 * until correctionFinished brings back the same number. Failures add up across checks, and the
 * fifth in a row starts a back-off.
 */
#include "computer/core/arrangement/ModeEnforcement.h"

#include <gtest/gtest.h>

namespace ov::computer::mode_enforcement_test {
namespace {

MonotonicInstant enforcementAt(double seconds) {
    return MonotonicInstant(0) + TimeSpan::seconds(seconds);
}

const VirtualDisplayMode hiDPI{{1440, 900}, DesktopScale::hiDPI, RefreshRate(60)};
const VirtualDisplayMode standard{{1920, 1080}, DesktopScale::standard, RefreshRate(60)};

// The three trailing flags stay false, which keeps the mirror handling out of these observations;
// MirrorSets sets them itself.
DisplayModeObservation showing(std::optional<ObservedDisplayMode> mode, bool listed) {
    return {mode, listed, false, false, false};
}
const ObservedDisplayMode wrong{{1280, 800}, {2560, 1600}};
const ObservedDisplayMode right{{1440, 900}, {2880, 1800}};

// The refused mode is left empty, so comparing a whole check with this also proves that no refusal
// was reported.
ModeCheck checkWith(std::optional<ModeCorrection> correction, TimeSpan next, bool detaches = false) {
    return {correction, detaches, std::nullopt, next};
}

TEST(ModeEnforcement, MatchingIgnoresTheRefreshRate) {
    EXPECT_TRUE(matches(hiDPI, right));
    EXPECT_TRUE(matches({{1440, 900}, DesktopScale::hiDPI, RefreshRate(30)}, right));
    // The size in points agrees, but hiDPI needs twice as many pixels, 2880 x 1800, so 1440 x 900
    // pixels are no match.
    EXPECT_FALSE(matches(hiDPI, {{1440, 900}, {1440, 900}}));
    EXPECT_TRUE(matches(standard, {{1920, 1080}, {1920, 1080}}));
}

TEST(ModeEnforcement, SelectsTheListedModeAndWaitsForTheAttempt) {
    ModeEnforcement enforcement(hiDPI);
    EXPECT_EQ(enforcement.check(showing(std::nullopt, true), enforcementAt(0)),
              checkWith(ModeCorrection::selectIntendedMode(1), TimeSpan::milliseconds(200)));
    EXPECT_EQ(enforcement.check(showing(wrong, true), enforcementAt(0.2)), checkWith(std::nullopt, TimeSpan::milliseconds(200)));
    EXPECT_EQ(enforcement.correctionFinished(7, true, enforcementAt(0.3)), std::nullopt);
    EXPECT_EQ(enforcement.pendingAttempt(), 1) << "a stale number changes nothing";
    EXPECT_EQ(enforcement.correctionFinished(1, true, enforcementAt(0.3)), std::nullopt);
    EXPECT_TRUE(enforcement.hasSettled());
    EXPECT_EQ(enforcement.check(showing(right, true), enforcementAt(0.5)), checkWith(std::nullopt, TimeSpan::seconds(2)));
}

TEST(ModeEnforcement, FiveFailuresBackOffAndReportARefusedHiDPIModeOnce) {
    ModeEnforcement enforcement(hiDPI);
    double now = 0;
    std::optional<VirtualDisplayMode> reported;
    for (std::int64_t attempt = 1; attempt <= 5; ++attempt) {
        // The check has to come first in each round, since it opens the attempt whose number is
        // reported next. Rounds run at 0, 0.2, 0.4, 0.6 and 0.8 s, so the fifth failure lands at
        // 0.9 s and the 30 s back-off lasts until 30.9 s.
        const auto check = enforcement.check(showing(wrong, true), enforcementAt(now));
        ASSERT_EQ(check.correction, ModeCorrection::selectIntendedMode(attempt));
        reported = enforcement.correctionFinished(attempt, false, enforcementAt(now + 0.1));
        if (attempt < 5) {
            EXPECT_EQ(reported, std::nullopt);
        }
        now += 0.2;
    }
    EXPECT_EQ(reported, hiDPI);
    EXPECT_TRUE(enforcement.isBackingOff(enforcementAt(now)));
    EXPECT_EQ(enforcement.check(showing(wrong, true), enforcementAt(now)), checkWith(std::nullopt, TimeSpan::seconds(2)));

    // Failures are counted until a success, so after the back-off the next failure backs off
    // again at once, this time without a report.
    now += 30;
    // The clock stands at 31.0 s, just past the end of the back-off, so attempts resume with the
    // next number.
    ASSERT_EQ(enforcement.check(showing(wrong, true), enforcementAt(now)).correction, ModeCorrection::selectIntendedMode(6));
    EXPECT_EQ(enforcement.correctionFinished(6, false, enforcementAt(now)), std::nullopt);
    EXPECT_EQ(enforcement.backOffEndsAt(), enforcementAt(now + 30));
    // A success clears the count.
    now += 31;
    ASSERT_EQ(enforcement.check(showing(wrong, true), enforcementAt(now)).correction, ModeCorrection::selectIntendedMode(7));
    enforcement.correctionFinished(7, true, enforcementAt(now));
    EXPECT_EQ(enforcement.consecutiveFailures(), 0);
}

TEST(ModeEnforcement, StandardModeBacksOffWithoutAReport) {
    ModeEnforcement enforcement(standard);
    std::optional<VirtualDisplayMode> reported;
    for (std::int64_t attempt = 1; attempt <= 5; ++attempt) {
        enforcement.check(showing(std::nullopt, true), enforcementAt(static_cast<double>(attempt)));
        reported = enforcement.correctionFinished(attempt, false, enforcementAt(static_cast<double>(attempt)));
    }
    EXPECT_EQ(reported, std::nullopt);
    EXPECT_EQ(enforcement.backOffEndsAt(), enforcementAt(35));
}

TEST(ModeEnforcement, UnlistedModeWaitsAGraceThenReappliesAtMostEveryTwoSeconds) {
    ModeEnforcement enforcement(hiDPI);
    const auto unlisted = showing(wrong, false);
    EXPECT_EQ(enforcement.check(unlisted, enforcementAt(0)), checkWith(std::nullopt, TimeSpan::milliseconds(200)));
    // The mode has been unlisted for 0.8 s, still within the grace of 1 s that began with the
    // first such check.
    EXPECT_EQ(enforcement.check(unlisted, enforcementAt(0.8)), checkWith(std::nullopt, TimeSpan::milliseconds(200)));
    EXPECT_EQ(enforcement.check(unlisted, enforcementAt(1.0)),
              checkWith(ModeCorrection::reapplySettings(), TimeSpan::milliseconds(200)));
    EXPECT_EQ(enforcement.check(unlisted, enforcementAt(2.9)), checkWith(std::nullopt, TimeSpan::milliseconds(200)));
    EXPECT_EQ(enforcement.check(unlisted, enforcementAt(3.0)),
              checkWith(ModeCorrection::reapplySettings(), TimeSpan::milliseconds(200)));
    // A reapply counts as a failure as soon as it is asked for, without a call to
    // correctionFinished.
    EXPECT_EQ(enforcement.consecutiveFailures(), 2);
    enforcement.check(unlisted, enforcementAt(5));
    enforcement.check(unlisted, enforcementAt(7));
    // Reapplies at 1, 3, 5, 7 and 9 s make this the fifth failure, so one check carries the
    // correction, the refusal and the longer wait.
    auto fifth = checkWith(ModeCorrection::reapplySettings(), TimeSpan::seconds(2));
    fifth.refusedHiDPIMode = hiDPI;
    EXPECT_EQ(enforcement.check(unlisted, enforcementAt(9)), fifth);
    EXPECT_TRUE(enforcement.hasReportedRefusal());
}

TEST(ModeEnforcement, MirrorSets) {
    ModeEnforcement enforcement(hiDPI);
    // With the last flag set nothing is touched: at 5.0 s the unlisted mode is far past the grace,
    // yet neither a reapply nor a detach is asked for.
    const DisplayModeObservation kept{wrong, false, true, true, true};
    for (double now : {0.0, 0.2, 5.0}) {
        EXPECT_EQ(enforcement.check(kept, enforcementAt(now)), checkWith(std::nullopt, TimeSpan::seconds(2)));
    }
    ModeEnforcement detaching(hiDPI);
    const DisplayModeObservation mirrored{right, true, true, false, false};
    EXPECT_EQ(detaching.check(mirrored, enforcementAt(0)), checkWith(std::nullopt, TimeSpan::seconds(2), true));
    // Detaching and correcting can go out in one check, and the wait is then 2 s instead of 200
    // ms.
    const DisplayModeObservation mirroredWrong{wrong, true, true, true, false};
    EXPECT_EQ(detaching.check(mirroredWrong, enforcementAt(2)),
              checkWith(ModeCorrection::selectIntendedMode(1), TimeSpan::seconds(2), true));
}

TEST(ModeEnforcement, ResizeStartsOverButKeepsNumberingAttempts) {
    ModeEnforcement enforcement(hiDPI);
    enforcement.check(showing(wrong, true), enforcementAt(0));
    enforcement.resized(standard);
    EXPECT_EQ(enforcement.pendingAttempt(), std::nullopt);
    EXPECT_FALSE(enforcement.hasSettled());
    // Attempt 1 belonged to hiDPI. If numbering restarted on a resize, this late success could
    // pass for an attempt at standard.
    EXPECT_EQ(enforcement.correctionFinished(1, true, enforcementAt(0.1)), std::nullopt);
    EXPECT_FALSE(enforcement.hasSettled()) << "a report for the old mode is ignored";
    EXPECT_EQ(enforcement.check(showing(std::nullopt, true), enforcementAt(0.2)).correction,
              ModeCorrection::selectIntendedMode(2));
}

} // namespace
} // namespace ov::computer::mode_enforcement_test

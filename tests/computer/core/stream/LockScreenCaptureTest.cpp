/*
 * Plays timed events into the state machines that choose what to capture while the screen is
 * locked, how the cursor is drawn, and how a still picture is refined. LockScreenCapture first
 * waits to see whether desktop capture keeps delivering; if not, it asks for the secure screen and
 * gives up on that after a deadline. SettleRule waits for a quiet picture, raises the bit rate for
 * a few still frames and then puts it back. Each answer names the next action and often when to
 * ask again, so the tests call in time order.
 */
#include "computer/core/stream/LockScreenCapture.h"
#include "computer/core/stream/SettleRule.h"

#include <gtest/gtest.h>

namespace ov::lock_screen_capture_test {
namespace {

using LockDecision = LockScreenDecision;
MonotonicInstant lockAt(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(50 + seconds); }
const TimeSpan oneSecond = TimeSpan::seconds(std::int64_t{1});
const TimeSpan twoSeconds = TimeSpan::seconds(std::int64_t{2});

LockScreenFacts locked(bool eligible = true) { return {true, true, eligible, false, true, false}; }
LockScreenFacts unlocked(bool hidesDesktop) { return {false, hidesDesktop, true, false, true, false}; }

TEST(LockScreenCaptureTest, DesktopCaptureThatKeepsDeliveringIsShown) {
    LockScreenCapture lock;
    // The frame count of 10 is the mark that due() compares with one second later. Frames arriving
    // at 0.5 s do not settle it early; the answer comes when the second is over.
    EXPECT_EQ(lock.review(locked(), 10, false, lockAt(0)), LockDecision::holdLock(oneSecond));
    EXPECT_TRUE(lock.holdsLock());
    EXPECT_EQ(lock.due(14, lockAt(0.5)), LockDecision::none());
    EXPECT_EQ(lock.due(14, lockAt(1)), LockDecision::tellLock(true));
    EXPECT_EQ(lock.announcing(CaptureGeneration(3)), LockScreenAnnouncement::lockPicture);
    // An absent answer means that the lock logic does not take this stop over.
    EXPECT_EQ(lock.captureStopped(CaptureInterruption::stoppedByUserThroughSystem, CaptureGeneration(3), lockAt(2)),
              std::nullopt);
    EXPECT_EQ(lock.review(unlocked(true), 20, true, lockAt(3)), LockDecision::tellLock(false));
}

TEST(LockScreenCaptureTest, SilentDesktopCaptureTurnsToTheSecureScreen) {
    LockScreenCapture lock;
    lock.review(locked(), 10, false, lockAt(0));
    // The count is still 10 after a second, so the desktop delivers nothing. The first argument is
    // true because the lock has not been told yet; where it has been, as in the next test, it is
    // false.
    EXPECT_EQ(lock.due(10, lockAt(1)), LockDecision::captureSecureScreen(true, twoSeconds));
    EXPECT_EQ(lock.secureScreenRequested(CaptureGeneration(4)), LockDecision::none());
    // Generation 5 is not the one requested, so its start is ignored and the wait for generation 4
    // goes on.
    EXPECT_EQ(lock.captureStarted(CaptureGeneration(5)), LockDecision::none());
    EXPECT_EQ(lock.captureStarted(CaptureGeneration(4)), LockDecision::announceSecureScreen(CaptureGeneration(4)));
    EXPECT_EQ(lock.announcing(CaptureGeneration(4)), LockScreenAnnouncement::lockPicture);
    EXPECT_EQ(lock.review(unlocked(false), 10, true, lockAt(5)), LockDecision::endSecureScreen(false));
}

TEST(LockScreenCaptureTest, SecureScreenThatNeverStartsFallsBackToTheTile) {
    LockScreenCapture lock;
    EXPECT_EQ(lock.review(locked(), 0, true, lockAt(0)), LockDecision::captureSecureScreen(false, twoSeconds))
        << "a lock already told goes to the secure screen lock at once";
    EXPECT_EQ(lock.due(0, lockAt(1.9)), LockDecision::none());
    // The two seconds run from the request at 0, and the deadline itself counts as too late.
    EXPECT_EQ(lock.due(0, lockAt(2)), LockDecision::endSecureScreen(false));
    EXPECT_EQ(lock.review(locked(), 0, true, lockAt(3)), LockDecision::none()) << "no retry without a wake";
    // Sleep and wake are what allow another try after a failed start. The review while the
    // displays are asleep does nothing, and the one at 6 s, just after the wake, only asks for
    // another in a second.
    lock.displaysSlept();
    LockScreenFacts asleep = locked();
    asleep.areDisplaysAwake = false;
    EXPECT_EQ(lock.review(asleep, 0, true, lockAt(4)), LockDecision::none());
    lock.screensWoke(lockAt(5));
    EXPECT_EQ(lock.review(asleep, 0, true, lockAt(6)), LockDecision::reviewAgain(oneSecond)) << "screens settling after a wake";
    EXPECT_EQ(lock.review(locked(), 0, true, lockAt(7)), LockDecision::captureSecureScreen(false, twoSeconds)) << "just woke";
    // The same question gets two answers in a row, so announcing() changes state and must be
    // called once per announcement.
    EXPECT_EQ(lock.announcing(CaptureGeneration(9)), LockScreenAnnouncement::replacesLockPicture);
    EXPECT_EQ(lock.announcing(CaptureGeneration(9)), LockScreenAnnouncement::desktopRetriesLockPicture);
}

TEST(LockScreenCaptureTest, WithholdingAndRemoval) {
    LockScreenCapture lock;
    lock.review(locked(), 0, true, lockAt(0));
    lock.secureScreenRequested(CaptureGeneration(2));
    lock.captureStarted(CaptureGeneration(2));
    LockScreenFacts withheld = locked();
    withheld.isWithheld = true;
    // Withholding ends the capture with true, while a failed start gives false. Only the withheld
    // case may be tried again without a wake, as the next line shows.
    EXPECT_EQ(lock.review(withheld, 0, true, lockAt(1)), LockDecision::endSecureScreen(true));
    EXPECT_EQ(lock.review(locked(), 0, true, lockAt(2)), LockDecision::captureSecureScreen(false, twoSeconds)) << "may retry";
    // An absent generation means that the request led to no capture, so the attempt ends at once
    // without waiting out the two seconds.
    EXPECT_EQ(lock.secureScreenRequested(std::nullopt), LockDecision::endSecureScreen(false));
    EXPECT_EQ(lock.displayRemoved(), LockDecision::none());
    EXPECT_EQ(LockScreenCapture().displayRemoved(), LockDecision::none());
}

TEST(CursorModeSelectionTest, SwitchesOnceToThePicture) {
    CursorModeSelection forced(true);
    EXPECT_EQ(forced.cursorImageAvailabilityChanged(CursorImageAvailability::unavailable), std::nullopt);
    EXPECT_EQ(forced.mode, CursorMode::capturedInPicture);
    CursorModeSelection drawn(false);
    EXPECT_EQ(drawn.cursorImageAvailabilityChanged(CursorImageAvailability::available), std::nullopt);
    // The switch goes one way: when the cursor image returns, the mode stays, so the cursor does
    // not flip between two ways of drawing.
    EXPECT_EQ(drawn.cursorImageAvailabilityChanged(CursorImageAvailability::unavailable), CursorMode::capturedInPicture);
    EXPECT_EQ(drawn.cursorImageAvailabilityChanged(CursorImageAvailability::available), std::nullopt);
    EXPECT_EQ(drawn.mode, CursorMode::capturedInPicture);
}

TEST(SettleRuleTest, RefinementTable) {
    const BitRate ten = BitRate::megabitsPerSecond(10);
    struct Case {
        const char* name;
        QualityLevel level;
        CompressedCodec codec;
        bool fullRaster;
        std::optional<BitRate> ceiling;
        std::optional<StillRefinement> expected;
    };
    const TimeSpan fifty = TimeSpan::milliseconds(std::int64_t{50});
    // The boost is four times the base of 10, so 40, cut to the ceiling if there is one. A ceiling
    // of 8 lies below the base and leaves nothing to raise, so there is no refinement. The low
    // level waits longer, 150 ms against 50, and sends 5 still frames in place of 10.
    const Case cases[] = {
        {"high h264 not full raster", QualityLevel::high, CompressedCodec::h264, false, std::nullopt, std::nullopt},
        {"high hevc", QualityLevel::high, CompressedCodec::hevc, false, std::nullopt,
         StillRefinement{BitRate::megabitsPerSecond(40), fifty, 10}},
        {"ceiling 20", QualityLevel::high, CompressedCodec::hevc, false, BitRate::megabitsPerSecond(20),
         StillRefinement{BitRate::megabitsPerSecond(20), fifty, 10}},
        {"ceiling 8", QualityLevel::high, CompressedCodec::hevc, false, BitRate::megabitsPerSecond(8), std::nullopt},
        {"low full raster", QualityLevel::low, CompressedCodec::h264, true, std::nullopt,
         StillRefinement{BitRate::megabitsPerSecond(40), TimeSpan::milliseconds(std::int64_t{150}), 5}},
        {"low hevc not full", QualityLevel::low, CompressedCodec::hevc, false, std::nullopt, std::nullopt},
        {"highest", QualityLevel::highest, CompressedCodec::hevc, true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettleRule::refinement(c.level, c.codec, c.fullRaster, ten, c.ceiling), c.expected) << c.name;
    }
    // Four times half the largest value would overflow, so the result has to stop at the maximum.
    const auto huge = SettleRule::refinement(QualityLevel::high, CompressedCodec::hevc, false,
                                             BitRate(std::numeric_limits<std::int64_t>::max() / 2), std::nullopt);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->bitRate.bitsPerSecond(), std::numeric_limits<std::int64_t>::max()) << "the boost saturates";
}

TEST(SettleRuleTest, StillPeriodTranscript) {
    CompressedEncoding encoding{CompressedCodec::hevc, BitRate::megabitsPerSecond(10), FrameRate(50), true,
                                StillRefinement{BitRate::megabitsPerSecond(40), TimeSpan::milliseconds(std::int64_t{50}), 2}};
    auto rule = SettleRule::make(encoding);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->frameInterval(), TimeSpan::milliseconds(std::int64_t{20}));
    const auto ms = [](std::int64_t v) { return TimeSpan::milliseconds(v); };
    const MonotonicInstant t0 = lockAt(0);
    EXPECT_EQ(rule->checkDue(StillFrameReadiness::ready, t0), SettleDecision::idle()) << "no change seen";
    EXPECT_EQ(rule->pictureChanged(t0), (SettleDecision{std::nullopt, false, ms(50)}));
    // The picture has been still for 30 of the 50 ms, so the rule asks to be called again for the
    // remaining 20.
    EXPECT_EQ(rule->checkDue(StillFrameReadiness::ready, t0 + ms(30)), (SettleDecision{std::nullopt, false, ms(20)}));
    // The wait is over but the encoder is busy, so the rule tries again one frame interval later
    // and leaves the rate alone until a still frame can go out.
    EXPECT_EQ(rule->checkDue(StillFrameReadiness::busy, t0 + ms(50)), (SettleDecision{std::nullopt, false, ms(20)}));
    EXPECT_EQ(rule->checkDue(StillFrameReadiness::ready, t0 + ms(70)),
              (SettleDecision{BitRate::megabitsPerSecond(40), true, ms(20)}));
    EXPECT_EQ(rule->pictureChanged(t0 + ms(80)), (SettleDecision{BitRate::megabitsPerSecond(10), false, ms(50)}))
        << "a change during the boost restores the base rate";
    // The change at 80 ms started a new wait of 50 ms, so this check at 130 raises the rate again
    // and sends the first of the two still frames.
    rule->checkDue(StillFrameReadiness::ready, t0 + ms(130));
    EXPECT_EQ(rule->checkDue(StillFrameReadiness::ready, t0 + ms(150)), (SettleDecision{std::nullopt, true, ms(20)}));
    // Both still frames are out, but the base rate returns only once the encoder is ready again,
    // at 190 ms. That last answer asks for no further check, which ends the period.
    EXPECT_EQ(rule->checkDue(StillFrameReadiness::busy, t0 + ms(170)), (SettleDecision{std::nullopt, false, ms(20)}));
    EXPECT_EQ(rule->checkDue(StillFrameReadiness::ready, t0 + ms(190)),
              (SettleDecision{BitRate::megabitsPerSecond(10), false, std::nullopt}));
    EXPECT_FALSE(rule->isBoosted());

    // Busy after the last still frame while not boosted ends without touching the rate.
    SettleRule plain(BitRate(1), BitRate(2), ms(0), ms(10), 0);
    plain.pictureChanged(t0);
    EXPECT_EQ(plain.checkDue(StillFrameReadiness::unavailable, t0), SettleDecision::idle());

    StreamProfile profile = StreamProfile::make(QualityLevel::high, PixelSize{1920, 1080}, ColourTags{},
                                                StreamEncoding::raw(PixelLayout::bgra));
    EXPECT_FALSE(SettleRule::make(profile)) << "a raw stream has no settle rule";
    encoding.refinement->bitRate = encoding.averageBitRate;
    EXPECT_FALSE(SettleRule::make(encoding)) << "a refinement that does not raise the rate";
}

} // namespace
} // namespace ov::lock_screen_capture_test

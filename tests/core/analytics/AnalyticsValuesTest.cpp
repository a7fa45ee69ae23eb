/*
 * Checks how raw device states, measurements and user choices turn into the coarse values that
 * analytics reports. Plain enum mappings come first, where an empty optional means there is
 * nothing to report; then come summaries built by make or of, which reduce lengths, counts and
 * rates to buckets. parametersOf turns a summary into an ordered list of named parameters, and the
 * tests compare that list by name and position. Many inputs sit exactly on a bucket edge or one
 * unit beside it, so changing a comparison by one step fails here.
 */
#include "core/account/DisplayAccountStatus.h"
#include "core/analytics/AccountFilesAnalytics.h"
#include "core/analytics/BlockVideoAnalytics.h"
#include "core/analytics/CaptureAnalytics.h"
#include "core/analytics/DeviceOutcomes.h"
#include "core/analytics/QualityAnalytics.h"
#include "core/analytics/SmoothnessSoundAnalytics.h"
#include "core/blockvideo/BC7ProbeAnswer.h"
#include "core/camera/CameraAvailability.h"
#include "core/common/StoredForm.h"
#include "core/display/PixelSize.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/link/LinkLocalTracker.h"
#include "core/sound/MicrophoneFact.h"
#include "core/sound/SoundDeviceStatus.h"
#include "core/sound/SoundFact.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ov::analytics_values_test {
namespace {

// Keeps the order of the list and any duplicates, so comparing the result checks which parameters
// are present as well as where they stand.
std::vector<std::string> valueParameterNames(const AnalyticsPackageParameters& parameters) {
    std::vector<std::string> names;
    for (const auto& parameter : parameters) {
        names.push_back(parameter.name);
    }
    return names;
}

// The mappings from internal state to reported cause are partial: std::nullopt is an expected
// answer for states that are not reported, distinct from the reported cause "failed".
TEST(DeviceOutcomesTest, MakersDropWhatAnalyticsDoesNotReport) {
    using R = CameraUnavailableReason;
    // Extension and restart problems and a camera absent from the build map to nothing. Among the
    // reported rows, denied is the one whose name changes, to notAllowed.
    const std::pair<R, std::optional<CameraUnavailableCause>> cameras[] = {
        {R::displayNeedsUpdate, CameraUnavailableCause::displayNeedsUpdate},
        {R::noCamera, CameraUnavailableCause::noCamera},
        {R::unsupported, CameraUnavailableCause::unsupported},
        {R::denied, CameraUnavailableCause::notAllowed},
        {R::suspended, CameraUnavailableCause::suspended},
        {R::outsideInstalledPlace, CameraUnavailableCause::outsideInstalledPlace},
        {R::extensionTurnedOff, std::nullopt},
        {R::needsRestart, std::nullopt},
        {R::extensionBlocked, std::nullopt},
        {R::extensionFailed, std::nullopt},
        {R::failed, CameraUnavailableCause::failed},
        {R::absentFromBuild, std::nullopt},
    };
    // EXPECT_EQ carries on after a mismatch, so the streamed token tells which row failed.
    for (const auto& [reason, cause] : cameras) {
        EXPECT_EQ(cameraUnavailableCause(reason), cause) << toToken(reason);
    }

    using M = MicrophoneUnavailableReason;
    // A failed install or update of the microphone is left out, while a plain failure is reported.
    EXPECT_EQ(microphoneUnavailableCause(M::displayCannotPlay), MicrophoneUnavailableCause::displayCannotPlay);
    EXPECT_EQ(microphoneUnavailableCause(M::noInput), MicrophoneUnavailableCause::noInput);
    EXPECT_EQ(microphoneUnavailableCause(M::installFailed), std::nullopt);
    EXPECT_EQ(microphoneUnavailableCause(M::updateFailed), std::nullopt);
    EXPECT_EQ(microphoneUnavailableCause(M::failed), MicrophoneUnavailableCause::failed);

    // Unavailable and waiting give no outcome. Ready is reported as forwarded, so the two enums
    // cannot be matched by name.
    EXPECT_EQ(displayKeyboardMouseOutcome(KeyboardMouseStatus::unavailable), std::nullopt);
    EXPECT_EQ(displayKeyboardMouseOutcome(KeyboardMouseStatus::waiting), std::nullopt);
    EXPECT_EQ(displayKeyboardMouseOutcome(KeyboardMouseStatus::ready), DisplayKeyboardMouseOutcome::forwarded);
    EXPECT_EQ(displayKeyboardMouseOutcome(KeyboardMouseStatus::turnedOff), DisplayKeyboardMouseOutcome::turnedOff);

    // The reason is the same with no names and with two, so the names carried by the cause do not
    // reach the reported value.
    EXPECT_EQ(linkLocalReason(LinkLocalCause::ipv6Off({})), LinkLocalReason::ipv6Off);
    EXPECT_EQ(linkLocalReason(LinkLocalCause::ipv6Off({"Wi-Fi", "Ethernet"})), LinkLocalReason::ipv6Off);
    EXPECT_EQ(linkLocalReason(LinkLocalCause::cgaBroken()), LinkLocalReason::cgaBroken);
    EXPECT_EQ(linkLocalRepairOutcome(LinkLocalRepairFailure::damaged), LinkLocalRepairOutcome::damaged);

    // Busy and rejected are not final answers about the encoder; missing hardware is.
    EXPECT_FALSE(isDefinitive(EncoderFailureCause::busy));
    EXPECT_FALSE(isDefinitive(EncoderFailureCause::rejected));
    EXPECT_TRUE(isDefinitive(EncoderFailureCause::noHardware));
}

// Tokens are the text form of the reported values, so renaming, adding or reordering a case shows
// up here.
TEST(DeviceOutcomesTest, RawValuesAreExact) {
    const auto extension = allCases<CameraExtensionOutcome>();
    // ASSERT stops the test on a wrong size, because front() and back() on an empty container are
    // undefined.
    ASSERT_EQ(extension.size(), 11u);
    EXPECT_EQ(toToken(extension.front()), "activated");
    EXPECT_EQ(toToken(extension.back()), "repaired");
    EXPECT_EQ(allCases<DisplayRefusalReason>().size(), 1u);
    // Wrong capitals, an underscore or empty text must not match. fromToken answers with an empty
    // optional, while the JSON conversion throws, so callers of the two need different error
    // handling.
    for (const std::string_view text : {"NotAllowed", "not_allowed", ""}) {
        EXPECT_EQ(fromToken<CameraUnavailableCause>(text), std::nullopt) << text;
        EXPECT_THROW((void)nlohmann::json(std::string(text)).get<CameraUnavailableCause>(), std::exception);
    }
    EXPECT_EQ(nlohmann::json("notAllowed").get<CameraUnavailableCause>(), CameraUnavailableCause::notAllowed);
}

// Both flags together have a value of their own, so neither source hides the other.
TEST(CaptureAnalyticsTest, RecordingAudioComesFromItsTwoFlags) {
    struct Case {
        bool microphone;
        bool computerSound;
        ScreenRecordingAudio audio;
        std::string_view token;
    };
    const Case cases[] = {
        {false, false, ScreenRecordingAudio::none, "none"},
        {true, false, ScreenRecordingAudio::microphone, "microphone"},
        {false, true, ScreenRecordingAudio::computerSound, "computerSound"},
        {true, true, ScreenRecordingAudio::both, "both"},
    };
    // Each row goes from flags to value, from value to token and from token back to value, so the
    // two token directions cannot drift apart.
    for (const auto& c : cases) {
        const auto audio = screenRecordingAudio(c.microphone, c.computerSound);
        EXPECT_EQ(audio, c.audio) << c.token;
        EXPECT_EQ(toToken(audio), c.token);
        EXPECT_EQ(fromToken<ScreenRecordingAudio>(c.token), c.audio);
    }
}

TEST(CaptureAnalyticsTest, TokensAreTheCaseNamesExactly) {
    EXPECT_EQ(fromToken<CaptureKind>("repeatArea"), CaptureKind::repeatArea);
    EXPECT_EQ(nlohmann::json("text").get<CaptureKind>(), CaptureKind::text);
    EXPECT_EQ(nlohmann::json(RecordingSource::window), nlohmann::json("window"));
    // Matching is exact and case-sensitive: "repeatArea" is accepted above, while "repeatarea" and
    // "repeat_area" are refused by both the token lookup and the JSON conversion.
    for (const std::string_view text : {"RepeatArea", "repeatarea", "repeat_area", "Area", ""}) {
        EXPECT_EQ(fromToken<CaptureKind>(text), std::nullopt) << text;
        EXPECT_THROW((void)nlohmann::json(std::string(text)).get<CaptureKind>(), std::exception) << text;
    }
    const auto kinds = allCases<CaptureKind>();
    // The size check must come before front() and back(), and together they pin the number of
    // cases and both ends of their order.
    ASSERT_EQ(kinds.size(), 5u);
    EXPECT_EQ(toToken(kinds.front()), "area");
    EXPECT_EQ(toToken(kinds.back()), "text");
    // "text" is a valid CaptureKind but not a RecordingSource, so a token is looked up only among
    // the cases of the requested enum.
    EXPECT_EQ(fromToken<RecordingSource>("text"), std::nullopt);
}

// The finish holds a bucket in place of the exact length, so equality and hashing work on the
// bucket too.
TEST(CaptureAnalyticsTest, RecordingFinishKeepsOnlyTheBucketOfItsLength) {
    // Fixes the format, audio and source, so that results differ only through length and the
    // paused flag.
    const auto finish = [](TimeSpan length, bool paused = false) {
        return RecordingFinish::make(ScreenRecordingFormat::video, length, ScreenRecordingAudio::both,
                                     RecordingSource::area, paused);
    };
    // The lower edge belongs to the upper bucket: 300 s is exactly five minutes and counts as
    // fiveToThirtyMinutes, while 299,999 ms, one millisecond less, stays in oneToFiveMinutes. A
    // negative length lands in the lowest bucket.
    EXPECT_EQ(finish(TimeSpan::seconds(300)).length, SessionLengthBucket::fiveToThirtyMinutes);
    EXPECT_EQ(finish(TimeSpan::milliseconds(299'999)).length, SessionLengthBucket::oneToFiveMinutes);
    EXPECT_EQ(finish(TimeSpan::seconds(-5)).length, SessionLengthBucket::underOneMinute);
    // 61 s and 299 s share the one-to-five-minute bucket, so the finishes are equal. Equal values
    // must also hash equally, or unordered containers would treat them as different keys.
    EXPECT_EQ(finish(TimeSpan::seconds(61)), finish(TimeSpan::seconds(299)));
    EXPECT_EQ(std::hash<RecordingFinish>{}(finish(TimeSpan::seconds(61))),
              std::hash<RecordingFinish>{}(finish(TimeSpan::seconds(299))));
    // The paused flag takes part in equality even when the buckets match.
    EXPECT_NE(finish(TimeSpan::seconds(61), false), finish(TimeSpan::seconds(61), true));
}

// One failure enum feeds two reported enums, and set-up keeps more detail than stop.
TEST(AccountFilesAnalyticsTest, AccountFailuresFoldDifferentlyForSetUpAndStop) {
    using F = DisplayAccountChangeFailure;
    struct Case {
        F failure;
        DisplayAccountSetUpOutcome setUp;
        DisplayAccountStopOutcome stop;
    };
    // Stop keeps only cancelled and accountKept apart and folds the other four failures into
    // failed. Set-up gives each of the six its own outcome, with autoLoginRefused reported as
    // notAllowed.
    const Case cases[] = {
        {F::cancelled, DisplayAccountSetUpOutcome::cancelled, DisplayAccountStopOutcome::cancelled},
        {F::autoLoginRefused, DisplayAccountSetUpOutcome::notAllowed, DisplayAccountStopOutcome::failed},
        {F::failedAndUndone, DisplayAccountSetUpOutcome::failedUndone, DisplayAccountStopOutcome::failed},
        {F::failedPartly, DisplayAccountSetUpOutcome::failedPartly, DisplayAccountStopOutcome::failed},
        {F::accountKept, DisplayAccountSetUpOutcome::accountKept, DisplayAccountStopOutcome::accountKept},
        {F::damaged, DisplayAccountSetUpOutcome::damaged, DisplayAccountStopOutcome::failed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayAccountSetUpOutcome(c.failure), c.setUp) << toToken(c.failure);
        EXPECT_EQ(displayAccountStopOutcome(c.failure), c.stop) << toToken(c.failure);
    }
    // The optional flag has three states. True gives off and false gives on, so the flag runs
    // opposite to the reported state, and a missing value must not be read as either.
    EXPECT_EQ(screenLockState(std::nullopt), ScreenLockState::unknown);
    EXPECT_EQ(screenLockState(true), ScreenLockState::off);
    EXPECT_EQ(screenLockState(false), ScreenLockState::on);
}

TEST(AccountFilesAnalyticsTest, TransferSummaryBucketsItsCounts) {
    // The last two arguments form a share: 1 of 10 is exactly ten percent, which already belongs
    // to tenToFiftyPercent. The counts 0, 11 and 1001 land in three different buckets.
    const auto summary = FilesTransferSummary::of(0, 11, 1001, LinkKind::wifi, 1, 10);
    // The extra parentheses keep the commas inside the braces from being read by the macro as
    // separate arguments.
    EXPECT_EQ(summary, (FilesTransferSummary{FrameCountBucket::none, FrameCountBucket::upToHundred,
                                             FrameCountBucket::overThousand, LinkKind::wifi,
                                             YieldedShareBucket::tenToFiftyPercent}));
    // 1 of 11 is about 9.1 percent, just under the edge that 1 of 10 reaches above.
    EXPECT_EQ(FilesTransferSummary::of(-3, 10, 0, LinkKind::ethernet, 1, 11).yieldedShare,
              YieldedShareBucket::underTenPercent);
    EXPECT_EQ(FilesTransferSummary::of(-3, 10, 0, LinkKind::ethernet, 1, 11).downloads, FrameCountBucket::none);
    // A total of zero gives none, even with a part of 5, so no division by zero decides the
    // bucket.
    EXPECT_EQ(FilesTransferSummary::of(0, 0, 0, LinkKind::ethernet, 5, 0).yieldedShare, YieldedShareBucket::none);
    // 50 of 100 is exactly half and still counts as tenToFiftyPercent, so this bucket includes
    // both of its edges.
    EXPECT_EQ(FilesTransferSummary::of(0, 0, 0, LinkKind::ethernet, 50, 100).yieldedShare,
              YieldedShareBucket::tenToFiftyPercent);
}

TEST(BlockVideoAnalyticsTest, EncodingsDisplayClassesAndProbes) {
    // The flag turns hevc into hevcBC7 but leaves raw unchanged.
    EXPECT_EQ(analyticsEncoding(CodecKind::raw, true), AnalyticsEncoding::raw);
    EXPECT_EQ(analyticsEncoding(CodecKind::hevc, true), AnalyticsEncoding::hevcBC7);
    EXPECT_EQ(analyticsEncoding(CodecKind::h264, false), AnalyticsEncoding::h264);

    // The H.264 limit applies to the sides in either orientation, not to the area: 4097 by 2160
    // has fewer pixels than 4096 by 2304, yet it is boxed because one side is a pixel too long.
    EXPECT_EQ(bc7DisplayClass(true, CodecKind::h264, {4096, 2304}), BC7DisplayClass::h264);
    EXPECT_EQ(bc7DisplayClass(true, CodecKind::h264, {2304, 4096}), BC7DisplayClass::h264);
    EXPECT_EQ(bc7DisplayClass(true, CodecKind::h264, {4097, 2160}), BC7DisplayClass::boxedH264);
    EXPECT_EQ(bc7DisplayClass(true, CodecKind::hevc, {8000, 8000}), BC7DisplayClass::hevc);
    // Without hardware decoding the codec and size no longer matter; even 100 by 100 gets
    // noHardwareDecode.
    EXPECT_EQ(bc7DisplayClass(false, CodecKind::hevc, {100, 100}), BC7DisplayClass::noHardwareDecode);

    BC7ProbeFigures figures;
    // Exactly 10 Gbit/s reaches the top bucket; the same probe is repeated below with one bit per
    // second less and drops to from1To10Gigabits.
    figures.ceiling = BitRate(10'000'000'000);
    figures.gpu = GpuClass::intel;
    const BC7ProbeAnswer passed{BC7ProbeAnswer::Kind::passed, figures};
    const auto summary = BC7ProbeSummary::make(passed, TimeSpan::milliseconds(250));
    EXPECT_EQ(summary.duration, ProbeDurationBucket::from250To500Milliseconds);
    EXPECT_EQ(summary.ceiling, LinkSpeedBucket::atLeast10Gigabits);
    EXPECT_EQ(valueParameterNames(parametersOf(summary)),
              (std::vector<std::string>{"outcome", "length", "display_class", "sustained_rate"}));
    // Index 2 is "display_class" in the list checked above, so the GPU class from the figures is
    // what fills that parameter.
    EXPECT_EQ(parametersOf(summary)[2].value, "intel");
    figures.ceiling = BitRate(9'999'999'999);
    EXPECT_EQ(BC7ProbeSummary::make({BC7ProbeAnswer::Kind::passed, figures}, TimeSpan{}).ceiling,
              LinkSpeedBucket::from1To10Gigabits);

    // A failed probe has no figures, so only the outcome and length are reported and the two
    // parameters drawn from figures are left out.
    const auto failed = BC7ProbeSummary::make({BC7ProbeAnswer::Kind::failed, std::nullopt}, TimeSpan::milliseconds(99));
    EXPECT_EQ(failed.duration, ProbeDurationBucket::under100Milliseconds);
    EXPECT_EQ(valueParameterNames(parametersOf(failed)), (std::vector<std::string>{"outcome", "length"}));

    // With the tile layer off there is no plan to describe, so make returns an empty optional and
    // callers must check it.
    EXPECT_EQ(BC7PlanSummary::make(TileLayerMode::off, std::nullopt, QualityLevel::low, BC7DisplayClass::h264),
              std::nullopt);
    // The failure cause alone decides which side is named.
    EXPECT_EQ(role(BC7FailureCause::still), Role::computer);
    EXPECT_EQ(role(BC7FailureCause::device), Role::display);

    // No encoding yields an empty list, so the codec parameter is absent and not present with an
    // empty value.
    EXPECT_TRUE(encodingParameters(std::nullopt).empty());
    EXPECT_EQ(encodingParameters(AnalyticsEncoding::hevcBC7),
              (AnalyticsPackageParameters{{"codec", AnalyticsEncoding::hevcBC7}}));
}

// Very short or empty sessions must not inflate a rate or divide by zero.
TEST(BlockVideoAnalyticsTest, TileStreamSummaryMeasuresAtLeastASecond) {
    // 5,000,000 bytes are 40,000,000 bits. Divided by the real 400 ms they would give 100 Mbit/s;
    // the one-second minimum keeps the rate at 40 Mbit/s.
    const auto summary = BC7SessionSummary::make(TimeSpan::milliseconds(400), TimeSpan::milliseconds(200), 12,
                                                 ByteCount(5'000'000), 0, 0, -1);
    EXPECT_EQ(summary.tileRate, LinkSpeedBucket::from25To100Megabits); // 40 Mbit/s over one second
    EXPECT_EQ(summary.overlayTime, ShareBucket::tenToFiftyPercent);    // exactly half
    EXPECT_EQ(summary.skippedVideo, ShareBucket::none);                // no frames at all
    EXPECT_EQ(summary.settles, FrameCountBucket::upToHundred);
    EXPECT_EQ(summary.failures, FrameCountBucket::none);
    // One second of overlay in a session of zero length has no meaningful share, so the result is
    // none.
    EXPECT_EQ(BC7SessionSummary::make(TimeSpan{}, TimeSpan::seconds(1), 0, ByteCount(0), 90, 10, 0).overlayTime,
              ShareBucket::none);
    // Of the counts 90 and 10, the 10 is the skipped part, which gives a share near ten percent;
    // taking the 90 would leave this bucket.
    EXPECT_EQ(BC7SessionSummary::make(TimeSpan{}, TimeSpan{}, 0, ByteCount(0), 90, 10, 0).skippedVideo,
              ShareBucket::tenToFiftyPercent);
}

// The verdict follows from the recommended quality, and optional measurements appear as parameters
// only when set.
TEST(QualityAnalyticsTest, SpeedTestSummaryLeavesOutAnUnmeasuredSustainedRate) {
    SpeedTestResult result;
    result.measurement.link = LinkKind::thunderbolt;
    result.measurement.burstRate = BitRate(100'000'000);
    // The median is the first value, 15 ms, right on the lower edge of its bucket. The other two
    // are far larger, so reading the wrong one would change the result.
    result.measurement.delay = DelaySummary{TimeSpan::milliseconds(15), TimeSpan::seconds(1), TimeSpan::seconds(9)};
    result.measurement.hasPeriodicStalls = true;
    // Medium and low share the verdict slow, so the level cannot be recovered from the verdict.
    const std::pair<QualityLevel, SpeedTestVerdict> verdicts[] = {{QualityLevel::highest, SpeedTestVerdict::excellent},
                                                                  {QualityLevel::high, SpeedTestVerdict::good},
                                                                  {QualityLevel::medium, SpeedTestVerdict::slow},
                                                                  {QualityLevel::low, SpeedTestVerdict::slow}};
    for (const auto& [level, verdict] : verdicts) {
        result.recommendation = level;
        EXPECT_EQ(SpeedTestSummary::make(result).verdict, verdict);
    }
    // The result still holds low, the last level of the loop. sustainedRate has not been set, so
    // "sustained_rate" is missing from the names below.
    auto summary = SpeedTestSummary::make(result);
    EXPECT_EQ(summary.burstRate, LinkSpeedBucket::from100To300Megabits);
    EXPECT_EQ(summary.medianDelay, LatencyBucket::from15To30Milliseconds);
    EXPECT_EQ(valueParameterNames(parametersOf(summary)),
              (std::vector<std::string>{"link", "verdict", "recommendation", "burst_rate", "median_delay",
                                        "periodic_stalls"}));
    // Once set, the sustained rate goes in at index 3, the place "burst_rate" held before, so
    // positions after it shift by one.
    result.measurement.sustainedRate = BitRate(30'000'000);
    summary = SpeedTestSummary::make(result);
    EXPECT_EQ(parametersOf(summary).at(3), (AnalyticsPackageParameter{"sustained_rate", "from25To100Megabits"}));
}

TEST(SmoothnessSoundAnalyticsTest, WholeFramesPerSecondAndTheSummaryList) {
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // Converting a double outside the integer range is undefined in C++, so these values need
    // handling before the cast. NaN, infinity and negatives give 0, while the finite 1e300 is held
    // at the largest integer. Ordinary rates round to the nearest, so 19.5 gives 20.
    const std::pair<double, std::int64_t> rates[] = {{19.5, 20},
                                                     {54.4, 54},
                                                     {-3, 0},
                                                     {notANumber, 0},
                                                     {std::numeric_limits<double>::infinity(), 0},
                                                     {1e300, std::numeric_limits<std::int64_t>::max()},
                                                     {0.4, 0}};
    for (const auto& [rate, whole] : rates) {
        SmoothnessMeasurement measurement;
        measurement.framesPerSecond = rate;
        EXPECT_EQ(wholeFramesPerSecond(measurement), whole) << rate;
    }

    SmoothnessResult result;
    result.stream.link = LinkKind::wifi;
    // The bucket follows the rounded rate: 19.5 becomes 20 and so falls in from20To30.
    result.measurement.framesPerSecond = 19.5;
    result.measurement.framesDropped = 1001;
    auto summary = SmoothnessCheckSummary::make(result);
    EXPECT_EQ(summary.frameRate, FrameRateBucket::from20To30);
    EXPECT_EQ(summary.framesDropped, FrameCountBucket::overThousand);
    EXPECT_FALSE(summary.measuredOnDisplay);
    auto names = valueParameterNames(parametersOf(summary));
    // Without a latency there are seven parameters; setting one below adds "latency" just before
    // the last name.
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(names.back(), "measured_on_display");

    result.measurement.latency = LatencySummary{TimeSpan::milliseconds(8), TimeSpan::milliseconds(40)};
    // A count of display windows makes the summary say it was measured on the display; before this
    // it was false.
    result.measurement.displayWindows = 2;
    summary = SmoothnessCheckSummary::make(result);
    EXPECT_EQ(summary.latency, LatencyBucket::from8To15Milliseconds);
    names = valueParameterNames(parametersOf(summary));
    EXPECT_EQ(names, (std::vector<std::string>{"link", "quality", "codec", "verdict", "frame_rate", "frames_dropped",
                                               "latency", "measured_on_display"}));
    EXPECT_EQ(parametersOf(summary).back().value, "true");

    // Exactly thirty seconds already counts as overThirtySeconds, despite the name.
    EXPECT_EQ(SmoothnessCheckStop::make(SmoothnessStopReason::pictureLost, TimeSpan::seconds(30)).after,
              WaitBucket::overThirtySeconds);
    EXPECT_EQ(soundUnavailableCause(SoundUnavailableReason::installFailed), std::nullopt);
    EXPECT_EQ(soundUnavailableCause(SoundUnavailableReason::deviceNeedsUpdate),
              SoundUnavailableCause::deviceNeedsUpdate);
    // Damaged folds into failed here, whereas the account set-up outcome keeps it apart.
    EXPECT_EQ(soundDeviceOutcome(SoundDeviceChangeFailure::cancelled), SoundDeviceOutcome::cancelled);
    EXPECT_EQ(soundDeviceOutcome(SoundDeviceChangeFailure::damaged), SoundDeviceOutcome::failed);
}

// shouldRecord both answers and remembers, so the order of these calls matters. The key is the
// pair of cause and display: the same cause on another display, or another cause on the same one,
// is still recorded.
TEST(SmoothnessSoundAnalyticsTest, UnavailableCausesAreRecordedOncePerDisplay) {
    UnavailableRecords<SoundUnavailableCause> records;
    const auto first = InstallationID::random();
    const auto second = InstallationID::random();
    EXPECT_TRUE(records.shouldRecord(SoundUnavailableCause::failed, first));
    EXPECT_FALSE(records.shouldRecord(SoundUnavailableCause::failed, first));
    EXPECT_TRUE(records.shouldRecord(SoundUnavailableCause::failed, second));
    EXPECT_TRUE(records.shouldRecord(SoundUnavailableCause::displayCannotPlay, first));
}

} // namespace
} // namespace ov::analytics_values_test

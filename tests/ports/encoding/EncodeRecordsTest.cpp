/*
 * Checks the rules callers of an encoder rely on: how its failures are classed, how many frames it
 * takes at once by default, when an input picture is scaled, and when two tapped streams count as
 * the same. The scaling tests count calls through a stub scaler, because late creation and reuse
 * cannot be seen in the returned pictures.
 */
#include "ports/encoding/FrameEncoder.h"
#include "ports/encoding/FrameTap.h"
#include "ports/testing/BlankPicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::encode_records_test {
namespace {

using testing::BlankPicture;

TEST(FrameEncoderFailureTest, CauseForAnalytics) {
    using Case = FrameEncoderFailure::Case;
    struct Row {
        FrameEncoderFailure failure;
        EncoderFailureCause cause;
    };
    // A rejected configuration keeps the cause `rejected` whatever its status: zero, a negative
    // value and the largest 32-bit signed integer all give the same answer.
    const Row rows[] = {
        {FrameEncoderFailure(Case::hardwareUnavailable), EncoderFailureCause::noHardware},
        {FrameEncoderFailure(Case::encoderUnavailable), EncoderFailureCause::busy},
        {FrameEncoderFailure::configurationRejected(0), EncoderFailureCause::rejected},
        {FrameEncoderFailure::configurationRejected(-12902), EncoderFailureCause::rejected},
        {FrameEncoderFailure::configurationRejected(2147483647), EncoderFailureCause::rejected},
        {FrameEncoderFailure(Case::failedBeyondBudget), EncoderFailureCause::rejected},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.failure.cause(), row.cause) << row.failure.what() << " " << row.failure.status();
    }
    EXPECT_TRUE(isDefinitive(EncoderFailureCause::noHardware));
    EXPECT_FALSE(isDefinitive(EncoderFailureCause::busy));
    EXPECT_FALSE(isDefinitive(EncoderFailureCause::rejected));
}

TEST(FrameEncoderTest, AnEncoderThatDoesNotSayEncodesOneAtATime) {
    // Leaves out `encodesInFlight()`, so the answer of 1 comes from the base class. An encoder
    // that can take more at once has to override it.
    class Minimal final : public FrameEncoder {
    public:
        bool framesDependOnEarlierFrames() const override { return true; }
        void prepare(const CompressionTarget&, asio::any_io_executor, std::shared_ptr<FrameEncoderOutput>) override {}
        bool changeAverageBitRate(BitRate) override { return false; }
        EncodeOutcome encode(const CapturedFrame& frame, const EncodeRequest&) override {
            return EncodeOutcome::answered(
                {EncodeAnswer::Dropped{frame.sequence, EncodeDropReason::of(EncodeDropReason::Case::notPrepared)}});
        }
        void invalidate() override {}
    };
    EXPECT_EQ(Minimal().encodesInFlight(), 1);
}

// Counts into a variable of the test, since the scaler itself is owned by the
// `EncoderInputScaling` and out of the test's reach. That variable must outlive the scaler. With
// `canScale` false it returns null, to play a scale that failed.
class CountingScaler final : public EncoderInputScaler {
public:
    explicit CountingScaler(int& asked, bool canScale) : asked_(asked), canScale_(canScale) {}
    std::shared_ptr<PixelBuffer> scaled(const std::shared_ptr<PixelBuffer>&, PixelSize to) override {
        ++asked_;
        return canScale_ ? std::make_shared<BlankPicture>(to) : nullptr;
    }

private:
    int& asked_;
    bool canScale_;
};

TEST(EncoderInputScalingTest, TheScalerIsMadeOnFirstNeedAndAskedOnlyForOtherSizes) {
    const PixelSize raster{1280, 720};
    int made = 0;
    int asked = 0;
    // `made` counts how often a scaler is created and `asked` how often one is used, which keeps
    // late creation and reuse apart.
    EncoderInputScaling scaling([&]() -> std::unique_ptr<EncoderInputScaler> {
        ++made;
        return std::make_unique<CountingScaler>(asked, true);
    });

    const auto fitting = std::make_shared<BlankPicture>(raster);
    // The very same picture must come back, not an equal copy, as the pointers are compared.
    EXPECT_EQ(scaling.pictureFor(fitting, raster), fitting);
    EXPECT_EQ(made, 0) << "a picture of the prepared raster needs no scaler";

    for (int i = 0; i < 3; ++i) {
        const auto scaled = scaling.pictureFor(std::make_shared<BlankPicture>(PixelSize{1920, 1080}), raster);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->size(), raster);
    }
    EXPECT_EQ(scaling.pictureFor(fitting, raster), fitting);
    // Three large pictures share one scaler, so `made` is 1 and `asked` is 3. The fitting picture
    // sent after them adds to neither, even though a scaler exists by then.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(asked, 3);
}

TEST(EncoderInputScalingTest, WithoutAScalerThePictureGoesUnscaledAndAFailedScaleGivesNone) {
    const PixelSize raster{1280, 720};
    const auto large = std::make_shared<BlankPicture>(PixelSize{1920, 1080});

    // Without a maker the picture passes through at 1920 × 1080, so a caller cannot take it for
    // granted that the result has the size of the raster.
    EncoderInputScaling noMaker;
    EXPECT_EQ(noMaker.pictureFor(large, raster), large);

    int made = 0;
    // A null from the maker is treated like having no maker: the large picture comes back as it
    // is. The result is remembered, so the second call does not try again.
    EncoderInputScaling makerGivesNone([&]() -> std::unique_ptr<EncoderInputScaler> {
        ++made;
        return nullptr;
    });
    EXPECT_EQ(makerGivesNone.pictureFor(large, raster), large);
    EXPECT_EQ(makerGivesNone.pictureFor(large, raster), large);
    EXPECT_EQ(made, 1) << "the maker is tried once";

    int asked = 0;
    EncoderInputScaling cannotScale([&] { return std::make_unique<CountingScaler>(asked, false); });
    // A scaler that exists but fails gives null instead of the unscaled picture, so callers have
    // to handle null as well as a picture of another size.
    EXPECT_EQ(cannotScale.pictureFor(large, raster), nullptr);
}

TEST(TappedStreamTest, EqualByPipelineIdentity) {
    // Both variables hold 0, so they differ by address alone; comparing the values pointed at
    // would make the two streams equal.
    const int first = 0;
    const int second = 0;
    EXPECT_EQ(TappedStream(&first), TappedStream(&first));
    EXPECT_NE(TappedStream(&first), TappedStream(&second));
    EXPECT_EQ(std::hash<TappedStream>{}(TappedStream(&first)), std::hash<TappedStream>{}(TappedStream(&first)));
}

} // namespace
} // namespace ov::encode_records_test

/*
 * Derives encoding sizes, rates, frame times and sound choices for a screen recording from its
 * dimensions and format. Both plans scale down to a maximum width with the height in proportion
 * and never enlarge, but only the video plan forces even sizes. The remaining functions apply the
 * GIF's length limit and its lack of sound.
 */
#include "computer/core/capture/RecordingPlan.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <cmath>

namespace ov::computer {

namespace {
// Frames past this many are never taken, whatever range is asked for.
constexpr std::int64_t gifFrameLimit = 30 * GifPlan::framesPerSecond;
} // namespace

RecordingPlan RecordingPlan::of(std::int64_t pixelWidth, std::int64_t pixelHeight,
                                ProcessorArchitecture architecture) noexcept {
    RecordingPlan plan;
    std::int64_t height = pixelHeight;
    if (pixelWidth > maximumWidth) {
        plan.width = maximumWidth;
        // The product is taken in floating point, so large heights cannot overflow. A 5120 x 2880
        // screen becomes 3840 x 2160.
        height = saturatingInt64(static_cast<double>(pixelHeight) * maximumWidth / static_cast<double>(pixelWidth));
    } else {
        // Clearing the lowest bit rounds down to even, 1081 to 1080. Values below 4, zero and
        // negatives included, give 2, so a dimension is never 0.
        plan.width = pixelWidth < 4 ? 2 : pixelWidth & ~std::int64_t{1};
    }
    plan.height = height < 4 ? 2 : height & ~std::int64_t{1};
    plan.framesPerSecond = architecture == ProcessorArchitecture::appleSilicon ? 60 : 30;
    const double bits = static_cast<double>(plan.framesPerSecond) *
                        (static_cast<double>(plan.height) * (static_cast<double>(plan.width) * bitsPerPixel));
    // At 60 frames, 1920 x 1080 needs about 14.9 million bits a second, while 3840 x 2160 would
    // need about 59.7 million and is held at the cap.
    plan.bitRate = std::min(saturatingInt64(std::trunc(bits)), maximumBitRate);
    return plan;
}

GifPlan GifPlan::of(std::int64_t videoWidth, std::int64_t videoHeight) noexcept {
    GifPlan plan{videoWidth, videoHeight};
    if (videoWidth > maximumWidth) {
        plan.width = maximumWidth;
        plan.height =
            saturatingInt64(static_cast<double>(videoHeight) * maximumWidth / static_cast<double>(videoWidth));
    }
    // Scaling a very wide, flat video can round the height to 0, so both sides are kept at 1 or
    // more.
    plan.width = std::max<std::int64_t>(plan.width, 1);
    plan.height = std::max<std::int64_t>(plan.height, 1);
    return plan;
}

std::vector<TimeSpan> GifPlan::frameTimes(TimeSpan lower, TimeSpan upper) {
    const double interval = 1e9 / static_cast<double>(framesPerSecond);
    const double span = static_cast<double>(subtractingSaturating(upper.nanoseconds(), lower.nanoseconds()));
    // A part interval still earns a frame: 0.1 seconds is 1.5 intervals and gives 2 frames. An
    // empty or reversed range gives one, at `lower`, and the upper limit is 30 * 15 = 450.
    const auto count = std::clamp<std::int64_t>(saturatingInt64(std::ceil(span / interval)), 1, gifFrameLimit);
    std::vector<TimeSpan> times;
    times.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // Multiplying by the index instead of adding up rounded intervals keeps rounding errors
        // from building up.
        times.push_back(lower + TimeSpan(saturatingInt64(static_cast<double>(i) * interval)));
    }
    return times;
}

TimeSpan shownTime(ScreenRecordingFormat format, TimeSpan elapsed) noexcept {
    if (format == ScreenRecordingFormat::video) {
        return elapsed;
    }
    // After 12 seconds this shows 18; past the limit it stays at zero instead of going negative.
    return std::max(TimeSpan::zero, GifPlan::maximumLength - elapsed);
}

bool isFull(ScreenRecordingFormat format, TimeSpan elapsed) noexcept {
    return format == ScreenRecordingFormat::gif && elapsed >= GifPlan::maximumLength;
}

ScreenRecordingAudio recordingAudio(bool microphone, bool computerSound, ScreenRecordingFormat format) noexcept {
    if (format == ScreenRecordingFormat::gif) {
        return ScreenRecordingAudio::none;
    }
    if (microphone && computerSound) {
        return ScreenRecordingAudio::both;
    }
    if (microphone) {
        return ScreenRecordingAudio::microphone;
    }
    return computerSound ? ScreenRecordingAudio::computerSound : ScreenRecordingAudio::none;
}

} // namespace ov::computer

/*
 * Converts between frame counts and time spans in integer arithmetic, splitting off whole seconds
 * so that only their product and the final sum need saturating.
 */
#include "core/sound/SoundFormat.h"

#include "core/time/Saturating.h"

namespace ov {

namespace {
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
} // namespace

TimeSpan SoundFormat::duration(std::int64_t frames) const noexcept {
    if (sampleRate < 1) {
        return TimeSpan::zero;
    }
    // Whole seconds and the remainder apart, so large frame counts do not overflow early.
    const std::int64_t rate = sampleRate;
    const std::int64_t wholeSeconds = frames / rate;
    const std::int64_t remainder = frames % rate;
    // The remainder is smaller than the rate, an int, so its product with a billion fits in 64
    // bits. At 48,000 Hz, 72,000 frames give 1 s plus 24,000 frames, or 1.5 s.
    return TimeSpan(addingSaturating(multiplyingSaturating(wholeSeconds, nanosecondsPerSecond),
                                     remainder * nanosecondsPerSecond / rate));
}

std::int64_t SoundFormat::frames(TimeSpan span) const noexcept {
    if (sampleRate < 1) {
        return 0;
    }
    const std::int64_t rate = sampleRate;
    const std::int64_t nanoseconds = span.nanoseconds();
    const std::int64_t wholeSeconds = nanoseconds / nanosecondsPerSecond;
    // Keeps the sign of the span, so negative spans also truncate toward zero.
    const std::int64_t remainder = nanoseconds % nanosecondsPerSecond;
    return addingSaturating(multiplyingSaturating(wholeSeconds, rate), remainder * rate / nanosecondsPerSecond);
}

} // namespace ov

/*
 * Runs one picture through a compression session and blocks the calling thread until the handler
 * has answered or the wait runs out. Handler and waiter share one heap object: the handler stores
 * the outcome before it releases the semaphore, so a successful acquire finds it recorded. A
 * refused submission returns its status without waiting.
 */
#include "video/encoder/FrameOutcome.h"

#include "core/concurrency/LockedValue.h"
#include "video/encoder/CompressionOutputRouter.h"
#include "video/encoder/CompressionSettings.h"

#include <chrono>
#include <limits>
#include <semaphore>

namespace ov::video {

namespace {

/// What the output handler records, shared with it so that a late answer still has somewhere to go.
struct AwaitedOutput {
    LockedValue<FrameOutcome> outcome{FrameOutcome{FrameOutcome::Failed{std::nullopt}}};
    std::counting_semaphore<> answered{0}; // counting: a session that answers twice is harmless
};

FrameOutcome outcomeOf(std::int32_t status, std::uint32_t infoFlags, const EncodedSample* sample) {
    if (status != 0) {
        return {FrameOutcome::Failed{status}};
    }
    // A nonzero status outranks this flag, and the flag outranks a sample delivered with it.
    if ((infoFlags & EncodeInfoFlags::frameDropped) != 0) {
        return {FrameOutcome::DroppedByRateControl{}};
    }
    if (sample != nullptr) {
        return {FrameOutcome::Encoded{sample->format}};
    }
    // Neither dropped nor encoded: status 0 keeps this apart from a timeout, which has no status.
    return {FrameOutcome::Failed{0}};
}

/// Frame `index` on a time scale of `framesPerSecond`, in nanoseconds, saturating.
std::int64_t presentationNanoseconds(std::int64_t index, std::int64_t framesPerSecond) {
    constexpr std::int64_t second = 1'000'000'000;
    // Splitting off whole seconds avoids multiplying the full index: frame 90 at 60 fps gives 1 s
    // plus 30 / 60 s, or 1,500,000,000 ns. The remainder's product fits in 64 bits because the
    // caller limits the rate to 32 bits.
    const auto whole = index / framesPerSecond;
    const auto part = index % framesPerSecond;
    std::int64_t nanoseconds = 0;
    if (__builtin_mul_overflow(whole, second, &nanoseconds) ||
        __builtin_add_overflow(nanoseconds, part * second / framesPerSecond, &nanoseconds)) {
        return index < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return nanoseconds;
}

} // namespace

FrameOutcome FrameOutcome::encoding(const PixelBuffer& picture, std::int64_t index, FrameRate rate,
                                    CompressionSession& session, bool completing) {
    const auto framesPerSecond = rate.framesPerSecond();
    // The time scale is a signed 32-bit count of frames per second.
    if (framesPerSecond <= 0 || framesPerSecond > std::numeric_limits<std::int32_t>::max()) {
        return {Failed{invalidSettingsStatus}};
    }
    auto awaited = std::make_shared<AwaitedOutput>();
    const auto status = session.submitWithOutputHandler(
        picture, presentationNanoseconds(index, framesPerSecond), false,
        [awaited](std::int32_t status, std::uint32_t infoFlags, const EncodedSample* sample) {
            auto outcome = outcomeOf(status, infoFlags, sample);
            awaited->outcome.withLock([&](FrameOutcome& recorded) { recorded = std::move(outcome); });
            awaited->answered.release();
        });
    if (status != 0) {
        return {Failed{status}};
    }
    if (completing) {
        session.completeFrames();
    }
    if (!awaited->answered.try_acquire_for(std::chrono::nanoseconds(timeout.nanoseconds()))) {
        return {Failed{std::nullopt}};
    }
    // Copied under the lock, since a second answer could be overwriting it.
    return awaited->outcome.withLock([](const FrameOutcome& recorded) { return recorded; });
}

} // namespace ov::video

/*
 * Counts consecutive silent frames until they reach the mark, then skips further silence until a
 * chunk with sound clears both the count and the mark.
 */
#include "computer/core/devices/SoundSilenceDetector.h"

#include "core/time/Saturating.h"

namespace ov {

SoundSilenceDetector::SoundSilenceDetector(const SoundFormat& format) noexcept
    : markFrames_(format.frames(markAfter)) {}

SoundChunkDecision SoundSilenceDetector::chunk(int frames, bool isSilent) noexcept {
    if (!isSilent) {
        zeroFrames_ = 0;
        const bool wasMarked = isMarked_;
        isMarked_ = false;
        return SoundChunkDecision::send(wasMarked);
    }
    if (isMarked_) {
        return SoundChunkDecision::skip();
    }
    zeroFrames_ = addingSaturating(zeroFrames_, static_cast<std::int64_t>(frames < 0 ? 0 : frames));
    // With a mark at 9600 frames and chunks of 480, nineteen silent chunks are sent and the
    // twentieth becomes the mark.
    if (zeroFrames_ < markFrames_) {
        return SoundChunkDecision::send(false);
    }
    isMarked_ = true;
    return SoundChunkDecision::markSilence();
}

// Leaves the detector marked, so the next sound is sent as discontinuous.
bool SoundSilenceDetector::stop() noexcept {
    const bool mustMark = !isMarked_;
    isMarked_ = true;
    return mustMark;
}

} // namespace ov

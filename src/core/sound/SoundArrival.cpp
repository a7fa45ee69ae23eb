#include "core/sound/SoundArrival.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

void SoundArrival::advance(const SoundPacketFacts& packet) noexcept {
    expected = packet.sequence.next();
    nextFrame = packet.frames >= 0 ? addingSaturating(packet.firstFrame, std::int64_t{packet.frames}) : packet.firstFrame;
}

SoundArrivalVerdict SoundArrival::classify(const SoundPacketFacts& packet,
                                           std::optional<std::int64_t> earliestPlayableFrame) noexcept {
    if (generation && packet.generation < *generation) {
        return SoundArrivalVerdict::stale();
    }
    if (!generation || packet.generation > *generation || !expected || !nextFrame) {
        generation = packet.generation;
        advance(packet);
        countsUnderruns = !packet.isSilence;
        fadesInNext = false;
        return SoundArrivalVerdict::newGeneration();
    }
    // Wrap-aware: just after 4,294,967,295 the expected number is small again, and a delayed packet
    // from before the wrap must still read as older than it. Farther behind than any delay, the
    // packet is a jump (forward by more than 2^31, or back) and goes on as a gap below.
    const std::uint32_t behind = expected->value - packet.sequence.value;
    if (behind != 0 && behind <= staleWindow) {
        return SoundArrivalVerdict::stale();
    }
    if (packet.isSilence) {
        advance(packet);
        fadesInNext = false;
        countsUnderruns = false;
        return SoundArrivalVerdict::silence();
    }
    if (packet.isDiscontinuous) {
        advance(packet);
        fadesInNext = false;
        countsUnderruns = true;
        return SoundArrivalVerdict::anchor();
    }
    if (earliestPlayableFrame && packet.firstFrame < *earliestPlayableFrame) {
        advance(packet);
        fadesInNext = true;
        countsUnderruns = true;
        return SoundArrivalVerdict::late();
    }
    const SoundSequenceNumber oldExpected = *expected;
    const std::int64_t oldNextFrame = *nextFrame;
    const bool oldFadesIn = fadesInNext;
    advance(packet);
    countsUnderruns = true;
    fadesInNext = false;
    if (packet.sequence == oldExpected) {
        return SoundArrivalVerdict::play(oldFadesIn);
    }
    return SoundArrivalVerdict::afterGap(std::max<std::int64_t>(0, subtractingSaturating(packet.firstFrame, oldNextFrame)));
}

} // namespace ov

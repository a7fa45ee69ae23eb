/*
 * Rebuilds a stream profile's encoding from the display's overrides and leaves the rest of the
 * profile as it came: a stream without a compressed encoding gets only a pixel layout, a
 * compressed one passes through the rate limits.
 */
#include "core/session/AdvancedOverrides.h"

namespace ov {

FrameRate AdvancedOverrides::compressedFrameRate(FrameRate levelRate) const noexcept {
    const FrameRate cap = frameRate(frameRateCap);
    if (levelRate <= FrameRate(0)) {
        return cap;
    }
    return levelRate < cap ? levelRate : cap;
}

StreamProfile AdvancedOverrides::applied(const StreamProfile& profile) const {
    StreamProfile result = profile;
    const auto* compressed = profile.encoding.compressedEncoding();
    if (compressed == nullptr) {
        result.encoding = StreamEncoding::raw(rawPixelLayout());
        return result;
    }
    CompressedEncoding encoding = *compressed;
    encoding.frameRateLimit = compressedFrameRate(compressed->frameRateLimit);
    encoding.usesLowLatencyRateControl = lowLatencyMode;
    encoding.averageBitRate = compressedAverageBitRate(compressed->averageBitRate);
    if (encoding.refinement) {
        // An in-range limit also caps the refinement; a refinement no higher than the new average
        // rate would refine nothing.
        encoding.refinement->bitRate = bitRateLimit.limiting(encoding.refinement->bitRate);
        // Compares the rates after both were limited, so the steps above must come first: if the
        // limit brings both to the same value, the refinement goes.
        if (encoding.averageBitRate >= encoding.refinement->bitRate) {
            encoding.refinement.reset();
        }
    }
    result.encoding = StreamEncoding::compressed(std::move(encoding));
    return result;
}

} // namespace ov

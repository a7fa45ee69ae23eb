/*
 * Gives assembly failures their fixed names and wraps a decoded picture in a sample buffer,
 * throwing such a failure when the picture is null.
 */
#include "ports/frame/DisplaySample.h"

#include <limits>

namespace ov {

const char* FrameAssemblyFailure::what() const noexcept {
    switch (which_) {
    case Case::formatCreationFailed: return "formatCreationFailed";
    case Case::sampleCreationFailed: return "sampleCreationFailed";
    case Case::decodeFailed: return "decodeFailed";
    case Case::unsupportedStream: return "unsupportedStream";
    case Case::incompleteBody: return "incompleteBody";
    // Shares the return after the switch, which also keeps a value outside the enumerators from
    // running off the end.
    case Case::invalidParameterSets: break;
    }
    return "invalidParameterSets";
}

SampleBuffer DisplaySample::pictureSample(std::shared_ptr<PixelBuffer> picture, std::uint64_t nanoseconds) {
    if (!picture) {
        throw FrameAssemblyFailure(FrameAssemblyFailure::Case::sampleCreationFailed,
                                   FrameAssemblyFailure::invalidSampleDataStatus);
    }
    // The cap comes before the cast because a larger value would turn negative: 2^63 is stored as
    // 2^63 - 1.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    SampleBuffer buffer;
    buffer.picture = std::move(picture);
    buffer.presentationNanoseconds = static_cast<std::int64_t>(nanoseconds > largest ? largest : nanoseconds);
    buffer.displayImmediately = true;
    return buffer;
}

} // namespace ov

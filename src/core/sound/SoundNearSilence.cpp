/*
 * Decides whether a block can be cut out by checking its peak first and then the step between its
 * first and last frames; blocks under two frames are refused.
 */
#include "core/sound/SoundNearSilence.h"

#include <cstdint>
#include <cstdlib>

namespace ov {

namespace {
std::int16_t sampleAt(std::span<const std::byte> bytes, std::size_t index) noexcept {
    const auto low = static_cast<std::uint16_t>(bytes[index * 2]);
    const auto high = static_cast<std::uint16_t>(bytes[index * 2 + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}
} // namespace

bool SoundNearSilence::allowsCut(std::span<const std::byte> bytes, const SoundFormat& format) noexcept {
    if (format.channels < 1) {
        return false;
    }
    // A trailing odd byte is ignored.
    const std::size_t count = bytes.size() / 2;
    const auto channels = static_cast<std::size_t>(format.channels);
    if (count < 2 * channels) {
        return false;
    }
    for (std::size_t index = 0; index < count; ++index) {
        // Widening to int first lets abs handle -32768.
        if (std::abs(static_cast<int>(sampleAt(bytes, index))) > peak) {
            return false;
        }
    }
    // Skips an incomplete last frame: 7 samples in 2 channels give 7 - 1 - 2 = 4, the start of the
    // last whole frame.
    const std::size_t lastFrame = count - (count % channels) - channels;
    for (std::size_t channel = 0; channel < channels; ++channel) {
        const int difference = sampleAt(bytes, lastFrame + channel) - sampleAt(bytes, channel);
        if (std::abs(difference) > join) {
            return false;
        }
    }
    return true;
}

} // namespace ov

#include "pipeline/microphone/LinearSoundEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ov {

void LinearSoundEncoder::prepare(const SoundFormat& format) {
    if (format.channels < 1 || format.sampleRate < 1) {
        throw SoundEncoderFailure{};
    }
    channels_ = format.channels;
}

std::optional<std::int64_t> LinearSoundEncoder::encode(const SoundChunk& chunk, std::span<std::uint8_t> destination) {
    if (channels_ < 1 || chunk.frames <= 0) {
        return std::nullopt;
    }
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t frames = std::min({static_cast<std::size_t>(chunk.frames), chunk.samples.size() / channels,
                                         destination.size() / (channels * SoundFormat::bytesPerSample)});
    const std::size_t samples = frames * channels;
    for (std::size_t index = 0; index < samples; ++index) {
        const float sample = chunk.samples[index];
        // NaN from a broken device becomes silence rather than an arbitrary sample.
        const float clamped = std::isnan(sample) ? 0.0F : std::clamp(sample, -1.0F, 1.0F);
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767.0F)));
        destination[2 * index] = static_cast<std::uint8_t>(value & 0xFFU);
        destination[2 * index + 1] = static_cast<std::uint8_t>(value >> 8U);
    }
    if (frames == 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(samples * SoundFormat::bytesPerSample);
}

} // namespace ov

#pragma once

#include "ports/sound/SoundPorts.h"

namespace ov {

/// The microphone's encoder: float samples become signed 16-bit little-endian ones, each clamped
/// to -1...1 and scaled by 32767, in the channel layout they came in.
///
/// Promises: writes only whole frames that fit the destination and the chunk; allocates nothing;
/// refuses any format but 16-bit sound of at least one channel.
class LinearSoundEncoder final : public SoundEncoder {
public:
    void prepare(const SoundFormat& format) override;
    std::int64_t delayFrames() const override { return 0; }
    std::optional<std::int64_t> encode(const SoundChunk& chunk, std::span<std::uint8_t> destination) override;
    void reset() override {}

private:
    int channels_ = 0;
};

} // namespace ov

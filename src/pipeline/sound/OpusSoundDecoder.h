#pragma once

#include "ports/sound/SoundPorts.h"

#include <cstdint>
#include <memory>
#include <vector>

struct OpusDecoder;

namespace ov {

/// Decodes a computer's Opus sound packets with libopus into interleaved little-endian 16-bit
/// samples. A packet decodes only when it holds exactly the frames asked for; anything else writes
/// nothing and answers false. Preparing allocates the decoder and its sample buffer once; decoding
/// allocates nothing.
class OpusSoundDecoder final : public SoundDecoder {
public:
    /// The longest Opus packet: 120 ms at 48,000 frames a second.
    static constexpr std::int64_t largestPacketFrames = 5760;

    OpusSoundDecoder();
    ~OpusSoundDecoder() override;
    OpusSoundDecoder(const OpusSoundDecoder&) = delete;
    OpusSoundDecoder& operator=(const OpusSoundDecoder&) = delete;

    /// Throws `SoundDecoderFailure` for a rate Opus cannot produce (8, 12, 16, 24 or 48 kHz) or a
    /// channel count other than 1 or 2.
    void prepare(const SoundFormat& format) override;
    bool decode(std::span<const std::uint8_t> payload, std::int64_t frames, std::span<std::uint8_t> destination) override;
    void reset() override;

private:
    struct Release {
        void operator()(OpusDecoder* decoder) const noexcept;
    };

    std::unique_ptr<OpusDecoder, Release> decoder_;
    int channels_ = 0;
    std::vector<std::int16_t> samples_;
};

} // namespace ov

/*
 * Turns one Opus packet at a time into 16-bit sample bytes through libopus. `prepare` has to
 * succeed first: it creates the decoder, keeps the channel count and sizes the scratch buffer.
 * `decode` fills that buffer and copies it to the caller's bytes only once the whole packet has
 * passed. The decoder carries state from packet to packet, so packets go in stream order, with
 * `reset` at a break.
 */
#include "pipeline/sound/OpusSoundDecoder.h"

#include <opus.h>

#include <algorithm>
#include <array>
#include <limits>

namespace ov {

void OpusSoundDecoder::Release::operator()(OpusDecoder* decoder) const noexcept { opus_decoder_destroy(decoder); }

OpusSoundDecoder::OpusSoundDecoder() = default;
OpusSoundDecoder::~OpusSoundDecoder() = default;

void OpusSoundDecoder::prepare(const SoundFormat& format) {
    constexpr std::array<int, 5> rates{8'000, 12'000, 16'000, 24'000, 48'000};
    if (std::find(rates.begin(), rates.end(), format.sampleRate) == rates.end() || format.channels < 1 ||
        format.channels > 2) {
        throw SoundDecoderFailure{};
    }
    int status = OPUS_OK;
    decoder_.reset(opus_decoder_create(format.sampleRate, format.channels, &status));
    if (status != OPUS_OK || !decoder_) {
        // Leaves no decoder behind, so `decode` refuses every packet until a later `prepare`
        // succeeds.
        decoder_.reset();
        throw SoundDecoderFailure{};
    }
    channels_ = format.channels;
    samples_.assign(static_cast<std::size_t>(largestPacketFrames * channels_), 0);
}

bool OpusSoundDecoder::decode(std::span<const std::uint8_t> payload, std::int64_t frames,
                              std::span<std::uint8_t> destination) {
    // `frames` counts per channel: 960 stereo frames need 960 * 2 * 2 = 3840 bytes of destination.
    if (!decoder_ || frames < 1 || frames > largestPacketFrames || payload.empty() ||
        payload.size() > static_cast<std::size_t>(std::numeric_limits<opus_int32>::max()) ||
        destination.size() < static_cast<std::size_t>(frames * channels_ * 2)) {
        return false;
    }
    const int decoded = opus_decode(decoder_.get(), payload.data(), static_cast<opus_int32>(payload.size()),
                                    samples_.data(), static_cast<int>(frames), 0);
    if (decoded != frames) {
        return false; // a fault, or a packet of another length than its header states
    }
    const auto count = static_cast<std::size_t>(frames * channels_);
    for (std::size_t index = 0; index < count; ++index) {
        // Split by hand so the byte order is the same on any host: -2 becomes 0xFFFE and is
        // written as FE, FF.
        const auto sample = static_cast<std::uint16_t>(samples_[index]);
        destination[2 * index] = static_cast<std::uint8_t>(sample & 0xFF);
        destination[2 * index + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    return true;
}

void OpusSoundDecoder::reset() {
    if (decoder_) {
        opus_decoder_ctl(decoder_.get(), OPUS_RESET_STATE);
    }
}

} // namespace ov

/*
 * Checks how a prepared encoder turns float samples into 16-bit PCM bytes: the value and byte
 * order of each sample, how many whole frames it writes, and when it answers nothing or throws.
 * Preparation comes first, since the format given there sets the channel count by which samples
 * are grouped into frames.
 */
#include "pipeline/microphone/LinearSoundEncoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ov::linear_sound_encoder_test {
namespace {

TEST(LinearSoundEncoder, WritesEachSampleClampedAsSigned16BitLittleEndian) {
    struct Case {
        float sample;
        std::int16_t expected;
    };
    // Full scale is 32767 on both sides, so -1.0 gives -32767 rather than -32768. The value for
    // 0.5 is 16383.5 before rounding, so an encoder that truncated would fail here with 16383.
    const std::array<Case, 7> cases{{{0.0F, 0},
                                     {0.5F, 16384},
                                     {-0.5F, -16384},
                                     {1.0F, 32767},
                                     {-1.0F, -32767},
                                     {3.0F, 32767},
                                     {std::numeric_limits<float>::quiet_NaN(), 0}}};
    LinearSoundEncoder encoder;
    encoder.prepare(SoundFormat::microphone);
    for (const auto& [sample, expected] : cases) {
        const std::array<float, 1> samples{sample};
        // The non-zero fill shows that both bytes are really written when the expected value is 0.
        std::array<std::uint8_t, 2> bytes{0xAA, 0xAA};
        const auto written = encoder.encode(SoundChunk{samples, 1, MonotonicInstant(0), 0}, bytes);
        ASSERT_EQ(written, 2) << sample;
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
        EXPECT_EQ(value, expected) << sample;
    }
}

TEST(LinearSoundEncoder, WritesOnlyWholeFramesThatFitBothTheChunkAndTheDestination) {
    LinearSoundEncoder encoder;
    encoder.prepare(SoundFormat{48'000, 2});
    const std::vector<float> samples(10, 0.25F);  // five stereo frames
    std::vector<std::uint8_t> small(7, 0);       // room for one whole frame only
    EXPECT_EQ(encoder.encode(SoundChunk{samples, 5, MonotonicInstant(0), 0}, small), 4);
    EXPECT_EQ(small[4], 0);  // nothing written past the last whole frame

    std::vector<std::uint8_t> large(64, 0);
    // Ten samples at two channels are five frames of 4 bytes, hence 20, although the chunk says 8
    // frames and 64 bytes would hold 16.
    EXPECT_EQ(encoder.encode(SoundChunk{samples, 8, MonotonicInstant(0), 0}, large), 20);  // the chunk claims more than it holds
    EXPECT_EQ(encoder.encode(SoundChunk{samples, 0, MonotonicInstant(0), 0}, large), std::nullopt);
    EXPECT_EQ(encoder.encode(SoundChunk{samples, 5, MonotonicInstant(0), 0}, std::span<std::uint8_t>()), std::nullopt);
}

TEST(LinearSoundEncoder, RefusesAFormatWithoutChannelsOrRateAndEncodesNothingUnprepared) {
    LinearSoundEncoder encoder;
    const std::array<float, 1> samples{0.5F};
    std::array<std::uint8_t, 2> bytes{};
    // No format has been set yet, so the answer is empty rather than a throw.
    EXPECT_EQ(encoder.encode(SoundChunk{samples, 1, MonotonicInstant(0), 0}, bytes), std::nullopt);
    EXPECT_THROW(encoder.prepare(SoundFormat{48'000, 0}), SoundEncoderFailure);
    EXPECT_THROW(encoder.prepare(SoundFormat{0, 1}), SoundEncoderFailure);
}

} // namespace
} // namespace ov::linear_sound_encoder_test

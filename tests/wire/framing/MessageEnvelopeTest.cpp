/*
 * Pins the six-byte envelope prefix: a 32-bit body length, then a 16-bit kind, both with the low
 * byte first.
 */
#include "wire/framing/MessageEnvelope.h"

#include <array>

#include "wire/WireTestSupport.h"

namespace ov::wire::message_envelope_test {
namespace {

TEST(MessageEnvelopeTest, PrefixIsLengthThenKindLittleEndian) {
    EXPECT_EQ(MessageEnvelope::prefix(1, 2), (std::array<std::uint8_t, 6>{0x02, 0, 0, 0, 0x01, 0}));
    // Kind 256 has a zero low byte, so swapped kind bytes would show here.
    EXPECT_EQ(MessageEnvelope::prefix(256, 0), (std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, 0x01}));
}

TEST(MessageEnvelopeTest, WritePrefixChecksTheBufferFirstAndWritesOnlySixBytes) {
    // The nines reveal any byte written before the size check, or past the sixth byte below.
    std::array<std::uint8_t, 5> shortBuffer{9, 9, 9, 9, 9};
    EXPECT_WIRE_ERROR(MessageEnvelope::writePrefix(1, 2, shortBuffer), WireError::bufferTooSmall(6, 5));
    EXPECT_EQ(shortBuffer, (std::array<std::uint8_t, 5>{9, 9, 9, 9, 9}));
    EXPECT_WIRE_ERROR(MessageEnvelope::writePrefix(1, 2, {}), WireError::bufferTooSmall(6, 0));

    std::array<std::uint8_t, 8> buffer{9, 9, 9, 9, 9, 9, 9, 9};
    MessageEnvelope::writePrefix(1, 2, buffer);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{2, 0, 0, 0, 1, 0, 9, 9}));
}

}  // namespace
}  // namespace ov::wire::message_envelope_test

/*
 * Reads and writes single bits and Exp-Golomb codes, and adds or removes emulation-prevention
 * bytes. The reader expects bytes that have been through unescapedPayload; the writer escapes only
 * in finishedPayload, once all bits are in place.
 */
#include "video/compressed/BitReader.h"

namespace ov::video {

std::uint32_t BitReader::bits(int count) noexcept {
    std::uint32_t value = 0;
    for (int index = 0; index < count; ++index) {
        const auto byte = position_ / 8;
        std::uint32_t bit = 0;
        if (byte < bytes_.size()) {
            bit = (bytes_[byte] >> (7 - position_ % 8)) & 1u;
        } else {
            overran_ = true;
        }
        ++position_;
        value = (value << 1) | bit;
    }
    return value;
}

void BitReader::skip(int count) noexcept {
    position_ += static_cast<std::size_t>(count);
    // Landing exactly on the end is not an overrun; reading from there is.
    if (position_ > bytes_.size() * 8) {
        overran_ = true;
    }
}

std::uint32_t BitReader::unsignedGolomb() noexcept {
    int zeros = 0;
    while (!flag()) {
        // The limit keeps the shift below within 32 bits, and the overrun check stops the loop at
        // the end of the data, where endless zeros would follow.
        if (++zeros > 31 || overran_) {
            overran_ = true;
            return 0;
        }
    }
    if (zeros == 0) {
        return 0;
    }
    // 00101 has two leading zeros, so it gives 3 + 1 = 4.
    return ((1u << zeros) - 1u) + bits(zeros);
}

std::int32_t BitReader::signedGolomb() noexcept {
    const auto code = unsignedGolomb();
    const auto magnitude = static_cast<std::int32_t>((code + 1) / 2);
    // Odd codes are positive: 3 gives 2 and 4 gives -2.
    return code % 2 == 1 ? magnitude : -magnitude;
}

void BitWriter::bits(std::uint32_t value, int count) {
    for (int index = count - 1; index >= 0; --index) {
        if (used_ == 8) {
            bytes_.push_back(0);
            used_ = 0;
        }
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (((value >> index) & 1u) << (7 - used_)));
        ++used_;
    }
}

void BitWriter::unsignedGolomb(std::uint32_t value) {
    // 64 bits keep the increment from wrapping at the largest value.
    const auto coded = std::uint64_t{value} + 1;
    int length = 0;
    while ((coded >> length) > 1) {
        ++length;
    }
    bits(0, length);
    for (int index = length; index >= 0; --index) {
        bits(static_cast<std::uint32_t>((coded >> index) & 1u), 1);
    }
}

void BitWriter::signedGolomb(std::int32_t value) {
    unsignedGolomb(value > 0 ? static_cast<std::uint32_t>(value) * 2 - 1 : static_cast<std::uint32_t>(-value) * 2);
}

std::vector<std::uint8_t> BitWriter::finishedPayload() {
    bits(1, 1);
    // Marks the byte as full, leaving its unused low bits zero as padding.
    used_ = 8;
    std::vector<std::uint8_t> escaped;
    escaped.reserve(bytes_.size() + 4);
    int zeros = 0;
    for (const auto byte : bytes_) {
        // Turns 00 00 01 into 00 00 03 01, so the payload cannot imitate a start code.
        if (zeros >= 2 && byte <= 3) {
            escaped.push_back(3);
            zeros = 0;
        }
        escaped.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return escaped;
}

std::vector<std::uint8_t> unescapedPayload(std::span<const std::uint8_t> unit) {
    std::vector<std::uint8_t> out;
    out.reserve(unit.size());
    int zeros = 0;
    for (const auto byte : unit) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

} // namespace ov::video

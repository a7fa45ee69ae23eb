#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov::video {

/// Reads the bits of a NAL unit's payload (emulation-prevention bytes already removed), most
/// significant bit first, with the Exp-Golomb codes of H.264 and HEVC. Reading past the end sets a
/// flag and yields zeros, so a parser checks `overran()` once at the end.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::uint32_t bits(int count) noexcept;
    bool flag() noexcept { return bits(1) != 0; }
    void skip(int count) noexcept;
    /// ue(v); values beyond 32 bits mark the reader overrun.
    std::uint32_t unsignedGolomb() noexcept;
    std::int32_t signedGolomb() noexcept;
    bool overran() const noexcept { return overran_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool overran_ = false;
};

/// Writes bits most significant first, for parameter sets this display makes itself.
class BitWriter {
public:
    void bits(std::uint32_t value, int count);
    void flag(bool value) { bits(value ? 1 : 0, 1); }
    void unsignedGolomb(std::uint32_t value);
    void signedGolomb(std::int32_t value);
    /// Adds the stop bit and pads to a byte; inserts emulation-prevention bytes.
    std::vector<std::uint8_t> finishedPayload();

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 8;
};

/// The payload of a NAL unit without its emulation-prevention bytes (00 00 03 → 00 00).
std::vector<std::uint8_t> unescapedPayload(std::span<const std::uint8_t> unit);

} // namespace ov::video

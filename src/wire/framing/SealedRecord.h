#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ov::wire {

/// The layout of one sealed record: a 4-byte little-endian plaintext length (also the
/// AES-GCM additional data), the ciphertext and a 16-byte tag. The nonce is never sent:
/// four zero bytes and the record counter, little-endian.
struct SealedRecord {
    static constexpr std::size_t headerLength = 4;
    static constexpr std::size_t tagLength = 16;
    static constexpr std::size_t overhead = 20;
    static constexpr std::int64_t maximumPlaintextLength = 1'048'576;
    static constexpr std::size_t nonceLength = 12;

    /// Throws `recordTooLarge` above 1 MiB (a negative length is reported as 0).
    static std::array<std::uint8_t, headerLength> header(std::int64_t plaintextLength);
    /// The length check first, then the buffer; returns 4.
    static std::size_t writeHeader(std::int64_t plaintextLength, std::span<std::uint8_t> out);
    /// The plaintext length the header states; throws `truncated` or `recordTooLarge`.
    static std::int64_t readHeader(std::span<const std::uint8_t> bytes);
    static constexpr std::int64_t recordLength(std::int64_t plaintextLength) noexcept {
        return plaintextLength + static_cast<std::int64_t>(overhead);
    }
    static std::array<std::uint8_t, nonceLength> nonce(std::uint64_t counter) noexcept;
};

/// What one traffic key has sealed, and when it must be replaced.
struct SealingKeyUsage {
    static constexpr std::uint64_t bytesPerKey = std::uint64_t{1} << 34;
    static constexpr std::uint64_t recordsPerKey = std::uint64_t{1} << 32;

    std::uint64_t bytes = 0;
    std::uint64_t records = 0;

    /// Counts one record; true (and both counts reset) when the key must be replaced
    /// before the next record.
    bool count(std::int64_t plaintextLength) noexcept;

    friend constexpr bool operator==(const SealingKeyUsage&, const SealingKeyUsage&) = default;
};

}  // namespace ov::wire

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::wire {

/// A read position over a read-only byte view for the little-endian formats of the remote-device
/// link. Every read advances past what it read and throws `WireError::truncated` (needed = offset
/// plus the bytes wanted, available = the view's length) when fewer bytes remain, reading nothing.
class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::uint8_t byte();
    std::uint16_t uint16();
    std::uint32_t uint32();
    std::uint64_t uint64();
    std::vector<std::uint8_t> bytes(std::size_t count);
    /// Every remaining byte, possibly none.
    std::vector<std::uint8_t> rest();
    /// Skips `count` bytes without looking at them.
    void skip(std::size_t count);
    /// A version byte followed by `count` bytes that must each be zero.
    std::uint8_t versionAndReserved(std::size_t count);
    /// Throws `invalidRemoteLink(plaintextLength)` with the view's whole length when bytes remain.
    void requireEnd() const;

    std::size_t offset() const noexcept { return offset_; }
    std::size_t remaining() const noexcept { return bytes_.size() - offset_; }

private:
    void require(std::size_t count) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace ov::wire

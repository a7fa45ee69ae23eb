#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wire/control/ProtocolVersions.h"
#include "wire/framing/ChannelKind.h"
#include "wire/framing/PreambleSecurity.h"
#include "wire/framing/SessionToken.h"
#include "wire/framing/WireRole.h"

namespace ov::wire {

struct DecodedPreamble;

/// The first bytes of every connection: magic "OVWC", total length, versions, channel,
/// stream index and session token (28 bytes), optionally followed by a security part.
struct ConnectionPreamble {
    static constexpr std::array<std::uint8_t, 4> magic{'O', 'V', 'W', 'C'};
    static constexpr std::size_t encodedLength = 28;
    static constexpr std::size_t maximumLength = 256;

    ProtocolVersions versions;
    SessionToken sessionToken;
    ChannelKind channel;
    std::optional<PreambleSecurity> security;

    /// 28 without a security part, else the part's total preamble length.
    std::size_t length() const noexcept;

    /// Exactly `length()` bytes. The writer writes what the value holds.
    std::vector<std::uint8_t> encoded() const;
    /// Writes `length()` bytes at the start of `out` and returns the count; throws
    /// `bufferTooSmall` and writes nothing when `out` is shorter.
    std::size_t write(std::span<std::uint8_t> out) const;

    /// Reads and checks the fixed part only (never past byte 27); returns the preamble
    /// without a security part and the total length stated at offset 4.
    static DecodedPreamble decode(std::span<const std::uint8_t> bytes);
    /// Reads the whole preamble and its security part, checked against the sender's role
    /// and the channel.
    static ConnectionPreamble decode(std::span<const std::uint8_t> bytes, WireRole sentBy);

    friend bool operator==(const ConnectionPreamble&, const ConnectionPreamble&) = default;
};

struct DecodedPreamble {
    ConnectionPreamble preamble;
    std::size_t length = 0;
    friend bool operator==(const DecodedPreamble&, const DecodedPreamble&) = default;
};

}  // namespace ov::wire

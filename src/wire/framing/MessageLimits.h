#pragma once

#include <cstdint>
#include <optional>

#include "wire/framing/MessageKind.h"
#include "wire/media/WireTileGrid.h"

namespace ov::wire {

/// The limits of one reader that the kind table does not fix.
struct MessageLimits {
    static constexpr std::uint32_t absoluteMaximumFrameLength = 1u << 30;
    static constexpr std::uint32_t standardMaximumUnknownLength = 64 * 1024;

    /// The largest video frame body before the fixed 1 GiB cap applies.
    std::uint32_t maximumFrameLength = absoluteMaximumFrameLength;
    /// The largest body of an unrecognised kind that is skipped; a longer one fails the reader.
    std::uint32_t maximumUnknownLength = standardMaximumUnknownLength;
    /// The largest tile picture admitted; none admits no tile update.
    std::optional<WireTileLimits> tiles;

    static constexpr MessageLimits standard() noexcept { return {}; }

    /// The largest body of that kind this reader accepts.
    std::uint32_t maximumBodyLength(MessageKind kind) const noexcept;

    friend bool operator==(const MessageLimits&, const MessageLimits&) = default;
};

}  // namespace ov::wire

#pragma once

#include "core/time/ByteCount.h"
#include "wire/media/FrameHeader.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ov {

/// The length of a frame message's body as the byte counts keep it: a length past what they hold
/// (only a hostile header declares one) counts as the largest.
inline ByteCount cappedBodyLength(const wire::FrameHeader& header) noexcept {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return ByteCount(static_cast<std::int64_t>(std::min<std::uint64_t>(header.messageBodyLength(), largest)));
}

} // namespace ov

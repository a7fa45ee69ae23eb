#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "wire/media/WireCodec.h"
#include "wire/media/WirePixelLayout.h"

namespace ov::wire {

struct WireFormatOffer;
struct WireBC7Offer;

/// The largest video frame body a reader ever takes, whatever was offered or announced.
inline constexpr std::uint32_t absoluteFrameLengthCap = 1u << 30;

/// The largest frame body a picture of that encoding and size gives rise to, with room for
/// the header, capped at 1 GiB. Overflowing products count as over the cap.
std::uint32_t estimatedFrameLength(WireCodec codec, WirePixelLayout layout, std::uint64_t width,
                                   std::uint64_t height) noexcept;

/// The largest tile-update body of a tile picture of that size, capped at 1 GiB.
std::uint32_t estimatedTileUpdateLength(std::uint32_t width, std::uint32_t height) noexcept;

/// The frame-length limit a display sets on its video readers from what it offered: the
/// largest estimate over its format offers (an absent maximum size counts as 16,384) and
/// its BC7 offer; 1 GiB when it offered nothing.
std::uint32_t maximumFrameLength(std::span<const WireFormatOffer> offering, const std::optional<WireBC7Offer>& bc7) noexcept;

}  // namespace ov::wire

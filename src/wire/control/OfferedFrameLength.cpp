#include "wire/control/OfferedFrameLength.h"

#include <algorithm>

#include "wire/control/WireDescriptions.h"
#include "wire/media/WireTileGrid.h"

namespace ov::wire {

namespace {

constexpr std::uint64_t cap = absoluteFrameLengthCap;
constexpr std::uint64_t compressedAllowance = 1u << 20;
constexpr std::uint64_t rowAllowance = 4096;
constexpr std::uint64_t headerAllowance = 1024;
constexpr std::uint32_t unstatedSide = 16384;

/// a × b, or none when the product does not fit in 64 bits.
std::optional<std::uint64_t> product(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

std::uint32_t capped(std::optional<std::uint64_t> length) noexcept {
    if (!length || *length > cap - headerAllowance) {
        return static_cast<std::uint32_t>(cap);
    }
    return static_cast<std::uint32_t>(*length + headerAllowance);
}

}  // namespace

std::uint32_t estimatedFrameLength(WireCodec codec, WirePixelLayout layout, std::uint64_t width,
                                   std::uint64_t height) noexcept {
    std::optional<std::uint64_t> base;
    if (isCompressed(codec)) {
        // Widths and heights are at most 32 bits wide, so w × h never overflows; × 3 may.
        if (const auto pixels = product(width, height); pixels) {
            if (const auto triple = product(*pixels, 3); triple) {
                base = *triple / 2 + compressedAllowance;
            }
        }
    } else if (layout == WirePixelLayout::bgra) {
        if (const auto row = product(width, 4); row) {
            base = product(*row + rowAllowance, height);
        }
    } else {
        base = product(width + rowAllowance, height + height / 2);
    }
    return capped(base);
}

std::uint32_t estimatedTileUpdateLength(std::uint32_t width, std::uint32_t height) noexcept {
    const WireTileGrid grid(width, height);
    // Sixteen bytes a block: past 2^26 blocks the body is over 1 GiB, and the product in
    // the tile limits would no longer be safe from overflow.
    if (grid.blockCount() >= (cap >> 4)) {
        return static_cast<std::uint32_t>(cap);
    }
    const std::uint64_t length = WireTileLimits{width, height}.maximumMessageBodyLength();
    return static_cast<std::uint32_t>(std::min(length, cap));
}

std::uint32_t maximumFrameLength(std::span<const WireFormatOffer> offering, const std::optional<WireBC7Offer>& bc7) noexcept {
    if (offering.empty() && !bc7) {
        return static_cast<std::uint32_t>(cap);
    }
    std::uint32_t largest = 0;
    for (const auto& offer : offering) {
        largest = std::max(largest, estimatedFrameLength(offer.codec, offer.layout,
                                                         offer.maximumWidth.value_or(unstatedSide),
                                                         offer.maximumHeight.value_or(unstatedSide)));
    }
    if (bc7) {
        largest = std::max(largest, estimatedTileUpdateLength(bc7->maximumWidth, bc7->maximumHeight));
    }
    return largest;
}

}  // namespace ov::wire

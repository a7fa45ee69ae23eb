/*
 * Checks a frame's header against the prepared stream, names assembly failures, and turns sizes
 * and layer profiles into the wire's unsigned 32-bit fields.
 */
#include "ports/tiles/TileRecords.h"

#include "wire/media/FrameHeader.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ov {

namespace {

// A negative side becomes 0 and one too large becomes 4,294,967,295; a bare cast would wrap,
// turning -1 into that maximum.
std::uint32_t clampedSide(std::int64_t side) noexcept {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(side, 0, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

std::optional<TileRefusal> TileOverlayStream::refusal(const wire::FrameHeader& header) const noexcept {
    // The generation is judged before the content, so an old frame counts as stale whatever it
    // carries. Prepared for generation 5, a 4 is stale, a 6 does not match, and a 5 goes on to the
    // tile check.
    const std::uint64_t frameGeneration = header.captureGeneration;
    if (frameGeneration < generation.value()) {
        return TileRefusal::staleGeneration;
    }
    if (frameGeneration > generation.value()) {
        return TileRefusal::doesNotMatchAnnouncement;
    }
    const auto* update = std::get_if<wire::WireTileUpdate>(&header.content.value);
    // `get_if` gives null when the header holds another kind of content, so that test must come
    // before the dereference.
    if (update == nullptr || !tiles.admits(*update)) {
        return TileRefusal::doesNotMatchAnnouncement;
    }
    return std::nullopt;
}

const char* TileAssemblyFailure::what() const noexcept {
    switch (which_) {
    case Case::unsupportedStream: return "unsupportedStream";
    case Case::incompleteBody: return "incompleteBody";
    case Case::malformedBody: return "malformedBody";
    case Case::decompressionFailed: return "decompressionFailed";
    case Case::gpuFailed: return "gpuFailed";
    case Case::deviceChanged: return "deviceChanged";
    }
    // Reached only by a value that no case names.
    return "unknown";
}

wire::WireTileBlock wireTileBlock(const TileLayerProfile& profile) noexcept {
    const PixelSize raster = profile.grid().raster();
    wire::WireTileBlock block;
    block.width = clampedSide(raster.width);
    block.height = clampedSide(raster.height);
    block.skip = profile.mode() == TileLayerMode::full;
    block.overlay = profile.presentation() == TilePresentation::overlay;
    return block;
}

wire::WireTileLimits wireTileLimits(PixelSize size) noexcept {
    return {clampedSide(size.width), clampedSide(size.height)};
}

} // namespace ov

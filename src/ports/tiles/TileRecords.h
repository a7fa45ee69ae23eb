#pragma once

#include "core/common/EnumTokens.h"
#include "core/display/PixelSize.h"
#include "core/format/ColourTags.h"
#include "core/format/TileLayerProfile.h"
#include "ports/frame/DisplaySample.h"
#include "wire/control/StreamAnnouncement.h"
#include "wire/media/WireTileGrid.h"

#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <variant>

namespace ov::wire {
struct FrameHeader;
}

namespace ov {

class FrameBodySink;

/// Why a tile assembler does not take a tile-update frame.
enum class TileRefusal {
    notPrepared,              // no tile stream has been prepared
    staleGeneration,          // the frame's capture generation is older than the prepared one
    doesNotMatchAnnouncement, // newer generation, no tile content, or another tile grid
    noBufferAvailable,        // no buffer is free for another tile body
};

template <>
struct EnumTokens<TileRefusal> {
    static constexpr std::array<std::string_view, 4> tokens{"notPrepared", "staleGeneration",
                                                            "doesNotMatchAnnouncement", "noBufferAvailable"};
};

/// What a tile assembler is prepared for.
struct TileOverlayStream {
    wire::WireTileBlock tiles;
    ColourTags colourTags;
    CaptureGeneration generation;
    /// The size one tile has on the stage.
    PixelSize stageTile;

    /// Why a frame with this header is not for this stream, by its header alone; none when it is.
    /// Every assembler refuses on these grounds before it looks for a buffer.
    std::optional<TileRefusal> refusal(const wire::FrameHeader& header) const noexcept;

    friend bool operator==(const TileOverlayStream&, const TileOverlayStream&) = default;
};

/// Accepted with the sink that takes the body (owned by the assembler), or refused.
using TileAssemblyStart = std::variant<FrameBodySink*, TileRefusal>;

/// Why a tile assembler cannot prepare or compose.
class TileAssemblyFailure : public std::exception {
public:
    enum class Case { unsupportedStream, incompleteBody, malformedBody, decompressionFailed, gpuFailed, deviceChanged };

    explicit TileAssemblyFailure(Case which) noexcept : which_(which) {}
    Case which() const noexcept { return which_; }
    const char* what() const noexcept override;

    friend bool operator==(const TileAssemblyFailure& a, const TileAssemblyFailure& b) noexcept {
        return a.which_ == b.which_;
    }

private:
    Case which_;
};

/// The tile block a stream with this tile layer announces: the grid's raster (each side clamped
/// to the unsigned 32-bit range), skipping video in full mode, over the picture when presented
/// as an overlay.
wire::WireTileBlock wireTileBlock(const TileLayerProfile& profile) noexcept;

/// Tile limits of this size, each side clamped to the unsigned 32-bit range.
wire::WireTileLimits wireTileLimits(PixelSize size) noexcept;

} // namespace ov

template <>
struct std::hash<ov::TileRefusal> : ov::TokenHash<ov::TileRefusal> {};
template <>
struct std::hash<ov::TileOverlayStream> {
    std::size_t operator()(const ov::TileOverlayStream& stream) const noexcept {
        return ov::hashValues(stream.tiles, stream.colourTags, stream.generation, stream.stageTile);
    }
};

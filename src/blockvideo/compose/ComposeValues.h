#pragma once

// The values that travel between a tile composer and its compose thread: the finished tile update,
// the prepared stream, what the core knows of every tile, the commands and the reports.

#include "core/blockvideo/TileBitmap.h"
#include "core/format/ColourTags.h"
#include "core/format/TileGrid.h"
#include "core/format/TileVocabulary.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/time/TimeSpan.h"
#include "pipeline/tiles/OverlayDrawable.h"
#include "ports/frame/DisplaySample.h"
#include "ports/frame/FrameRecords.h"
#include "ports/tiles/BlockTileSurface.h"
#include "ports/tiles/TileRecords.h"
#include "wire/media/FrameHeader.h"
#include "wire/media/WireTileDescriptor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace ov::blockvideo {

/// The tints with which tiles and tile outlines are drawn: red, green, blue and, in the fourth lane,
/// the fraction of the tint mixed over the tile's colour. The default paint tints nothing and
/// outlines nothing.
struct TilePaint {
    std::array<float, 4> fast{};
    std::array<float, 4> better{};
    std::optional<std::array<float, 4>> outline;

    friend bool operator==(const TilePaint&, const TilePaint&) = default;
};

/// A tile update whose body arrived whole: its header, its decoded descriptor and its band bytes.
struct TileBody {
    wire::FrameHeader header;
    wire::WireTileDescriptor descriptor;
    std::vector<std::uint8_t> bands;
};

/// What the compose thread composes for: one prepared tile stream.
struct ComposeStream {
    std::uint64_t epoch = 0;
    TileGrid grid;
    OverlayDrawable drawable;
    TilePresentation presentation = TilePresentation::overlay;
    /// Bound on spare plus rendering surfaces.
    std::int64_t spareLimit = 0;
    ColourTags colourTags;
    CaptureGeneration generation;
    std::function<TilePaint()> paint;
    /// Threads that may decode blocks at once, the compose thread included.
    int decodeThreads = 1;
    /// Set: the stream's blocks go to this surface's texture and each region is handed on as its
    /// drawing list, never decoded here.
    std::shared_ptr<BlockTileSurface> blockSurface;
};

/// What the composing core knows about every tile of its block store.
struct TileValidity {
    explicit TileValidity(const TileGrid& grid)
        : grid(grid), valid(grid.emptyBitmap()), pending(grid.emptyBitmap()),
          invalidatedAt(static_cast<std::size_t>(grid.tileCount())),
          tiers(static_cast<std::size_t>(grid.tileCount()), TileTier::fast) {}

    TileGrid grid;
    /// Tiles whose latest blocks are in the store and may be drawn.
    TileBitmap valid;
    /// Valid tiles whose blocks have not yet reached the block texture.
    TileBitmap pending;
    FrameSequenceNumber newest;
    /// The newest video frame that painted over each tile.
    std::vector<std::optional<FrameSequenceNumber>> invalidatedAt;
    std::vector<TileTier> tiers;

    void take(const TileBitmap& tiles, FrameSequenceNumber sequence, TileTier tier);
    void invalidate(const TileBitmap& tiles, FrameSequenceNumber video);
};

enum class GpuWorkStatus { completed, failed, deviceRemoved };

struct TileComposeCommand {
    struct Prepare { ComposeStream stream; };
    struct Compose { TileBody body; };
    struct Invalidate { TileBitmap tiles; FrameSequenceNumber video; };
    struct Resize { OverlayDrawable drawable; };
    struct Fail { TileAssemblyFailure failure; };
    struct Reset { std::uint64_t epoch = 0; };
    struct Close { std::uint64_t epoch = 0; };
    struct Rendered { std::uint64_t serial = 0; GpuWorkStatus status = GpuWorkStatus::completed; TimeSpan gpuTime; };
    struct Retry {};
    struct Sweep {};
    struct Stop {};

    std::variant<Prepare, Compose, Invalidate, Resize, Fail, Reset, Close, Rendered, Retry, Sweep, Stop> value;
};

struct TileComposeReport {
    struct Composed { OverlayPicture picture; std::uint64_t epoch = 0; };
    struct Prepared { OverlayPicture picture; FrameSequenceNumber video; std::uint64_t epoch = 0; };
    struct Failed { TileAssemblyFailure failure; std::uint64_t epoch = 0; };
    /// The band buffer of a consumed body, handed back for reuse.
    struct Recycled { std::vector<std::uint8_t> bytes; std::uint64_t epoch = 0; };

    std::variant<Composed, Prepared, Failed, Recycled> value;
};

} // namespace ov::blockvideo

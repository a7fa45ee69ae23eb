#pragma once

#include "core/blockvideo/BC7ProbeAnswer.h"
#include "core/blockvideo/TileBitmap.h"
#include "core/concurrency/AsyncQueue.h"
#include "ports/frame/FramePath.h"
#include "ports/frame/FrameRecords.h"
#include "ports/tiles/TileRecords.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <variant>

namespace ov {

class BlockTileSurface;

class TileAssembler;

/// Called on the queue given to `prepare`.
class TileAssemblerOutput {
public:
    virtual ~TileAssemblerOutput() = default;
    /// A composed overlay ready to show on its own.
    virtual void tileAssemblerDidCompose(TileAssembler& assembler, const OverlayPicture& overlay) = 0;
    /// An overlay that belongs to this video frame; the two are shown together.
    virtual void tileAssemblerDidPrepare(TileAssembler& assembler, const OverlayPicture& overlay,
                                         FrameSequenceNumber forVideo) = 0;
    virtual void tileAssemblerDidFail(TileAssembler& assembler, const TileAssemblyFailure& failure) = 0;
};

/// Turns tile-update frames into composed overlay pictures. `beginTiles`, the body sink and
/// `endTiles` run on the pipeline's queue; composing runs on the
/// assembler's own thread ("Tile compose"). The output given to `prepare` is held weakly and locked
/// once per answer; an answer for an output gone is dropped.
class TileAssembler {
public:
    virtual ~TileAssembler() = default;
    /// Throws `TileAssemblyFailure`: `unsupportedStream` when the block has neither the skip nor the
    /// overlay flag or no grid fits its raster and stage tile; `gpuFailed` without a usable GPU.
    virtual void prepare(const TileOverlayStream& stream, asio::any_io_executor deliveringOn,
                         std::weak_ptr<TileAssemblerOutput> output) = 0;
    /// Drops a body still open from an earlier frame first.
    virtual TileAssemblyStart beginTiles(const wire::FrameHeader& header) = 0;
    /// Ends the accepted body: a complete one goes to the composing thread and its result comes
    /// through the output; an abandoned one is dropped. Without a body open it does nothing.
    virtual void endTiles(FrameEnd end) = 0;
    /// These tiles are invalid as of that video frame; a bitmap of another capacity than the
    /// prepared grid's tile count invalidates every tile. Before `prepare` it does nothing.
    virtual void invalidate(const TileBitmap& tiles, FrameSequenceNumber video) = 0;
    virtual void resize(PixelSize toStageTile) = 0;
    /// A new epoch for the same stream: the body in progress and the count of waiting bodies go.
    virtual void reset() = 0;
    /// A new epoch without a stream: until the next `prepare`, `beginTiles` refuses `notPrepared`.
    virtual void close() = 0;
    /// The surface that shows this assembler's pictures, when it draws BC7 tiles itself: streams
    /// prepared afterwards hand it their blocks instead of drawn pixels while it takes them. Before
    /// the first `prepare`.
    virtual void drawOn(std::shared_ptr<BlockTileSurface> surface) { (void)surface; }
};

/// Decides whether this machine can decode block video at all.
class BlockDecodeProbe {
public:
    virtual ~BlockDecodeProbe() = default;
    virtual asio::awaitable<BC7ProbeAnswer> run() = 0;
    /// One element each time the set of GPUs changes; the caller probes again.
    virtual AsyncQueue<std::monostate> deviceChanges() = 0;
};

} // namespace ov

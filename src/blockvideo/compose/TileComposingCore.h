#pragma once

#include "blockvideo/bands/LZ4Band.h"
#include "blockvideo/compose/ComposeSurface.h"
#include "blockvideo/compose/ComposeValues.h"
#include "blockvideo/compose/TileRenderEncoder.h"
#include "core/time/ByteCount.h"
#include "core/time/MonotonicInstant.h"
#include "wire/media/WireTileDescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ov::blockvideo {

/// The state of one tile stream on its compose thread and the handler of every command of that
/// thread: it decodes the LZ4 bands of each body into a block store of one 4,096-byte slot per tile
/// (dropping tiles a newer video frame already painted over; large bands side by side on the
/// stream's threads, every band checked before any is read), marks the overlay regions that must be
/// drawn again, keeps at most one render in flight, installs drawn surfaces when it finishes and
/// answers strictly in the order the answers were owed. On a stream whose surface draws blocks
/// itself, a render decodes nothing: it hands the surface the store's new blocks and each region's
/// drawing list, and the surface's report of the upload ends the render.
///
/// Promises: confined to one thread (the helpers a command starts end before it does), it takes no lock; every compose ends with exactly one
/// `recycled` report; answers of an earlier epoch are never made; memory is bounded by the prepared
/// grid (store, texture) and by the pool's limit (surfaces), except for the one render after a resize.
class TileComposingCore {
public:
    using Report = std::function<void(TileComposeReport)>;
    using Post = std::function<void(TileComposeCommand, TimeSpan)>;
    using Clock = std::function<MonotonicInstant()>;

    static constexpr TimeSpan retryDelay = TimeSpan::milliseconds(8);
    static constexpr TimeSpan sweepDelay = TimeSpan::seconds(1);

    TileComposingCore(Report report, Post post, Clock clock = uptime);
    ~TileComposingCore();

    /// Performs one command; false only for `stop`.
    bool handle(TileComposeCommand& command);
    ByteCount footprintBytes() const noexcept;

    static MonotonicInstant uptime() noexcept;

private:
    struct Owed {
        enum class Kind { prepared, failed, composed };
        Kind kind = Kind::composed;
        FrameSequenceNumber video;
        std::vector<std::int64_t> regions;
        std::optional<TileAssemblyFailure> failure;
        /// None: ready; 0: waits for the next render to start; else the serial it waits for.
        std::optional<std::uint64_t> render;
        std::optional<OverlayPicture> picture;
        TimeSpan composeTime;
    };
    struct Flight {
        std::uint64_t serial = 0;
        std::uint64_t epoch = 0;
        std::vector<RenderTarget> targets;
        FrameSequenceNumber sequence;
        TimeSpan cpuWork;
        /// The store whose blocks a surface that draws blocks is uploading.
        std::shared_ptr<std::uint8_t[]> store;
    };
    /// One band of a body: its bytes, what it decodes to and the changed tiles [first, end) it holds.
    struct BandRead {
        std::span<const std::uint8_t> band;
        std::size_t expected = 0;
        std::int64_t first = 0;
        std::int64_t end = 0;
    };
    /// Whether a changed tile was invalidated after the update was captured: its bytes are dropped.
    struct StaleTiles {
        const std::vector<std::optional<FrameSequenceNumber>>* invalidatedAt;
        FrameSequenceNumber sequence;
        bool operator()(std::int64_t tile) const noexcept;
    };
    struct Store {
        explicit Store(const TileGrid& grid) : grid(grid) {}
        TileGrid grid;
        std::shared_ptr<std::uint8_t[]> memory;
        /// Where blocks go while `memory` is out with a surface that draws blocks: the two take
        /// turns, one render at a time, so the surface reads a store nothing writes.
        std::shared_ptr<std::uint8_t[]> spare;
        /// One reader for each thread that reads bands at once.
        std::vector<std::unique_ptr<LZ4BandReader>> readers;
        std::vector<BandRead> reads;
    };

    void prepare(ComposeStream stream);
    void compose(TileBody& body);
    void invalidate(const TileBitmap& tiles, FrameSequenceNumber video);
    void resize(const OverlayDrawable& drawable);
    void fail(const TileAssemblyFailure& failure);
    bool decodeBands(const TileBody& body, TileBitmap& accepted);
    /// Checks every band against the changed tiles and lists the store's reads; false when one does
    /// not fit. On success `covered` is how many changed tiles the bands hold, `totalBytes` what they
    /// decode to.
    bool planBandReads(const TileBody& body, std::span<const std::uint32_t> changed,
                       std::span<const wire::WireTileBand> bands, std::int64_t& covered, std::size_t& totalBytes);
    /// Reads the listed bands into the store, the large ones side by side; false when one is corrupt.
    bool readBands(std::span<const std::uint32_t> changed, const StaleTiles& isStale, std::size_t totalBytes);
    /// Reads one band: its tiles that are not stale into their slots, the stale ones skipped.
    static bool readBand(LZ4BandReader& reader, const BandRead& read, std::span<const std::uint32_t> changed,
                         const TileGrid& grid, const StaleTiles& isStale, std::uint8_t* memory);

    void forgetKeepingStream();
    void forget();
    void markChanged(const TileBitmap& tiles);
    void releaseIfEmpty();

    void startRender();
    /// The regions the next render draws (the picture: region 0), in the scratch list kept for them.
    const std::vector<std::int64_t>& chooseRegions();
    /// A target for each chosen region that still shows a valid tile (or the picture's one).
    void gatherTargets(const std::vector<std::int64_t>& chosen, std::vector<RenderTarget>& targets);
    /// No target could be had: while something is still to draw, a retry is scheduled.
    void retryWhileDirty();
    /// Encodes the render of the targets with the pending tiles: into the texture, or as drawing lists
    /// for a surface that draws blocks, whose store goes out in `uploading`.
    bool encodeRender(std::vector<RenderTarget>& targets, std::uint64_t serial,
                      std::shared_ptr<std::uint8_t[]>& uploading);
    /// A render that could not be started: its targets go back, the failure is owed.
    void failRender(std::vector<RenderTarget>& targets);
    /// Clears the drawn regions' flags (their list in the scratch kept for it); true when they were
    /// drawn only because they went stale.
    bool clearDrawnRegions(const std::vector<RenderTarget>& targets);
    /// The answers waiting for a render wait for this one, and it owes one of its own unless it only
    /// redraws stale regions another answer already carries.
    void oweRender(std::uint64_t serial, bool staleOnly);
    bool encodeOnSurface(std::vector<RenderTarget>& targets, std::uint64_t serial);
    void dropTexture();
    bool drawsOnSurface() const noexcept { return stream_ && stream_->blockSurface != nullptr; }
    void finishRender(std::uint64_t serial, GpuWorkStatus status, TimeSpan gpuTime);
    /// The render of `serial` failed on the GPU: what waited for it is owed a failure instead.
    void renderFailed(std::uint64_t serial, GpuWorkStatus status);
    /// Installs the drawn surfaces of a finished render; the regions drawn go to the scratch list.
    void installDrawn(Flight& flight, MonotonicInstant now);
    /// Gives the answers that waited for the render of `serial` its time and its picture.
    void answerRendered(const Flight& flight, std::uint64_t serial, TimeSpan composeTime);
    void flush();
    void answerWaitingWithoutRender();
    void scheduleSweep();
    void owe(Owed answer);
    std::vector<std::int64_t> regionsCarried(std::uint64_t serial) const;
    OverlayContent shownRegions(const std::vector<std::int64_t>& regions, const ComposeStream& stream);
    std::optional<RenderTarget> target(std::int64_t region);
    OverlayPicture picture(FrameSequenceNumber sequence, OverlayContent content, TimeSpan composeTime) const;
    std::shared_ptr<ComposeSurface> makeSurface(PixelSize size) const;
    /// A drawing list for the region on a surface that draws blocks: one of the region's own that
    /// nobody holds any more, its memory kept, or a new one.
    std::shared_ptr<ComposeSurface> drawingFor(std::int64_t region, PixelSize size);
    /// A list of tiles for an upload: one that no surface holds any more, or a new one.
    std::shared_ptr<std::vector<std::int64_t>> uploadList();
    void releaseRegion(std::int64_t region);
    bool isOverlay() const noexcept { return stream_ && stream_->presentation == TilePresentation::overlay; }
    bool has(const std::vector<std::uint8_t>& set, std::int64_t region) const noexcept {
        return region >= 0 && static_cast<std::size_t>(region) < set.size() && set[static_cast<std::size_t>(region)] != 0;
    }

    Report report_;
    Post post_;
    Clock clock_;
    std::uint64_t epoch_ = 0;
    std::optional<ComposeStream> stream_;
    wire::WireColourTags colour_{};
    std::optional<TileValidity> validity_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<BlockTexture> blocks_;
    std::vector<std::shared_ptr<ComposeSurface>> regions_;
    std::shared_ptr<ComposeSurface> picture_;
    SurfacePool pool_;
    TileBitmap onShow_;
    /// One flag per region (one for the picture).
    std::vector<std::uint8_t> contentDirty_;
    std::vector<std::uint8_t> staleDirty_;
    TimeSpan pendingWork_;
    bool ignoresSpareLimit_ = false;
    std::vector<Owed> owed_;
    std::optional<Flight> flight_;
    std::uint64_t nextSerial_ = 0;
    bool isRetryScheduled_ = false;
    bool isSweepScheduled_ = false;
    TileRenderEncoder renderer_;
    std::vector<std::int64_t> scratchTiles_;
    /// On a surface that draws blocks, per region: the drawing lists made for it, reused once they
    /// are neither shown, nor rendering, nor held by a presenter (a few each: the one shown, the
    /// one being drawn, one a presenter still holds).
    std::vector<std::vector<std::shared_ptr<ComposeSurface>>> drawings_;
    /// The tile lists handed to uploads, reused once the surface let go of them.
    std::vector<std::shared_ptr<std::vector<std::int64_t>>> uploadLists_;
    /// What the answer of the upload out needs: its render and when it started. Shared with the
    /// upload's completion, which the surface calls when the upload ends.
    struct UploadAnswer {
        Post post;
        Clock clock;
        std::uint64_t serial = 0;
        MonotonicInstant started;
    };
    std::shared_ptr<UploadAnswer> uploadAnswer_;
    /// Kept for their memory: the targets of the last render, and the scratch region lists.
    std::vector<RenderTarget> spareTargets_;
    std::vector<std::int64_t> chosenScratch_;
    std::vector<std::int64_t> drawnScratch_;
};

} // namespace ov::blockvideo

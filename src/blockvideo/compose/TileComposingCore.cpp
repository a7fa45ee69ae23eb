// The tile composer's intake of one stream: its commands, the decoding of each update's LZ4 bands
// into the block store (side by side on the stream's threads), and which tiles and regions go
// stale or must be drawn again. Drawing them and answering lives in TileComposingRender.cpp.

#include "blockvideo/compose/TileComposingCore.h"

#include "core/concurrency/WorkSharing.h"
#include "pipeline/tiles/TileRegions.h"

#include <algorithm>
#include <ctime>
#include <new>

namespace ov::blockvideo {
namespace {

// Slots are equally large whatever their tile holds, so the tile number alone gives the address:
// tile 7 starts at byte 7 * 4,096 = 28,672.
constexpr std::size_t slotBytes = static_cast<std::size_t>(TileGrid::bytesPerFullTile);

// The bytes a tile really decodes to, which can be less than its slot; the rest of such a slot
// stays unused.
std::size_t tileBytes(const TileGrid& grid, std::int64_t tile) noexcept {
    return static_cast<std::size_t>(grid.blockCount(tile) * TileGrid::bytesPerBlock);
}

} // namespace

TileComposingCore::TileComposingCore(Report report, Post post, Clock clock)
    : report_(std::move(report)), post_(std::move(post)), clock_(std::move(clock)) {}

TileComposingCore::~TileComposingCore() = default;

// Joins seconds and nanoseconds into one count: 2 s and 5 ns become 2,000,000,005. The monotonic
// clock does not jump when the wall clock is set, so two readings can be subtracted.
MonotonicInstant TileComposingCore::uptime() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonotonicInstant(static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
                            static_cast<std::uint64_t>(now.tv_nsec));
}

bool TileComposingCore::handle(TileComposeCommand& command) {
    using C = TileComposeCommand;
    return std::visit(
        [&](auto& c) -> bool {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::Prepare>) {
                prepare(std::move(c.stream));
            } else if constexpr (std::is_same_v<T, C::Compose>) {
                compose(c.body);
            } else if constexpr (std::is_same_v<T, C::Invalidate>) {
                invalidate(c.tiles, c.video);
            } else if constexpr (std::is_same_v<T, C::Resize>) {
                resize(c.drawable);
            } else if constexpr (std::is_same_v<T, C::Fail>) {
                fail(c.failure);
            } else if constexpr (std::is_same_v<T, C::Reset>) {
                // The owed answers are dropped before epoch_ changes. flush stamps a report with
                // the epoch_ of that moment, so an old answer left in the queue would go out under
                // the new one.
                forgetKeepingStream();
                epoch_ = c.epoch;
            } else if constexpr (std::is_same_v<T, C::Close>) {
                forget();
                epoch_ = c.epoch;
            } else if constexpr (std::is_same_v<T, C::Rendered>) {
                finishRender(c.serial, c.status, c.gpuTime);
            } else if constexpr (std::is_same_v<T, C::Retry>) {
                // Cleared first, so that a pass that again gets no surface can post the next
                // retry.
                isRetryScheduled_ = false;
                startRender();
            } else if constexpr (std::is_same_v<T, C::Sweep>) {
                // The posted sweep has arrived. Another is posted while the pool's sweep returns
                // true; after that scheduleSweep can start the chain again.
                isSweepScheduled_ = false;
                if (pool_.sweep(clock_()) && !isSweepScheduled_) {
                    isSweepScheduled_ = true;
                    post_(C{C::Sweep{}}, sweepDelay);
                }
            } else {
                forget();
                return false;
            }
            return true;
        },
        command.value);
}

// Starts from nothing, so no vector sized for the previous grid survives, then sizes the
// per-region state for the new one.
void TileComposingCore::prepare(ComposeStream stream) {
    forget();
    epoch_ = stream.epoch;
    colour_ = wireColourTags(stream.colourTags, wire::WireChromaLocation::unspecified);
    validity_.emplace(stream.grid);
    store_ = std::make_unique<Store>(stream.grid);
    const std::int64_t regionCount = TileRegions::count(stream.grid);
    regions_.assign(static_cast<std::size_t>(regionCount), nullptr);
    // Empty on a stream whose surface does not draw blocks, which is why its users compare the
    // region with its size first.
    drawings_.assign(stream.blockSurface ? static_cast<std::size_t>(regionCount) : 0, {});
    // An overlay of 12 regions gets 12 flags; a picture gets a single one, at index 0.
    const std::size_t flags = stream.presentation == TilePresentation::overlay ? static_cast<std::size_t>(regionCount) : 1;
    contentDirty_.assign(flags, 0);
    staleDirty_.assign(flags, 0);
    pool_ = SurfacePool{stream.spareLimit, {}, 0};
    onShow_ = stream.grid.emptyBitmap();
    // Moved last, because the lines above still read the stream.
    stream_ = std::move(stream);
}

// The failure takes its place in the queue, so it is reported after the answers that still wait
// for a render, not ahead of them.
void TileComposingCore::fail(const TileAssemblyFailure& failure) {
    Owed answer;
    answer.kind = Owed::Kind::failed;
    answer.failure = failure;
    owe(std::move(answer));
    flush();
}

void TileComposingCore::compose(TileBody& body) {
    // This moves the bands out of the body, so it has to follow the decoding: the spans in the
    // store's reads point into that memory.
    const auto recycle = [&] {
        report_(TileComposeReport{TileComposeReport::Recycled{std::move(body.bands), epoch_}});
    };
    if (!stream_ || !validity_ || !store_) {
        recycle();
        return;
    }
    const MonotonicInstant start = clock_();
    TileBitmap accepted = stream_->grid.emptyBitmap();
    if (!decodeBands(body, accepted)) {
        // The accepted tiles were noted before reading began, and a corrupt band may show itself
        // after other bands were written, so their slots can hold old and new bytes mixed. They
        // lose both marks and are not drawn until new blocks arrive. When the plan was refused,
        // accepted is empty and nothing is lost.
        validity_->valid.subtract(accepted);
        validity_->pending.subtract(accepted);
        if (isOverlay()) {
            // Regions showing one of these tiles are redrawn without it.
            TileRegions::forEachRegion(stream_->grid, onShow_.intersection(accepted),
                                       [&](std::int64_t region) { staleDirty_[static_cast<std::size_t>(region)] = 1; });
        }
        Owed answer;
        answer.kind = Owed::Kind::failed;
        answer.failure = TileAssemblyFailure(TileAssemblyFailure::Case::decompressionFailed);
        owe(std::move(answer));
        flush();
        startRender();
        recycle();
        return;
    }
    // When all covered tiles are stale nothing changed, so no render is started and no answer is
    // owed.
    if (accepted.isEmpty()) {
        recycle();
        return;
    }
    const auto tier = body.descriptor.tier == wire::WireTileTier::better ? TileTier::better : TileTier::fast;
    // Has to come before startRender, which chooses regions, tiles and blocks from the validity.
    validity_->take(accepted, FrameSequenceNumber(body.header.sequence), tier);
    // Decoding time adds up until a render starts and takes it over: updates of 2 ms and 3 ms
    // decoded during one flight give the next render 5 ms.
    pendingWork_ += clock_() - start;
    markChanged(accepted);
    startRender();
    recycle();
}

bool TileComposingCore::StaleTiles::operator()(std::int64_t tile) const noexcept {
    const auto& at = (*invalidatedAt)[static_cast<std::size_t>(tile)];
    // Strictly older updates are stale: for a tile invalidated at frame 12, the update of frame 11
    // is dropped and that of frame 12 is kept.
    return at.has_value() && sequence < *at;
}

bool TileComposingCore::decodeBands(const TileBody& body, TileBitmap& accepted) {
    const auto* update = std::get_if<wire::WireTileUpdate>(&body.header.content.value);
    const std::uint32_t width = update ? update->width : 0;
    const std::uint32_t height = update ? update->height : 0;
    const auto changed = body.descriptor.changedTiles();
    const auto bands = body.descriptor.bands(width, height);
    const StaleTiles isStale{&validity_->invalidatedAt, FrameSequenceNumber(body.header.sequence)};
    // Every band is checked before any is read, so a body refused here leaves the store as it was.
    std::int64_t covered = 0;
    std::size_t totalBytes = 0;
    if (!planBandReads(body, changed, bands, covered, totalBytes)) {
        return false;
    }
    // The bands may hold just the front of the changed tiles: with 10 changed and 6 covered, the
    // last 4 are not accepted and keep their earlier state.
    for (std::int64_t p = 0; p < covered; ++p) {
        const std::int64_t tile = changed[static_cast<std::size_t>(p)];
        if (!isStale(tile)) {
            accepted.insert(tile);
        }
    }
    // The memory is absent at first, after a release, and while an upload has taken it and left no
    // spare. It is not initialised: a slot means something once its tile has been accepted. With
    // nothing accepted it may stay null, since readBand then skips all tiles and writes nowhere.
    if (!accepted.isEmpty() && !store_->memory) {
        const std::size_t slots = static_cast<std::size_t>(std::max<std::int64_t>(1, stream_->grid.tileCount()));
        store_->memory.reset(new (std::nothrow) std::uint8_t[slots * slotBytes]);
        if (!store_->memory) {
            return false;
        }
    }
    return readBands(changed, isStale, totalBytes);
}

bool TileComposingCore::planBandReads(const TileBody& body, std::span<const std::uint32_t> changed,
                                      std::span<const wire::WireTileBand> bands, std::int64_t& covered,
                                      std::size_t& totalBytes) {
    const TileGrid& grid = stream_->grid;
    // The bands follow one another over the changed tiles: each fills slots of its own.
    std::vector<BandRead>& reads = store_->reads;
    reads.clear();
    std::int64_t nextFirst = 0;
    for (const wire::WireTileBand& band : bands) {
        // firstTile counts in the list of changed tiles, not in the grid. Demanding that it equals
        // nextFirst refuses gaps and overlaps: after a band of tiles [0, 4) the next must start at
        // 4. It also rules out a negative start before the sum is cast to unsigned.
        if (band.compressedLength == 0 ||
            std::uint64_t{band.compressedOffset} + band.compressedLength > body.bands.size() ||
            band.firstTile != nextFirst || band.tileCount < 0 ||
            static_cast<std::uint64_t>(band.firstTile + band.tileCount) > changed.size()) {
            return false;
        }
        // Stale tiles count too, because the band carries their bytes all the same.
        std::size_t expected = 0;
        for (std::int64_t p = band.firstTile; p < band.firstTile + band.tileCount; ++p) {
            const std::int64_t tile = changed[static_cast<std::size_t>(p)];
            if (tile < 0 || tile >= grid.tileCount()) {
                return false;
            }
            expected += tileBytes(grid, tile);
        }
        nextFirst = band.firstTile + band.tileCount;
        reads.push_back(BandRead{{body.bands.data() + band.compressedOffset, band.compressedLength}, expected,
                                 band.firstTile, nextFirst});
        totalBytes += expected;
    }
    covered = nextFirst;
    return true;
}

bool TileComposingCore::readBand(LZ4BandReader& reader, const BandRead& read, std::span<const std::uint32_t> changed,
                                 const TileGrid& grid, const StaleTiles& isStale, std::uint8_t* memory) {
    reader.start(read.band, read.expected);
    std::int64_t p = read.first;
    while (p < read.end) {
        const std::int64_t tile = changed[static_cast<std::size_t>(p)];
        const std::size_t bytes = tileBytes(grid, tile);
        if (isStale(tile)) {
            // The bytes of a stale tile are still in the band and have to be consumed, or the
            // tiles after it would land in the wrong slots.
            if (!reader.read(nullptr, bytes)) {
                return false;
            }
            ++p;
            continue;
        }
        // Consecutive whole tiles sit in consecutive slots: one read fills the run.
        std::size_t run = bytes;
        std::int64_t last = tile;
        ++p;
        // The run grows while it is made of full slots. Tiles 7, 8 and 9, the last of 1,024 bytes,
        // give 4,096, 8,192 and then 9,216, which is no multiple of a slot and ends it. A tile
        // after a short one would otherwise be written into the short one's slot.
        while (run % slotBytes == 0 && p < read.end) {
            const std::int64_t next = changed[static_cast<std::size_t>(p)];
            if (next != last + 1 || isStale(next)) {
                break;
            }
            run += tileBytes(grid, next);
            last = next;
            ++p;
        }
        if (!reader.read(memory + static_cast<std::size_t>(tile) * slotBytes, run)) {
            return false;
        }
    }
    return reader.finish();
}

bool TileComposingCore::readBands(std::span<const std::uint32_t> changed, const StaleTiles& isStale,
                                  std::size_t totalBytes) {
    const TileGrid& grid = stream_->grid;
    const std::vector<BandRead>& reads = store_->reads;
    std::uint8_t* memory = store_->memory.get();
    // A band of a few hundred kilobytes pays for a thread of its own.
    constexpr std::size_t bytesPerWorker = 256 * 1024;
    // A band is read by one worker, so more workers than bands would have nothing to do.
    const std::size_t workers = std::min(workersFor(totalBytes, bytesPerWorker, stream_->decodeThreads), reads.size());
    // The readers are made before the work is shared out: the workers index this vector at the
    // same time, and growing it then would move its elements.
    while (store_->readers.size() < workers) {
        store_->readers.push_back(std::make_unique<LZ4BandReader>());
    }
    std::atomic<bool> read{true};
    shareOut(reads.size(), 1, workers, [&](std::size_t worker, std::size_t i) {
        // After one failure the bands not yet begun are skipped. The flag guards no other data, so
        // relaxed access is enough.
        if (read.load(std::memory_order_relaxed) &&
            !readBand(*store_->readers[worker], reads[i], changed, grid, isStale, memory)) {
            read.store(false, std::memory_order_relaxed);
        }
    });
    return read.load();
}

void TileComposingCore::invalidate(const TileBitmap& tiles, FrameSequenceNumber video) {
    if (!stream_) {
        return;
    }
    if (validity_) {
        // Comes first, because the checks below compare the regions with the tiles that are still
        // valid.
        validity_->invalidate(tiles, video);
    }
    const TileGrid& grid = stream_->grid;
    if (isOverlay()) {
        std::vector<std::int64_t> list;
        TileRegions::forEachRegion(grid, tiles, [&](std::int64_t region) { list.push_back(region); });
        const TileBitmap valid = validity_ ? validity_->valid : grid.emptyBitmap();
        bool unaffected = true;
        for (const std::int64_t region : list) {
            const TileBitmap regionTiles = TileRegions::tiles(grid, region);
            if (valid.intersection(regionTiles).isEmpty()) {
                // Nothing valid is left in the region, so it is cleared at once without a render.
                releaseRegion(region);
            } else if (validity_ && !onShow_.intersection(regionTiles).isSubset(valid)) {
                // The surface on show still contains a tile that is no longer valid, so the region
                // has to be redrawn before it is answered.
                staleDirty_[static_cast<std::size_t>(region)] = 1;
                unaffected = false;
            } else if (flight_ && std::any_of(flight_->targets.begin(), flight_->targets.end(), [&](const auto& t) {
                           return t.region == region;
                       })) {
                // What is on show is still right, but the render in flight may have drawn the
                // tiles just invalidated, so the region is drawn once more.
                staleDirty_[static_cast<std::size_t>(region)] = 1;
                unaffected = false;
            }
        }
        Owed answer;
        answer.kind = Owed::Kind::prepared;
        answer.video = video;
        answer.regions = std::move(list);
        // Ready at once when no region needs redrawing; otherwise 0 makes it wait for the next
        // render, whose serial oweRender fills in.
        answer.render = unaffected ? std::nullopt : std::optional<std::uint64_t>(0);
        owe(std::move(answer));
        flush();
        releaseIfEmpty();
        startRender();
        return;
    }
    if (!tiles.isEmpty()) {
        // The picture is drawn again once all its tiles are valid.
        contentDirty_[0] = 1;
    }
    Owed answer;
    answer.kind = Owed::Kind::prepared;
    answer.video = video;
    // The picture is answered with no frame in it, so this answer needs no render of its own.
    answer.picture = picture(video, OverlayContent{OverlayContent::Whole{}}, TimeSpan::zero);
    owe(std::move(answer));
    flush();
    releaseIfEmpty();
}

void TileComposingCore::resize(const OverlayDrawable& drawable) {
    if (!stream_ || !validity_ || drawable == stream_->drawable) {
        return;
    }
    stream_->drawable = drawable;
    // Spare surfaces of the old size are of no use for the new one.
    pool_.spares.clear();
    if (isOverlay()) {
        bool any = false;
        TileRegions::forEachRegion(stream_->grid, validity_->valid, [&](std::int64_t region) {
            contentDirty_[static_cast<std::size_t>(region)] = 1;
            any = true;
        });
        if (!any) {
            return;
        }
        // The old surfaces stay on show until the new ones are drawn, so for a while both sets are
        // needed. startRender withdraws this permission once a render is encoded.
        ignoresSpareLimit_ = true;
    } else {
        if (!validity_->valid.isFull()) {
            // The new size is already stored, and the update that completes the picture marks it
            // for drawing.
            return;
        }
        contentDirty_[0] = 1;
    }
    startRender();
}

// Leaves the render in flight alone: finishRender still receives its end and installs nothing of
// it when the epoch has changed.
void TileComposingCore::forgetKeepingStream() {
    owed_.clear();
    std::fill(contentDirty_.begin(), contentDirty_.end(), 0);
    std::fill(staleDirty_.begin(), staleDirty_.end(), 0);
    pendingWork_ = TimeSpan::zero;
    ignoresSpareLimit_ = false;
    std::fill(regions_.begin(), regions_.end(), nullptr);
    for (auto& kept : drawings_) {
        kept.clear();
    }
    picture_.reset();
    pool_.spares.clear();
    blocks_.reset();
    if (store_) {
        store_->memory.reset();
        store_->spare.reset();
    }
    if (stream_) {
        validity_.emplace(stream_->grid);
        onShow_ = stream_->grid.emptyBitmap();
    }
}

void TileComposingCore::forget() {
    forgetKeepingStream();
    stream_.reset();
    validity_.reset();
    store_.reset();
    regions_.clear();
    drawings_.clear();
    uploadLists_.clear();
    contentDirty_.clear();
    staleDirty_.clear();
}

void TileComposingCore::markChanged(const TileBitmap& tiles) {
    if (!stream_ || tiles.isEmpty()) {
        return;
    }
    if (isOverlay()) {
        TileRegions::forEachRegion(stream_->grid, tiles,
                                   [&](std::int64_t region) { contentDirty_[static_cast<std::size_t>(region)] = 1; });
    } else {
        contentDirty_[0] = 1;
    }
}

void TileComposingCore::releaseIfEmpty() {
    // Nothing is freed while a render is out, since it may still use the texture and the blocks;
    // finishRender calls this again once the flight is cleared.
    if ((!validity_ || (validity_->valid.isEmpty() && validity_->pending.isEmpty())) && !flight_) {
        blocks_.reset();
        if (store_) {
            store_->memory.reset();
            store_->spare.reset();
        }
        picture_.reset();
    }
}

// Takes the region off show and clears both flags, so that no render is started for it. The region
// has to be a valid index and the stream has to be set.
void TileComposingCore::releaseRegion(std::int64_t region) {
    regions_[static_cast<std::size_t>(region)].reset();
    if (static_cast<std::size_t>(region) < drawings_.size()) {
        drawings_[static_cast<std::size_t>(region)].clear();
    }
    onShow_.subtract(TileRegions::tiles(stream_->grid, region));
    contentDirty_[static_cast<std::size_t>(region)] = 0;
    staleDirty_[static_cast<std::size_t>(region)] = 0;
}

} // namespace ov::blockvideo

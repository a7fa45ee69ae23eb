// One piece: decoding a tile update's bands, drawing its tiles (on the processor, or as drawing
// lists and block uploads for a GPU surface) and handing the composed overlay on are one pass over
// one block store and its spare, shared by the worker threads it splits the pass across; the
// drawing lists and upload tile lists it reuses are kept beside that store for the same pass.

#include "blockvideo/compose/TileComposingCore.h"

#include "core/concurrency/WorkSharing.h"
#include "pipeline/tiles/TileRegions.h"
#include "ports/frame/FrameLease.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <new>

namespace ov::blockvideo {
namespace {

constexpr std::size_t slotBytes = static_cast<std::size_t>(TileGrid::bytesPerFullTile);
/// Drawing lists kept per region, and tile lists kept for uploads: more are made when all are
/// held, and let go when done.
constexpr std::size_t keptDrawings = 3;
constexpr std::size_t keptUploadLists = 3;

/// Whether only `kept` holds the object. The other holders let go with a release; the fence makes
/// what they did before it visible here before the object is written again.
template <class T>
bool isHeldOnlyHere(const std::shared_ptr<T>& kept) noexcept {
    if (kept.use_count() != 1) {
        return false;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

std::size_t tileBytes(const TileGrid& grid, std::int64_t tile) noexcept {
    return static_cast<std::size_t>(grid.blockCount(tile) * TileGrid::bytesPerBlock);
}

} // namespace

TileComposingCore::TileComposingCore(Report report, Post post, Clock clock)
    : report_(std::move(report)), post_(std::move(post)), clock_(std::move(clock)) {}

TileComposingCore::~TileComposingCore() = default;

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
                forgetKeepingStream();
                epoch_ = c.epoch;
            } else if constexpr (std::is_same_v<T, C::Close>) {
                forget();
                epoch_ = c.epoch;
            } else if constexpr (std::is_same_v<T, C::Rendered>) {
                finishRender(c.serial, c.status, c.gpuTime);
            } else if constexpr (std::is_same_v<T, C::Retry>) {
                isRetryScheduled_ = false;
                startRender();
            } else if constexpr (std::is_same_v<T, C::Sweep>) {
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

void TileComposingCore::prepare(ComposeStream stream) {
    forget();
    epoch_ = stream.epoch;
    colour_ = wireColourTags(stream.colourTags, wire::WireChromaLocation::unspecified);
    validity_.emplace(stream.grid);
    store_ = std::make_unique<Store>(stream.grid);
    const std::int64_t regionCount = TileRegions::count(stream.grid);
    regions_.assign(static_cast<std::size_t>(regionCount), nullptr);
    drawings_.assign(stream.blockSurface ? static_cast<std::size_t>(regionCount) : 0, {});
    const std::size_t flags = stream.presentation == TilePresentation::overlay ? static_cast<std::size_t>(regionCount) : 1;
    contentDirty_.assign(flags, 0);
    staleDirty_.assign(flags, 0);
    pool_ = SurfacePool{stream.spareLimit, {}, 0};
    onShow_ = stream.grid.emptyBitmap();
    stream_ = std::move(stream);
}

void TileComposingCore::fail(const TileAssemblyFailure& failure) {
    Owed answer;
    answer.kind = Owed::Kind::failed;
    answer.failure = failure;
    owe(std::move(answer));
    flush();
}

void TileComposingCore::compose(TileBody& body) {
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
        validity_->valid.subtract(accepted);
        validity_->pending.subtract(accepted);
        if (isOverlay()) {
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
    if (accepted.isEmpty()) {
        recycle();
        return;
    }
    const auto tier = body.descriptor.tier == wire::WireTileTier::better ? TileTier::better : TileTier::fast;
    validity_->take(accepted, FrameSequenceNumber(body.header.sequence), tier);
    pendingWork_ += clock_() - start;
    markChanged(accepted);
    startRender();
    recycle();
}

bool TileComposingCore::StaleTiles::operator()(std::int64_t tile) const noexcept {
    const auto& at = (*invalidatedAt)[static_cast<std::size_t>(tile)];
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
    for (std::int64_t p = 0; p < covered; ++p) {
        const std::int64_t tile = changed[static_cast<std::size_t>(p)];
        if (!isStale(tile)) {
            accepted.insert(tile);
        }
    }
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
        if (band.compressedLength == 0 ||
            std::uint64_t{band.compressedOffset} + band.compressedLength > body.bands.size() ||
            band.firstTile != nextFirst || band.tileCount < 0 ||
            static_cast<std::uint64_t>(band.firstTile + band.tileCount) > changed.size()) {
            return false;
        }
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
    const std::size_t workers = std::min(workersFor(totalBytes, bytesPerWorker, stream_->decodeThreads), reads.size());
    while (store_->readers.size() < workers) {
        store_->readers.push_back(std::make_unique<LZ4BandReader>());
    }
    std::atomic<bool> read{true};
    shareOut(reads.size(), 1, workers, [&](std::size_t worker, std::size_t i) {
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
                releaseRegion(region);
            } else if (validity_ && !onShow_.intersection(regionTiles).isSubset(valid)) {
                staleDirty_[static_cast<std::size_t>(region)] = 1;
                unaffected = false;
            } else if (flight_ && std::any_of(flight_->targets.begin(), flight_->targets.end(), [&](const auto& t) {
                           return t.region == region;
                       })) {
                staleDirty_[static_cast<std::size_t>(region)] = 1;
                unaffected = false;
            }
        }
        Owed answer;
        answer.kind = Owed::Kind::prepared;
        answer.video = video;
        answer.regions = std::move(list);
        answer.render = unaffected ? std::nullopt : std::optional<std::uint64_t>(0);
        owe(std::move(answer));
        flush();
        releaseIfEmpty();
        startRender();
        return;
    }
    if (!tiles.isEmpty()) {
        contentDirty_[0] = 1;
    }
    Owed answer;
    answer.kind = Owed::Kind::prepared;
    answer.video = video;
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
        ignoresSpareLimit_ = true;
    } else {
        if (!validity_->valid.isFull()) {
            return;
        }
        contentDirty_[0] = 1;
    }
    startRender();
}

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
    if ((!validity_ || (validity_->valid.isEmpty() && validity_->pending.isEmpty())) && !flight_) {
        blocks_.reset();
        if (store_) {
            store_->memory.reset();
            store_->spare.reset();
        }
        picture_.reset();
    }
}

void TileComposingCore::releaseRegion(std::int64_t region) {
    regions_[static_cast<std::size_t>(region)].reset();
    if (static_cast<std::size_t>(region) < drawings_.size()) {
        drawings_[static_cast<std::size_t>(region)].clear();
    }
    onShow_.subtract(TileRegions::tiles(stream_->grid, region));
    contentDirty_[static_cast<std::size_t>(region)] = 0;
    staleDirty_[static_cast<std::size_t>(region)] = 0;
}

std::shared_ptr<ComposeSurface> TileComposingCore::makeSurface(PixelSize size) const {
    return ComposeSurface::make(size, colour_, clock_());
}

std::shared_ptr<ComposeSurface> TileComposingCore::drawingFor(std::int64_t region, PixelSize size) {
    std::shared_ptr<ComposeSurface> surface;
    auto* kept = static_cast<std::size_t>(region) < drawings_.size() ? &drawings_[static_cast<std::size_t>(region)]
                                                                     : nullptr;
    if (kept) {
        for (const auto& drawing : *kept) {
            if (isHeldOnlyHere(drawing) && isHeldOnlyHere(drawing->drawing)) {
                surface = drawing;
                break;
            }
        }
    }
    if (!surface) {
        surface = std::make_shared<ComposeSurface>();
        surface->drawing = std::make_shared<BlockTileDrawing>(stream_->grid, size, false, std::vector<BlockTileQuad>{},
                                                              std::vector<BlockTileQuad>{});
        if (kept && kept->size() < keptDrawings) {
            kept->push_back(surface);
        }
    }
    surface->size = size;
    surface->lastUsed = clock_();
    return surface;
}

std::shared_ptr<std::vector<std::int64_t>> TileComposingCore::uploadList() {
    for (const auto& list : uploadLists_) {
        if (isHeldOnlyHere(list)) {
            list->clear();
            return list;
        }
    }
    auto made = std::make_shared<std::vector<std::int64_t>>();
    if (uploadLists_.size() < keptUploadLists) {
        uploadLists_.push_back(made);
    }
    return made;
}

std::optional<RenderTarget> TileComposingCore::target(std::int64_t region) {
    const ComposeStream& stream = *stream_;
    const PixelRect rect = stream.drawable.rect(region);
    const PixelSize size{rect.width, rect.height};
    std::shared_ptr<ComposeSurface> surface;
    if (drawsOnSurface()) {
        // Filled with the region's drawing list once the lists are known.
        surface = drawingFor(region, size);
    } else {
        surface = pool_.take(size, ignoresSpareLimit_, [&] { return makeSurface(size); });
    }
    if (!surface) {
        return std::nullopt;
    }
    const TileBitmap regionTiles = TileRegions::tiles(stream.grid, region);
    RenderTarget target;
    target.region = region;
    target.surface = std::move(surface);
    target.originX = rect.x;
    target.originY = rect.y;
    target.tiles = validity_->valid.intersection(regionTiles).indices();
    const TilePaint paint = stream.paint ? stream.paint() : TilePaint{};
    if (paint.outline) {
        regionTiles.subtracting(validity_->valid).forEach([&](std::int64_t tile) {
            if (validity_->invalidatedAt[static_cast<std::size_t>(tile)]) {
                target.outlines.push_back(tile);
            }
        });
    }
    return target;
}

void TileComposingCore::startRender() {
    if (flight_ || !stream_ || !validity_) {
        return;
    }
    const std::vector<std::int64_t>& chosen = chooseRegions();
    if (chosen.empty()) {
        answerWaitingWithoutRender();
        return;
    }
    std::vector<RenderTarget> targets = std::move(spareTargets_);
    targets.clear();
    gatherTargets(chosen, targets);
    if (targets.empty()) {
        retryWhileDirty();
        answerWaitingWithoutRender();
        return;
    }
    const MonotonicInstant start = clock_();
    if (!blocks_ && !drawsOnSurface()) {
        blocks_ = BlockTexture::make(stream_->grid);
    }
    if ((!blocks_ && !drawsOnSurface()) || !store_) {
        failRender(targets);
        return;
    }
    const std::uint64_t serial = ++nextSerial_;
    std::shared_ptr<std::uint8_t[]> uploading;
    if (!encodeRender(targets, serial, uploading)) {
        failRender(targets);
        return;
    }
    const bool staleOnly = clearDrawnRegions(targets);
    ignoresSpareLimit_ = false;
    flight_ = Flight{serial, epoch_, std::move(targets), validity_->newest, pendingWork_ + (clock_() - start),
                     std::move(uploading)};
    pendingWork_ = TimeSpan::zero;
    oweRender(serial, staleOnly);
}

const std::vector<std::int64_t>& TileComposingCore::chooseRegions() {
    // Scratch list of this pass alone, kept for its memory.
    std::vector<std::int64_t>& chosen = chosenScratch_;
    chosen.clear();
    if (!isOverlay()) {
        if (contentDirty_[0] != 0 && validity_->valid.isFull()) {
            chosen.push_back(0);
        }
    } else {
        for (std::size_t region = 0; region < contentDirty_.size(); ++region) {
            if (contentDirty_[region] != 0 || staleDirty_[region] != 0) {
                chosen.push_back(static_cast<std::int64_t>(region));
            }
        }
    }
    return chosen;
}

void TileComposingCore::gatherTargets(const std::vector<std::int64_t>& chosen, std::vector<RenderTarget>& targets) {
    const ComposeStream& stream = *stream_;
    if (!isOverlay()) {
        auto surface = pool_.take(stream.drawable.size, false, [&] { return makeSurface(stream.drawable.size); });
        if (surface) {
            RenderTarget target;
            target.surface = std::move(surface);
            target.tiles = validity_->valid.indices();
            targets.push_back(std::move(target));
        }
        return;
    }
    for (const std::int64_t region : chosen) {
        if (validity_->valid.intersection(TileRegions::tiles(stream.grid, region)).isEmpty()) {
            releaseRegion(region);
            continue;
        }
        if (auto made = target(region)) {
            targets.push_back(std::move(*made));
        }
    }
}

void TileComposingCore::retryWhileDirty() {
    const bool dirty = std::any_of(contentDirty_.begin(), contentDirty_.end(), [](auto f) { return f != 0; }) ||
                       std::any_of(staleDirty_.begin(), staleDirty_.end(), [](auto f) { return f != 0; });
    if (dirty && !isRetryScheduled_) {
        isRetryScheduled_ = true;
        post_(TileComposeCommand{TileComposeCommand::Retry{}}, retryDelay);
    }
}

bool TileComposingCore::encodeRender(std::vector<RenderTarget>& targets, std::uint64_t serial,
                                     std::shared_ptr<std::uint8_t[]>& uploading) {
    // The render decodes the pending tiles into the texture as it draws them (or hands them to the
    // surface's texture).
    scratchTiles_.clear();
    if (store_->memory) {
        validity_->pending.forEach([&](std::int64_t tile) { scratchTiles_.push_back(tile); });
    }
    validity_->pending.removeAll();
    if (drawsOnSurface()) {
        uploading = store_->memory;
        if (!encodeOnSurface(targets, serial)) {
            return false;
        }
        // Blocks that arrive during the upload go to the other store.
        store_->memory = std::move(store_->spare);
        return true;
    }
    auto post = post_;
    return renderer_.encode(targets, *blocks_, PendingBlocks{scratchTiles_, store_->memory.get()}, *stream_,
                            *validity_, [post, serial](GpuWorkStatus status, TimeSpan gpuTime) {
                                post(TileComposeCommand{TileComposeCommand::Rendered{serial, status, gpuTime}},
                                     TimeSpan::zero);
                            });
}

void TileComposingCore::failRender(std::vector<RenderTarget>& targets) {
    pool_.lowerTargets(static_cast<std::int64_t>(targets.size()));
    targets.clear();
    Owed answer;
    answer.kind = Owed::Kind::failed;
    answer.failure = TileAssemblyFailure(TileAssemblyFailure::Case::gpuFailed);
    owe(std::move(answer));
    flush();
}

bool TileComposingCore::clearDrawnRegions(const std::vector<RenderTarget>& targets) {
    std::vector<std::int64_t>& drawn = drawnScratch_;
    drawn.clear();
    for (const auto& t : targets) {
        drawn.push_back(t.region.value_or(0));
    }
    const bool staleOnly = std::none_of(drawn.begin(), drawn.end(), [&](auto r) { return has(contentDirty_, r); });
    for (const auto region : drawn) {
        contentDirty_[static_cast<std::size_t>(region)] = 0;
        staleDirty_[static_cast<std::size_t>(region)] = 0;
    }
    return staleOnly;
}

void TileComposingCore::oweRender(std::uint64_t serial, bool staleOnly) {
    for (auto& answer : owed_) {
        if (answer.render == std::optional<std::uint64_t>(0)) {
            answer.render = serial;
        }
    }
    if (staleOnly) {
        const std::vector<std::int64_t>& drawn = drawnScratch_;
        const auto carried = regionsCarried(serial);
        if (std::all_of(drawn.begin(), drawn.end(),
                        [&](auto r) { return std::find(carried.begin(), carried.end(), r) != carried.end(); })) {
            return;
        }
    }
    Owed answer;
    answer.kind = Owed::Kind::composed;
    answer.render = serial;
    owe(std::move(answer));
    flush();
}

void TileComposingCore::finishRender(std::uint64_t serial, GpuWorkStatus status, TimeSpan gpuTime) {
    if (!flight_ || flight_->serial != serial) {
        return;
    }
    Flight flight = std::move(*flight_);
    flight_.reset();
    pool_.lowerTargets(static_cast<std::int64_t>(flight.targets.size()));
    const bool current = flight.epoch == epoch_ && stream_.has_value();
    if (current && store_ && flight.store && !store_->spare) {
        store_->spare = std::move(flight.store);
    }
    if (current && status != GpuWorkStatus::completed) {
        renderFailed(serial, status);
    } else if (current) {
        installDrawn(flight, clock_());
        answerRendered(flight, serial, flight.cpuWork + gpuTime);
        flush();
    }
    flight.targets.clear();
    spareTargets_ = std::move(flight.targets);
    releaseIfEmpty();
    scheduleSweep();
    startRender();
}

void TileComposingCore::renderFailed(std::uint64_t serial, GpuWorkStatus status) {
    std::erase_if(owed_, [&](const Owed& a) { return a.kind == Owed::Kind::composed && a.render == serial; });
    for (auto& answer : owed_) {
        if (answer.render == serial) {
            answer.render.reset();
        }
    }
    Owed answer;
    answer.kind = Owed::Kind::failed;
    answer.failure = TileAssemblyFailure(status == GpuWorkStatus::deviceRemoved
                                             ? TileAssemblyFailure::Case::deviceChanged
                                             : TileAssemblyFailure::Case::gpuFailed);
    owe(std::move(answer));
    flush();
    if (drawsOnSurface()) {
        dropTexture();
    }
}

void TileComposingCore::installDrawn(Flight& flight, MonotonicInstant now) {
    const TileGrid& grid = stream_->grid;
    std::vector<std::int64_t>& drawnRegions = drawnScratch_;
    drawnRegions.clear();
    for (auto& target : flight.targets) {
        target.surface->lastUsed = now;
        if (!target.region) {
            if (picture_) {
                pool_.retire(std::move(picture_), now);
            }
            picture_ = target.surface;
            continue;
        }
        const std::int64_t region = *target.region;
        drawnRegions.push_back(region);
        const TileBitmap regionTiles = TileRegions::tiles(grid, region);
        if (validity_->valid.intersection(regionTiles).isEmpty()) {
            pool_.retire(target.surface, now);
            continue;
        }
        auto& slot = regions_[static_cast<std::size_t>(region)];
        if (slot) {
            pool_.retire(std::move(slot), now);
        }
        slot = target.surface;
        onShow_.subtract(regionTiles);
        onShow_.formUnion(TileBitmap(grid.tileCount(), target.tiles));
    }
}

void TileComposingCore::answerRendered(const Flight& flight, std::uint64_t serial, TimeSpan composeTime) {
    const std::vector<std::int64_t>& drawnRegions = drawnScratch_;
    for (auto& answer : owed_) {
        if (answer.render != serial) {
            continue;
        }
        answer.render.reset();
        answer.composeTime = composeTime;
        if (answer.kind != Owed::Kind::composed) {
            continue;
        }
        if (isOverlay()) {
            answer.picture = picture(flight.sequence, shownRegions(drawnRegions, *stream_), composeTime);
        } else if (validity_->valid.isFull() && picture_) {
            auto lease = std::make_shared<FrameLease>(picture_->contents());
            answer.picture =
                picture(flight.sequence, OverlayContent{OverlayContent::Whole{std::move(lease)}}, composeTime);
        }
    }
}

bool TileComposingCore::encodeOnSurface(std::vector<RenderTarget>& targets, std::uint64_t serial) {
    const ComposeStream& stream = *stream_;
    const TileGrid& grid = stream.grid;
    const TilePaint paint = stream.paint ? stream.paint() : TilePaint{};
    const bool smooth = stream.drawable.size != grid.raster();
    for (RenderTarget& target : targets) {
        if (!target.surface->drawing) {
            target.surface->drawing = std::make_shared<BlockTileDrawing>(
                grid, target.surface->size, smooth, std::vector<BlockTileQuad>{}, std::vector<BlockTileQuad>{});
        }
        // The drawing is this target's alone: kept drawings are handed out only when nobody holds them.
        BlockTileDrawing& drawing = *target.surface->drawing;
        drawing.restart(grid, target.surface->size, smooth);
        std::vector<BlockTileQuad>& tiles = drawing.tilesToFill();
        tiles.reserve(target.tiles.size());
        for (const std::int64_t tile : target.tiles) {
            const bool better = validity_->tiers[static_cast<std::size_t>(tile)] == TileTier::better;
            tiles.push_back(BlockTileQuad::of(grid, stream.drawable.size, target.originX, target.originY, tile,
                                              better ? paint.better : paint.fast));
        }
        if (paint.outline) {
            std::vector<BlockTileQuad>& outlines = drawing.outlinesToFill();
            outlines.reserve(target.outlines.size());
            for (const std::int64_t tile : target.outlines) {
                outlines.push_back(
                    BlockTileQuad::of(grid, stream.drawable.size, target.originX, target.originY, tile, *paint.outline));
            }
        }
    }
    // The pending tiles change places with a kept list: both keep their memory.
    auto tiles = uploadList();
    if (store_->memory) {
        tiles->swap(scratchTiles_);
    }
    BlockTileUpload upload{grid, store_->memory, std::move(tiles)};
    // One upload is out at a time: its answer reads what was set here before it was handed on. The
    // completion holds only that, rather than copies of the post and clock functions.
    if (!uploadAnswer_) {
        uploadAnswer_ = std::make_shared<UploadAnswer>(UploadAnswer{post_, clock_, 0, {}});
    }
    uploadAnswer_->serial = serial;
    uploadAnswer_->started = clock_();
    stream.blockSurface->upload(std::move(upload), [answer = uploadAnswer_](BlockUploadOutcome outcome) {
        const GpuWorkStatus status = outcome == BlockUploadOutcome::completed ? GpuWorkStatus::completed
                                     : outcome == BlockUploadOutcome::contextLost ? GpuWorkStatus::deviceRemoved
                                                                                  : GpuWorkStatus::failed;
        answer->post(TileComposeCommand{TileComposeCommand::Rendered{answer->serial, status,
                                                                     answer->clock() - answer->started}},
                     TimeSpan::zero);
    });
    return true;
}

void TileComposingCore::dropTexture() {
    // The surface's texture no longer holds what the store handed it: no tile is drawn again until
    // its blocks arrive anew.
    if (!stream_ || !validity_) {
        return;
    }
    validity_.emplace(stream_->grid);
    for (std::size_t region = 0; region < regions_.size(); ++region) {
        regions_[region].reset();
    }
    std::fill(contentDirty_.begin(), contentDirty_.end(), 0);
    std::fill(staleDirty_.begin(), staleDirty_.end(), 0);
    onShow_ = stream_->grid.emptyBitmap();
    picture_.reset();
}

void TileComposingCore::owe(Owed answer) { owed_.push_back(std::move(answer)); }

void TileComposingCore::flush() {
    while (!owed_.empty() && !owed_.front().render.has_value()) {
        Owed answer = std::move(owed_.front());
        owed_.erase(owed_.begin());
        switch (answer.kind) {
        case Owed::Kind::failed:
            report_(TileComposeReport{TileComposeReport::Failed{*answer.failure, epoch_}});
            break;
        case Owed::Kind::composed:
            if (answer.picture) {
                report_(TileComposeReport{TileComposeReport::Composed{std::move(*answer.picture), epoch_}});
            }
            break;
        case Owed::Kind::prepared:
            if (answer.picture) {
                report_(TileComposeReport{TileComposeReport::Prepared{std::move(*answer.picture), answer.video, epoch_}});
            } else if (stream_) {
                auto content = shownRegions(answer.regions, *stream_);
                report_(TileComposeReport{TileComposeReport::Prepared{
                    picture(answer.video, std::move(content), answer.composeTime), answer.video, epoch_}});
            }
            break;
        }
    }
    scheduleSweep();
}

void TileComposingCore::scheduleSweep() {
    if (!isSweepScheduled_ && !pool_.spares.empty()) {
        isSweepScheduled_ = true;
        post_(TileComposeCommand{TileComposeCommand::Sweep{}}, sweepDelay);
    }
}

void TileComposingCore::answerWaitingWithoutRender() {
    for (auto& answer : owed_) {
        if (answer.render == std::optional<std::uint64_t>(0)) {
            answer.render.reset();
        }
    }
    flush();
}

std::vector<std::int64_t> TileComposingCore::regionsCarried(std::uint64_t serial) const {
    std::vector<std::int64_t> carried;
    for (const auto& answer : owed_) {
        if (answer.kind == Owed::Kind::prepared && answer.render == serial) {
            carried.insert(carried.end(), answer.regions.begin(), answer.regions.end());
        }
    }
    return carried;
}

OverlayContent TileComposingCore::shownRegions(const std::vector<std::int64_t>& regions, const ComposeStream& stream) {
    OverlayContent::Regions content;
    content.regions.reserve(regions.size());
    const MonotonicInstant now = clock_();
    for (const std::int64_t region : regions) {
        if (stream_ && validity_ && region >= 0 && static_cast<std::size_t>(region) < regions_.size()) {
            const TileBitmap regionTiles = TileRegions::tiles(stream_->grid, region);
            if (!onShow_.intersection(regionTiles).isSubset(validity_->valid)) {
                pool_.retire(std::move(regions_[static_cast<std::size_t>(region)]), now);
                regions_[static_cast<std::size_t>(region)].reset();
                onShow_.subtract(regionTiles);
                if (!validity_->valid.intersection(regionTiles).isEmpty()) {
                    staleDirty_[static_cast<std::size_t>(region)] = 1;
                }
            }
        }
        OverlayRegion shown;
        shown.index = region;
        shown.rect = stream.drawable.rect(region);
        if (region >= 0 && static_cast<std::size_t>(region) < regions_.size() && regions_[static_cast<std::size_t>(region)]) {
            shown.contents = std::make_shared<FrameLease>(regions_[static_cast<std::size_t>(region)]->contents());
        }
        content.regions.push_back(std::move(shown));
    }
    return OverlayContent{std::move(content)};
}

OverlayPicture TileComposingCore::picture(FrameSequenceNumber sequence, OverlayContent content,
                                          TimeSpan composeTime) const {
    OverlayPicture picture;
    picture.size = stream_->drawable.size;
    picture.generation = stream_->generation;
    picture.sequence = sequence;
    picture.content = std::move(content);
    picture.composeTime = composeTime;
    if (validity_) {
        picture.validTiles = validity_->valid.count();
    }
    picture.footprint = footprintBytes();
    return picture;
}

ByteCount TileComposingCore::footprintBytes() const noexcept {
    std::int64_t bytes = pool_.spareBytes();
    if (picture_) {
        bytes += picture_->allocationSize();
    }
    for (const auto& region : regions_) {
        if (region) {
            bytes += region->allocationSize();
        }
    }
    if (blocks_) {
        bytes += blocks_->byteCount();
    }
    if (store_ && store_->memory) {
        bytes += store_->grid.tileCount() * TileGrid::bytesPerFullTile;
    }
    if (store_ && store_->spare) {
        bytes += store_->grid.tileCount() * TileGrid::bytesPerFullTile;
    }
    if (flight_ && flight_->store) {
        bytes += store_ ? store_->grid.tileCount() * TileGrid::bytesPerFullTile : 0;
    }
    return ByteCount(bytes);
}

} // namespace ov::blockvideo

// The tile composer's renders of one stream: the targets each render draws (pool surfaces, or drawing
// lists and block uploads for a surface that draws blocks), the one render in flight, installing what
// it drew, and the answers, strictly in the order they were owed. The intake of the updates that feed
// it is in TileComposingCore.cpp.

#include "blockvideo/compose/TileComposingCore.h"

#include "pipeline/tiles/TileRegions.h"
#include "ports/frame/FrameLease.h"

#include <algorithm>
#include <atomic>

namespace ov::blockvideo {
namespace {

/// Drawing lists kept per region, and tile lists kept for uploads: more are made when all are
/// held, and let go when done.
constexpr std::size_t keptDrawings = 3;
constexpr std::size_t keptUploadLists = 3;

/// Whether only `kept` holds the object. The other holders let go with a release; the fence makes
/// what they did before it visible here before the object is written again.
template <class T>
bool isHeldOnlyHere(const std::shared_ptr<T>& kept) noexcept {
    // A count of one cannot rise meanwhile, because copies are handed out from the kept pointer on
    // the compose thread alone.
    if (kept.use_count() != 1) {
        return false;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

} // namespace

std::shared_ptr<ComposeSurface> TileComposingCore::makeSurface(PixelSize size) const {
    return ComposeSurface::make(size, colour_, clock_());
}

std::shared_ptr<ComposeSurface> TileComposingCore::drawingFor(std::int64_t region, PixelSize size) {
    std::shared_ptr<ComposeSurface> surface;
    // Null when the stream keeps no drawing lists; a new surface is then made and not kept.
    auto* kept = static_cast<std::size_t>(region) < drawings_.size() ? &drawings_[static_cast<std::size_t>(region)]
                                                                     : nullptr;
    if (kept) {
        for (const auto& drawing : *kept) {
            // Both pointers are checked, since a holder may have let go of the surface and still
            // hold its drawing, which must not change under it.
            if (isHeldOnlyHere(drawing) && isHeldOnlyHere(drawing->drawing)) {
                surface = drawing;
                break;
            }
        }
    }
    if (!surface) {
        surface = std::make_shared<ComposeSurface>();
        // The empty lists are filled later: encodeOnSurface restarts the drawing with the real
        // scaling choice and adds the tiles.
        surface->drawing = std::make_shared<BlockTileDrawing>(stream_->grid, size, false, std::vector<BlockTileQuad>{},
                                                              std::vector<BlockTileQuad>{});
        // When three are kept and all are held, a fourth is made but not kept, and it goes away
        // with its last holder.
        if (kept && kept->size() < keptDrawings) {
            kept->push_back(surface);
        }
    }
    // Set on reuse as well, because the region's size may have changed with the drawable.
    surface->size = size;
    surface->lastUsed = clock_();
    return surface;
}

std::shared_ptr<std::vector<std::int64_t>> TileComposingCore::uploadList() {
    for (const auto& list : uploadLists_) {
        // The pointer returned raises the count to two, so the list is passed over until the
        // upload lets go of it.
        if (isHeldOnlyHere(list)) {
            // Clearing keeps the capacity, so later uploads seldom need to allocate.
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

// Gathers what one overlay region needs to be drawn: a surface, its place in the drawable and its
// tiles. None means that no surface could be had; the region's flags are untouched, so it remains
// to be drawn.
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
    // The tiles valid at this moment. installDrawn records exactly these as shown, even if some
    // are invalidated while the render runs.
    target.tiles = validity_->valid.intersection(regionTiles).indices();
    const TilePaint paint = stream.paint ? stream.paint() : TilePaint{};
    if (paint.outline) {
        // A missing tile gets an outline if it was invalidated at some time; one that has no such
        // mark is left out.
        regionTiles.subtracting(validity_->valid).forEach([&](std::int64_t tile) {
            if (validity_->invalidatedAt[static_cast<std::size_t>(tile)]) {
                target.outlines.push_back(tile);
            }
        });
    }
    return target;
}

// Begins a render if there is something to draw and none is out. Callers may call it at any time
// after a change: while a render is in flight it returns at once, and finishRender calls it again,
// so changes made meanwhile are drawn together in one later render.
void TileComposingCore::startRender() {
    if (flight_ || !stream_ || !validity_) {
        return;
    }
    const std::vector<std::int64_t>& chosen = chooseRegions();
    if (chosen.empty()) {
        // Answers that waited for the next render would otherwise hold up the queue, as no render
        // is coming.
        answerWaitingWithoutRender();
        return;
    }
    // Takes over the vector that finishRender left, for its capacity.
    std::vector<RenderTarget> targets = std::move(spareTargets_);
    targets.clear();
    gatherTargets(chosen, targets);
    // Either the chosen regions had no valid tile and were released, or no surface was free. In
    // the second case the flags are still set and lead to a retry, while waiting answers go out
    // with what is on show.
    if (targets.empty()) {
        retryWhileDirty();
        answerWaitingWithoutRender();
        return;
    }
    const MonotonicInstant start = clock_();
    // Made for the first render that needs it and kept for later ones, which add just the pending
    // tiles.
    if (!blocks_ && !drawsOnSurface()) {
        blocks_ = BlockTexture::make(stream_->grid);
    }
    if ((!blocks_ && !drawsOnSurface()) || !store_) {
        failRender(targets);
        return;
    }
    // Counting starts at 1, which leaves 0 free to mean an answer that waits for a render not yet
    // started.
    const std::uint64_t serial = ++nextSerial_;
    std::shared_ptr<std::uint8_t[]> uploading;
    if (!encodeRender(targets, serial, uploading)) {
        failRender(targets);
        return;
    }
    // Has to run before the targets move into the flight, and after the encoding has succeeded, so
    // that a failed start leaves the regions marked.
    const bool staleOnly = clearDrawnRegions(targets);
    ignoresSpareLimit_ = false;
    // The flight notes the epoch and the newest frame of this moment. By the time it ends the
    // stream may have been reset or may have taken newer updates, and its answer must name what
    // was drawn.
    flight_ = Flight{serial, epoch_, std::move(targets), validity_->newest, pendingWork_ + (clock_() - start),
                     std::move(uploading)};
    pendingWork_ = TimeSpan::zero;
    oweRender(serial, staleOnly);
}

// The list returned is overwritten by the next call.
const std::vector<std::int64_t>& TileComposingCore::chooseRegions() {
    // Scratch list of this pass alone, kept for its memory.
    std::vector<std::int64_t>& chosen = chosenScratch_;
    chosen.clear();
    if (!isOverlay()) {
        // A picture is drawn whole or not at all. Until its last tile is valid the flag simply
        // stays set.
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
            // The region stays unset, which is how the later steps tell the picture from region 0
            // of an overlay.
            target.surface = std::move(surface);
            target.tiles = validity_->valid.indices();
            targets.push_back(std::move(target));
        }
        return;
    }
    for (const std::int64_t region : chosen) {
        if (validity_->valid.intersection(TileRegions::tiles(stream.grid, region)).isEmpty()) {
            // Clears the region's flags too, so an empty region does not cause retries.
            releaseRegion(region);
            continue;
        }
        // A region without a surface keeps its flag. With three regions chosen and two surfaces
        // free, two are drawn now and the third is chosen again when this render ends.
        if (auto made = target(region)) {
            targets.push_back(std::move(*made));
        }
    }
}

void TileComposingCore::retryWhileDirty() {
    const bool dirty = std::any_of(contentDirty_.begin(), contentDirty_.end(), [](auto f) { return f != 0; }) ||
                       std::any_of(staleDirty_.begin(), staleDirty_.end(), [](auto f) { return f != 0; });
    // One retry at a time is enough, since it looks at all flags again when it arrives.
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
    // Without a store there are no blocks to read, so the list stays empty and the render draws
    // from what the texture already holds.
    if (store_->memory) {
        validity_->pending.forEach([&](std::int64_t tile) { scratchTiles_.push_back(tile); });
    }
    validity_->pending.removeAll();
    if (drawsOnSurface()) {
        // The flight shares this store until the upload ends. With buffers A and B: A goes out,
        // memory becomes null, and the next update allocates B. When A comes back it is the spare,
        // and the next render sends B out and moves A into memory.
        uploading = store_->memory;
        if (!encodeOnSurface(targets, serial)) {
            return false;
        }
        // Blocks that arrive during the upload go to the other store.
        store_->memory = std::move(store_->spare);
        return true;
    }
    // The completion holds copies of the post function and the serial, not the composer itself.
    // The result comes back as a command and is handled on the compose thread in its turn.
    auto post = post_;
    return renderer_.encode(targets, *blocks_, PendingBlocks{scratchTiles_, store_->memory.get()}, *stream_,
                            *validity_, [post, serial](GpuWorkStatus status, TimeSpan gpuTime) {
                                post(TileComposeCommand{TileComposeCommand::Rendered{serial, status, gpuTime}},
                                     TimeSpan::zero);
                            });
}

// For a render that did not start. The dirty flags have not been cleared at this point, so the
// regions are chosen again by the next pass.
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
        // The picture has no region number and uses flag 0.
        drawn.push_back(t.region.value_or(0));
    }
    // Has to be read before the loop below clears the flags it depends on.
    const bool staleOnly = std::none_of(drawn.begin(), drawn.end(), [&](auto r) { return has(contentDirty_, r); });
    for (const auto region : drawn) {
        contentDirty_[static_cast<std::size_t>(region)] = 0;
        staleDirty_[static_cast<std::size_t>(region)] = 0;
    }
    return staleOnly;
}

// Has to follow clearDrawnRegions, whose scratch list tells which regions this render draws.
void TileComposingCore::oweRender(std::uint64_t serial, bool staleOnly) {
    for (auto& answer : owed_) {
        // These answers were owed before the render began, so what they wait for is part of it:
        // with serial 7, a 0 becomes 7.
        if (answer.render == std::optional<std::uint64_t>(0)) {
            answer.render = serial;
        }
    }
    if (staleOnly) {
        const std::vector<std::int64_t>& drawn = drawnScratch_;
        const auto carried = regionsCarried(serial);
        // If region 4 went stale through an invalidation, the prepared answer that lists 4 will
        // show it, and a second answer would repeat it. If region 5 was drawn too and no waiting
        // answer lists it, a composed answer is owed.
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
    // The end of a render that is not the one in flight has nothing to install.
    if (!flight_ || flight_->serial != serial) {
        return;
    }
    // Taken out first, so that releaseIfEmpty and startRender below see no render in flight.
    Flight flight = std::move(*flight_);
    flight_.reset();
    pool_.lowerTargets(static_cast<std::int64_t>(flight.targets.size()));
    // After a reset or a new stream the result belongs to an earlier epoch: its surfaces are not
    // installed and its store is not taken back.
    const bool current = flight.epoch == epoch_ && stream_.has_value();
    if (current && store_ && flight.store && !store_->spare) {
        // The surface has finished reading this store, so it can take its turn again. A spare
        // already present is kept and this one let go.
        store_->spare = std::move(flight.store);
    }
    if (current && status != GpuWorkStatus::completed) {
        renderFailed(serial, status);
    } else if (current) {
        // Installing comes before answering: the answers are built from the regions and the
        // picture on show, and from the list of drawn regions this leaves behind.
        installDrawn(flight, clock_());
        answerRendered(flight, serial, flight.cpuWork + gpuTime);
        flush();
    }
    // Emptied before it is kept for its memory, so that the spare vector does not hold on to
    // surfaces and keep them from being reused.
    flight.targets.clear();
    spareTargets_ = std::move(flight.targets);
    releaseIfEmpty();
    scheduleSweep();
    // Draws what changed while this render was out.
    startRender();
}

void TileComposingCore::renderFailed(std::uint64_t serial, GpuWorkStatus status) {
    // A composed answer would have shown the result of this render, so it goes. Prepared answers
    // stay, because their invalidation still has to be answered; they stop waiting and are
    // answered with what is on show.
    std::erase_if(owed_, [&](const Owed& a) { return a.kind == Owed::Kind::composed && a.render == serial; });
    for (auto& answer : owed_) {
        if (answer.render == serial) {
            answer.render.reset();
        }
    }
    Owed answer;
    answer.kind = Owed::Kind::failed;
    // A removed device is told apart from other GPU failures, so the receiver can treat the two
    // differently.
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
        // The time of use counts from the end of the render, not from when the surface was taken.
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
        // All tiles of the region were invalidated while the render ran, so its surface is not put
        // on show.
        if (validity_->valid.intersection(regionTiles).isEmpty()) {
            pool_.retire(target.surface, now);
            continue;
        }
        auto& slot = regions_[static_cast<std::size_t>(region)];
        if (slot) {
            pool_.retire(std::move(slot), now);
        }
        slot = target.surface;
        // Records what the surface really contains, not what is valid now. If tiles 3, 4 and 5
        // were drawn and 4 was invalidated meanwhile, 4 is still entered here; shownRegions then
        // finds it missing from the valid tiles and withdraws the surface.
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
        // Makes the answer ready; flush reports it once the answers before it are gone.
        answer.render.reset();
        answer.composeTime = composeTime;
        // A prepared answer gets its picture in flush, from its own list of regions rather than
        // from those drawn.
        if (answer.kind != Owed::Kind::composed) {
            continue;
        }
        if (isOverlay()) {
            // Carries just the regions this render drew, under the frame it was started with.
            answer.picture = picture(flight.sequence, shownRegions(drawnRegions, *stream_), composeTime);
        } else if (validity_->valid.isFull() && picture_) {
            // If a tile was invalidated during the render the picture is no longer whole. The
            // answer then stays without a picture and flush drops it without a report.
            auto lease = std::make_shared<FrameLease>(picture_->contents());
            answer.picture =
                picture(flight.sequence, OverlayContent{OverlayContent::Whole{std::move(lease)}}, composeTime);
        }
    }
}

// Fills the drawing list of each target and hands the pending blocks to the surface. The result of
// the upload arrives later as a Rendered command with this serial.
bool TileComposingCore::encodeOnSurface(std::vector<RenderTarget>& targets, std::uint64_t serial) {
    const ComposeStream& stream = *stream_;
    const TileGrid& grid = stream.grid;
    const TilePaint paint = stream.paint ? stream.paint() : TilePaint{};
    // Smoothing is asked for when the drawable differs from the grid's own raster, that is, when
    // the tiles are scaled.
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
            // The tile's tier picks its paint, better or fast.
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
    // After the swap the scratch list is the empty one, ready for the next render. Without a store
    // the upload carries no tiles.
    if (store_->memory) {
        tiles->swap(scratchTiles_);
    }
    BlockTileUpload upload{grid, store_->memory, std::move(tiles)};
    // One upload is out at a time: its answer reads what was set here before it was handed on. The
    // completion holds only that, rather than copies of the post and clock functions.
    if (!uploadAnswer_) {
        uploadAnswer_ = std::make_shared<UploadAnswer>(UploadAnswer{post_, clock_, 0, {}});
    }
    // Set before the upload is handed on, because the completion reads both values, possibly on
    // another thread.
    uploadAnswer_->serial = serial;
    uploadAnswer_->started = clock_();
    stream.blockSurface->upload(std::move(upload), [answer = uploadAnswer_](BlockUploadOutcome outcome) {
        // A lost context is passed on as a removed device, which ends as a deviceChanged failure;
        // any other outcome but completion counts as a plain failure.
        const GpuWorkStatus status = outcome == BlockUploadOutcome::completed ? GpuWorkStatus::completed
                                     : outcome == BlockUploadOutcome::contextLost ? GpuWorkStatus::deviceRemoved
                                                                                  : GpuWorkStatus::failed;
        // The time from handing over the upload to its end stands in for the GPU time.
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
    // A fresh validity has no valid and no pending tiles, so chooseRegions and gatherTargets find
    // nothing until new updates arrive.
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
    // Stops at the first answer that still waits. With a composed answer waiting for render 7 and
    // a failure behind it, neither is reported until render 7 has ended.
    while (!owed_.empty() && !owed_.front().render.has_value()) {
        Owed answer = std::move(owed_.front());
        // The answer leaves the queue before it is reported.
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
                // The content is built now and not when the answer was owed, so it shows the
                // regions as they stand after the renders it waited for.
                auto content = shownRegions(answer.regions, *stream_);
                report_(TileComposeReport{TileComposeReport::Prepared{
                    picture(answer.video, std::move(content), answer.composeTime), answer.video, epoch_}});
            }
            break;
        }
    }
    // Building the content may have retired surfaces into the pool, and spares need a sweep to be
    // let go in time.
    scheduleSweep();
}

void TileComposingCore::scheduleSweep() {
    // One sweep is posted at a time, and none while the pool has no spares.
    if (!isSweepScheduled_ && !pool_.spares.empty()) {
        isSweepScheduled_ = true;
        post_(TileComposeCommand{TileComposeCommand::Sweep{}}, sweepDelay);
    }
}

// Turns a wait for the next render into no wait; answers bound to a serial already in flight keep
// waiting for it.
void TileComposingCore::answerWaitingWithoutRender() {
    for (auto& answer : owed_) {
        if (answer.render == std::optional<std::uint64_t>(0)) {
            answer.render.reset();
        }
    }
    flush();
}

// The regions that prepared answers waiting for this render will show, possibly with repeats;
// oweRender just looks regions up in it.
std::vector<std::int64_t> TileComposingCore::regionsCarried(std::uint64_t serial) const {
    std::vector<std::int64_t> carried;
    for (const auto& answer : owed_) {
        if (answer.kind == Owed::Kind::prepared && answer.render == serial) {
            carried.insert(carried.end(), answer.regions.begin(), answer.regions.end());
        }
    }
    return carried;
}

// Builds the content for the listed regions and withdraws surfaces that show tiles no longer
// valid, so it can change the state and mark regions for redrawing.
OverlayContent TileComposingCore::shownRegions(const std::vector<std::int64_t>& regions, const ComposeStream& stream) {
    OverlayContent::Regions content;
    content.regions.reserve(regions.size());
    const MonotonicInstant now = clock_();
    for (const std::int64_t region : regions) {
        if (stream_ && validity_ && region >= 0 && static_cast<std::size_t>(region) < regions_.size()) {
            const TileBitmap regionTiles = TileRegions::tiles(stream_->grid, region);
            // The surface still contains an invalidated tile, for example one invalidated while
            // the render ran, and must not be handed out.
            if (!onShow_.intersection(regionTiles).isSubset(validity_->valid)) {
                pool_.retire(std::move(regions_[static_cast<std::size_t>(region)]), now);
                regions_[static_cast<std::size_t>(region)].reset();
                onShow_.subtract(regionTiles);
                // Some tiles can still be shown, so the region is redrawn without the others. A
                // region with no valid tile needs no render.
                if (!validity_->valid.intersection(regionTiles).isEmpty()) {
                    staleDirty_[static_cast<std::size_t>(region)] = 1;
                }
            }
        }
        OverlayRegion shown;
        shown.index = region;
        shown.rect = stream.drawable.rect(region);
        // A region without a surface is still listed, with its rectangle and no contents.
        if (region >= 0 && static_cast<std::size_t>(region) < regions_.size() && regions_[static_cast<std::size_t>(region)]) {
            shown.contents = std::make_shared<FrameLease>(regions_[static_cast<std::size_t>(region)]->contents());
        }
        content.regions.push_back(std::move(shown));
    }
    return OverlayContent{std::move(content)};
}

// Needs a prepared stream. The size, the count of valid tiles and the footprint are those of the
// moment of the call, while the frame is the one the caller names.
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
    // A block buffer sits in one of three places at a time: in memory, as the spare, or out with
    // the flight. Adding the three therefore counts no buffer twice; on a grid of 100 tiles each
    // adds 409,600 bytes.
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

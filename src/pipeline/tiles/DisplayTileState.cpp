/*
 * Decides how video frames and the tile pictures that belong to them reach the screen together.
 * Most methods take one event, update the state and append steps to the caller's list; the steps
 * take effect in list order, so the order of appending matters. In overlay mode a video header
 * that invalidates tiles opens a pairing, and whichever of the video and its tile change comes
 * first waits for the other. If the wait ends early, the video goes out with the named regions
 * blanked. Without overlay mode, a whole picture is shown until the next finished video replaces
 * it.
 */
#include "pipeline/tiles/DisplayTileState.h"

#include "pipeline/picture/FrameBodyLength.h"
#include "pipeline/tiles/TileRegions.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/WireTileDescriptor.h"

#include <algorithm>
#include <limits>

namespace ov {

namespace {

void addSaturating(std::int64_t& counter, std::int64_t amount) noexcept {
    if (amount <= 0) {
        return;
    }
    // Compares before adding, because signed overflow is undefined. With the counter 3 below the
    // maximum and an amount of 5, the result is the maximum.
    counter = counter > std::numeric_limits<std::int64_t>::max() - amount ? std::numeric_limits<std::int64_t>::max()
                                                                           : counter + amount;
}

void addSaturating(ByteCount& counter, ByteCount amount) noexcept {
    std::int64_t bytes = counter.bytes();
    addSaturating(bytes, amount.bytes());
    counter = ByteCount(bytes);
}

// GCC 12 takes the alternatives a step's variant does not hold for uninitialised when a step is
// moved into the list (a known false positive of -Wmaybe-uninitialized with std::variant).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <class Step>
void append(DisplayTileSteps& into, Step step) {
    into.push_back(DisplayTileStep{std::move(step)});
}
#pragma GCC diagnostic pop

} // namespace

DisplayTileStatistics DisplayTileWindow::close() {
    DisplayTileStatistics closed = figures;
    closed.compose = composeTimes.closeWindow();
    closed.typedToEnqueue = typedTimes.closeWindow();
    // Starts the next window from zero, including `footprint`, which is a peak and not a sum.
    figures = DisplayTileStatistics{};
    return closed;
}

void TileBodyTap::write(const wire::FrameBodyChunk& chunk) {
    // The flags byte may arrive in any chunk of section 0. Testing `offset <= flagsOffset` first
    // keeps the subtraction from going below zero. A chunk starting two bytes before the flags
    // holds them only if it has at least three bytes.
    if (chunk.section == 0 && chunk.offset <= flagsOffset && flagsOffset - chunk.offset < chunk.bytes.size()) {
        const std::uint8_t flags = chunk.bytes[flagsOffset - chunk.offset];
        const bool asks = wire::WireTileDescriptorFlags{flags}.contains(wire::WireTileDescriptorFlags::receiptRequested());
        asksForReceipt_.store(asks, std::memory_order_relaxed);
    }
    if (inner_ != nullptr) {
        inner_->write(chunk);
    }
}

// Folds a change into the record and returns the full overlay after it, not just the change. No
// picture empties the record.
ComposedOverlay OverlayTapRecord::apply(const std::optional<OverlayPicture>& picture) {
    if (!picture) {
        size = PixelSize{};
        regions.clear();
        validTiles.reset();
        return ComposedOverlay{PixelSize{}, FrameSequenceNumber{}, std::nullopt, OverlayContent{OverlayContent::Regions{}}};
    }
    if (picture->size != size) {
        // The kept regions were laid out for the old canvas size and do not fit the new one.
        regions.clear();
        size = picture->size;
    }
    if (picture->validTiles) {
        validTiles = picture->validTiles;
    }
    if (std::holds_alternative<OverlayContent::Whole>(picture->content.value)) {
        regions.clear();
        return ComposedOverlay{picture->size, picture->sequence, validTiles, picture->content};
    }
    for (const OverlayRegion& region : std::get<OverlayContent::Regions>(picture->content.value).regions) {
        // A region without contents is a removal. With regions 1 and 2 on record, a change that
        // blanks 2 and fills 3 leaves 1 and 3.
        if (region.contents) {
            regions[region.index] = region;
        } else {
            regions.erase(region.index);
        }
    }
    OverlayContent::Regions whole;
    whole.regions.reserve(regions.size());
    for (const auto& [index, region] : regions) {
        whole.regions.push_back(region);
    }
    return ComposedOverlay{picture->size, picture->sequence, validTiles, OverlayContent{std::move(whole)}};
}

DisplayTileState::DisplayTileState(const DisplayTileParts& parts)
    : assembler(parts.assembler), overlay(parts.overlay), stageTile(parts.stageTile) {
    // Reserved up front; `tileFinished` drops the oldest entry at capacity, so the list never has
    // to grow.
    unreceipted.reserve(unreceiptedCapacity);
}

std::optional<OverlayDrawable> DisplayTileState::drawable() const {
    if (!grid) {
        return std::nullopt;
    }
    return OverlayDrawable::make(*grid, stageTile);
}

// Answers true only when a tile layer is set up again within the generation that was already
// running. A profile without a tile layer closes the stream if there was one and answers false.
bool DisplayTileState::configure(const StreamProfile& profile, CaptureGeneration generation, DisplayTileSteps& into) {
    std::optional<wire::WireTileBlock> block;
    if (profile.tileLayer) {
        block = wireTileBlock(*profile.tileLayer);
    }
    // Nothing that matters to the tiles has changed, so a running pairing and the shown picture
    // are left alone.
    if (block && stream && stream->tiles == *block && stream->colourTags == profile.colourTags &&
        stream->generation == generation && level && *level == profile.level) {
        return false;
    }
    // Both are read before `stream` is replaced below.
    const bool hadSameGeneration = stream && stream->generation == generation;
    const bool hadStream = stream.has_value();
    // Runs ahead of the new setup so that a held frame is presented and the old picture taken down
    // before the `Prepare` or `Close` step.
    clear(into);
    level = profile.level;
    if (block) {
        stream = TileOverlayStream{*block, profile.colourTags, generation, stageTile};
        grid = profile.tileLayer->grid();
    } else {
        stream.reset();
        grid.reset();
    }
    tileFrame.reset();
    lastVideoShown.reset();
    if (!block) {
        if (hadStream) {
            append(into, DisplayTileStep::Close{});
        }
    } else {
        append(into, DisplayTileStep::Prepare{*stream});
    }
    return hadSameGeneration && block.has_value();
}

// Drops the pairing and takes down what is shown. A held video frame is already complete, so it is
// presented without a tile change; `stop` abandons it instead.
void DisplayTileState::clear(DisplayTileSteps& into) {
    if (pairing) {
        if (auto* held = std::get_if<Held>(&pairing->stage)) {
            append(into, DisplayTileStep::HoldTimer{TimerRequest::cancel()});
            append(into, DisplayTileStep::Present{held->frame, held->assembler, std::nullopt});
        }
    }
    hidden.reset();
    pairing.reset();
    if (overlayShown || pictureShown) {
        append(into, DisplayTileStep::Show{std::nullopt});
    }
    overlayShown = false;
    pictureShown = false;
}

void DisplayTileState::videoHeaderArrived(const wire::FrameHeader& header, DisplayTileSteps& into) {
    if (!stream || !grid) {
        return;
    }
    // A newer video ends the wait of the previous one, so its held frame is presented before
    // anything of the new frame.
    endHold(true, into);
    if (pairing) {
        // This change was waiting for a video that has not finished. It is shown by itself,
        // because dropping the pairing would lose it.
        if (auto* ready = std::get_if<Ready>(&pairing->stage)) {
            overlayShown = true;
            append(into, DisplayTileStep::Show{std::move(ready->picture)});
        }
    }
    pairing.reset();
    if (!header.tileInvalidation) {
        return;
    }
    const wire::WireTileInvalidation& invalidation = *header.tileInvalidation;
    std::optional<TileBitmap> named;
    if (invalidation.bitmap && stream->tiles.admits(invalidation)) {
        named = TileRegions::bitmap(grid->tileCount(), *invalidation.bitmap);
    }
    // Without a bitmap that is admitted and readable, every tile counts as invalid, so no outdated
    // tile is left standing.
    if (!named) {
        named = grid->allTiles();
    }
    const FrameSequenceNumber sequence(header.sequence);
    if (stream->tiles.overlay) {
        append(into, DisplayTileStep::Invalidate{*named, sequence});
        // The step above took a copy, since the pairing needs the bitmap to blank those regions if
        // the hold ends early. The pairing starts out not accepted, and until it is accepted
        // neither side waits for the other.
        pairing = Pairing{sequence, std::move(*named), false, Receiving{}};
    } else {
        append(into, DisplayTileStep::Invalidate{std::move(*named), sequence});
    }
}

// Presents the finished frame with its tile change if that is ready, holds it if the change is
// still on its way, and otherwise presents it at once.
void DisplayTileState::videoFinished(const FrameInProgress& frame, const std::shared_ptr<FrameAssembler>& by,
                                     DisplayTileSteps& into) {
    const FrameSequenceNumber sequence(frame.sequence);
    if (pairing && pairing->isAccepted && pairing->sequence == sequence) {
        if (auto* ready = std::get_if<Ready>(&pairing->stage)) {
            OverlayPicture change = std::move(ready->picture);
            pairing.reset();
            overlayShown = true;
            append(into, DisplayTileStep::Present{frame, by, std::move(change)});
            return;
        }
        // The timer bounds the wait: the frame goes out with its change through `changePrepared`,
        // or without it through `endHold`.
        pairing->stage = Held{frame, by};
        addSaturating(window.figures.holds, 1);
        append(into, DisplayTileStep::HoldTimer{TimerRequest::schedule(holdTime)});
        return;
    }
    std::optional<OverlayPicture> change;
    if (stream) {
        lastVideoShown = sequence;
        if (pictureShown && grid) {
            if (const auto canvas = drawable()) {
                // A `Whole` without a lease is an empty picture. Sending it with the frame takes
                // the old picture down in the same step that shows the new video.
                change = OverlayPicture{canvas->size,         stream->generation, sequence,
                                        OverlayContent{OverlayContent::Whole{}}, TimeSpan::zero, std::nullopt,
                                        std::nullopt};
                pictureShown = false;
            }
        }
    }
    append(into, DisplayTileStep::Present{frame, by, std::move(change)});
}

void DisplayTileState::endHold(bool cancellingTimer, DisplayTileSteps& into) {
    if (!pairing || !std::holds_alternative<Held>(pairing->stage)) {
        return;
    }
    // Moved out before the reset, because the frame, its assembler and the named tiles are still
    // needed below.
    Pairing ended = std::move(*pairing);
    pairing.reset();
    // Counts every hold that ends here, also one ended by the next video header.
    addSaturating(window.figures.timerEnds, 1);
    if (cancellingTimer) {
        append(into, DisplayTileStep::HoldTimer{TimerRequest::cancel()});
    }
    std::optional<OverlayPicture> change;
    if (stream && grid) {
        if (const auto canvas = drawable()) {
            // Regions with null contents are removals, so the video does not appear under tiles it
            // has made invalid.
            OverlayContent::Regions blanks;
            TileRegions::forEachRegion(*grid, ended.named, [&](std::int64_t region) {
                blanks.regions.push_back(OverlayRegion{region, canvas->rect(region), nullptr});
            });
            change = OverlayPicture{canvas->size,   stream->generation, ended.sequence, OverlayContent{std::move(blanks)},
                                    TimeSpan::zero, std::nullopt,       std::nullopt};
        }
    }
    // Tiles from successive ended holds add up, and the latest sequence decides when they return.
    // If holds for 7 and 9 end, the tiles of both stay hidden until an unpaired change for 9 or
    // later is prepared; one for 8 does not lift them.
    if (hidden) {
        hidden->tiles.formUnion(ended.named);
        hidden->until = ended.sequence;
    } else {
        hidden = Hidden{ended.named, ended.sequence};
    }
    auto& held = std::get<Held>(ended.stage);
    append(into, DisplayTileStep::Present{held.frame, std::move(held.assembler), std::move(change)});
}

void DisplayTileState::recordComposeFigures(const OverlayPicture& picture) {
    // A zero time means there is nothing to measure, as in the blank pictures built here, and
    // would pull the recorded times down.
    if (picture.composeTime > TimeSpan::zero) {
        window.composeTimes.record(picture.composeTime);
    }
    if (picture.footprint) {
        window.figures.footprint = std::max(window.figures.footprint, *picture.footprint);
    }
}

// Takes the tile change made for video `forVideo`. It joins the held frame, waits as `Ready` for a
// video still being received, or is shown at once when there is no accepted pairing to wait for.
void DisplayTileState::changePrepared(const OverlayPicture& picture, FrameSequenceNumber forVideo,
                                      DisplayTileSteps& into) {
    recordComposeFigures(picture);
    if (!stream || !stream->tiles.overlay) {
        return;
    }
    if (pairing && pairing->sequence == forVideo) {
        if (auto* held = std::get_if<Held>(&pairing->stage)) {
            // Taken out first, because resetting the pairing destroys the stage it lives in.
            Held frame = std::move(*held);
            pairing.reset();
            overlayShown = true;
            append(into, DisplayTileStep::HoldTimer{TimerRequest::cancel()});
            append(into, DisplayTileStep::Present{frame.frame, std::move(frame.assembler), picture});
            return;
        }
        if (std::holds_alternative<Receiving>(pairing->stage) && pairing->isAccepted) {
            pairing->stage = Ready{picture};
            return;
        }
        // For example, the video was abandoned: the change has nothing to wait for and is shown
        // below by itself.
        pairing.reset();
    }
    if (hidden && forVideo >= hidden->until) {
        hidden.reset();
    }
    overlayShown = true;
    append(into, DisplayTileStep::Show{picture});
}

void DisplayTileState::pictureComposed(const OverlayPicture& picture, DisplayTileSteps& into) {
    recordComposeFigures(picture);
    if (!stream) {
        return;
    }
    if (stream->tiles.overlay) {
        // Works on a copy, because hidden regions are stripped from it. They would otherwise bring
        // back tiles that a later video has already invalidated.
        OverlayPicture shown = picture;
        if (hidden && grid) {
            if (auto* regions = std::get_if<OverlayContent::Regions>(&shown.content.value)) {
                for (OverlayRegion& region : regions->regions) {
                    // The range check comes first, so `meets` is asked only about regions the grid
                    // has.
                    if (region.index >= 0 && region.index < TileRegions::count(*grid) &&
                        TileRegions::meets(*grid, region.index, hidden->tiles)) {
                        region.contents.reset();
                    }
                }
            }
        }
        overlayShown = true;
        append(into, DisplayTileStep::Show{std::move(shown)});
        return;
    }
    const auto* whole = std::get_if<OverlayContent::Whole>(&picture.content.value);
    if (whole == nullptr) {
        return;
    }
    if (whole->lease) {
        // An older picture must not cover a newer video. After video 12, a picture for 11 is
        // dropped and one for 12 is shown.
        if (lastVideoShown && picture.sequence < *lastVideoShown) {
            return;
        }
        pictureShown = true;
        append(into, DisplayTileStep::Show{picture});
        return;
    }
    // An empty picture only takes down one that is showing; otherwise there is nothing to do.
    if (pictureShown) {
        pictureShown = false;
        append(into, DisplayTileStep::Show{picture});
    }
}

// The video of an accepted pairing will not be finished. A change already waiting for it is shown
// alone; otherwise the pairing is marked not accepted, so a change that comes later does not wait.
void DisplayTileState::videoAbandoned(DisplayTileSteps& into) {
    if (!pairing || !pairing->isAccepted) {
        return;
    }
    if (auto* ready = std::get_if<Ready>(&pairing->stage)) {
        OverlayPicture picture = std::move(ready->picture);
        pairing.reset();
        overlayShown = true;
        append(into, DisplayTileStep::Show{std::move(picture)});
        return;
    }
    pairing->isAccepted = false;
}

// Closes the tile frame in progress and says whether it was accepted and whether a receipt is due.
// A header with another sequence changes nothing. Bytes are counted for refused frames too, and a
// refused frame that asks for a receipt still gets one.
DisplayTileState::TileFinish DisplayTileState::tileFinished(const wire::FrameHeader& header) {
    if (!tileFrame || tileFrame->header.sequence != header.sequence) {
        return {};
    }
    const TileFrame frame = std::move(*tileFrame);
    tileFrame.reset();
    addSaturating(window.figures.tileBytes, cappedBodyLength(header));
    const bool asksForReceipt = frame.tap && frame.tap->asksForReceipt();
    if (frame.isAccepted) {
        addSaturating(window.figures.tileUpdates, 1);
        if (!asksForReceipt) {
            // At capacity the oldest entry makes room. The stamps wait here for
            // `takeUnreceiptedStamps`.
            if (unreceipted.size() >= unreceiptedCapacity) {
                unreceipted.erase(unreceipted.begin());
            }
            unreceipted.push_back({header.sequence, stampsCarriedBy(header)});
            return {true, std::nullopt};
        }
    } else {
        addSaturating(window.figures.refusedUpdates, 1);
        if (!asksForReceipt) {
            return {};
        }
    }
    addSaturating(window.figures.receipts, 1);
    return {frame.isAccepted,
            DisplayPipelineEvent::tilesReceived(CaptureGeneration(header.captureGeneration),
                                                FrameSequenceNumber(header.sequence))};
}

std::optional<FrameStageStamps> DisplayTileState::takeUnreceiptedStamps(std::uint64_t sequence) {
    std::optional<FrameStageStamps> found;
    for (const Unreceipted& entry : unreceipted) {
        if (entry.sequence == sequence) {
            found = entry.stamps;
            break;
        }
    }
    // Everything up to `sequence` goes, found or not. With 4, 6 and 9 waiting, asking for 6
    // returns its stamps and leaves 9; asking for 7 returns none and also leaves 9.
    std::erase_if(unreceipted, [sequence](const Unreceipted& entry) { return entry.sequence <= sequence; });
    return found;
}

void DisplayTileState::failed(DisplayTileSteps& into) {
    clear(into);
    addSaturating(window.figures.failures, 1);
    if (stream) {
        // The stream's setup is kept, so tiles can go on after the reset without another
        // `configure`.
        append(into, DisplayTileStep::Reset{});
    }
}

void DisplayTileState::resize(PixelSize to, DisplayTileSteps& into) {
    if (to == stageTile) {
        return;
    }
    // Stored even without a stream, because the next `configure` builds its stream from it.
    stageTile = to;
    if (stream) {
        stream->stageTile = to;
        append(into, DisplayTileStep::Resize{to});
    }
}

void DisplayTileState::stop(DisplayTileSteps& into) {
    if (pairing) {
        if (auto* held = std::get_if<Held>(&pairing->stage)) {
            // The held frame is given back to its assembler's side as abandoned, not presented,
            // since the display is ending.
            append(into, DisplayTileStep::Abandon{held->assembler});
            append(into, DisplayTileStep::HoldTimer{TimerRequest::cancel()});
        }
    }
    pairing.reset();
    if (overlayShown || pictureShown) {
        append(into, DisplayTileStep::Show{std::nullopt});
    }
    overlayShown = false;
    pictureShown = false;
    if (stream) {
        append(into, DisplayTileStep::Close{});
    }
    // With no stream or grid, later headers and tile changes append no steps until `configure`
    // sets up a new one.
    stream.reset();
    grid.reset();
    tileFrame.reset();
}

} // namespace ov

/*
 * Chooses the next step for a stream that mixes video frames and tile updates. next weighs the
 * slot facts against the ledger's tile states and the budget, and returns one action: video,
 * skipped video, tile update, still request, settle encode, base refresh or idle. The caller
 * reports results back through the other methods, which move the shared state on. Sharpening still
 * tiles is a cycle kept in settle_: none, awaitingStill if a still is used, readyToEncode,
 * encoding, chunks and back to none.
 */
#include "computer/core/stream/tiles/TilePlanner.h"

#include <initializer_list>

namespace ov {

namespace {

/// The smallest of the delays that are present and above zero; none when there is none.
std::optional<TimeSpan> earliest(std::initializer_list<std::optional<TimeSpan>> candidates) noexcept {
    std::optional<TimeSpan> best;
    for (const auto& candidate : candidates) {
        if (candidate && *candidate > TimeSpan::zero && (!best || *candidate < *best)) {
            best = candidate;
        }
    }
    return best;
}

} // namespace

// Room for the whole grid is reserved once, so ranking on each step reuses this storage.
TilePlanner::TilePlanner(TileLayerProfile profile, TileBudget budget, bool listsInvalidatedTiles)
    : profile_(profile), ledger_(profile.grid(), listsInvalidatedTiles), budget_(std::move(budget)),
      eligibleSeen_(profile.grid().emptyBitmap()) {
    ranked_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(profile.grid().tileCount(), 0)));
}

bool TilePlanner::awaitsTiles(const TileSlotFacts& slots) const noexcept {
    return profile_.mode() == TileLayerMode::full && !isHoldingVideo_ && slots.standAloneHanded && !slots.owesVideo;
}

// The order of the tests is the priority: admission, owed video, typed updates, then a waiting
// video frame or, without one, catching up and gap work. Marks are set in the ledger and in
// settle_ while choosing, so an action that is returned must be carried out or reported as
// abandoned.
TilePlannerAction TilePlanner::next(const TileSlotFacts& slots, MonotonicInstant now) {
    if (!slots.admits) {
        return TilePlannerAction::idle(std::nullopt);
    }
    if (slots.owesVideo) {
        return slots.hasFreeSlot ? TilePlannerAction::of(TilePlannerAction::Kind::video)
                                 : TilePlannerAction::idle(std::nullopt);
    }
    if (!slots.standAloneHanded || !slots.hasFreeSlot) {
        return TilePlannerAction::idle(std::nullopt);
    }
    if (profile_.sendsTypedUpdates() && !slots.tileEncodeInFlight && slots.newestCapture) {
        const TileBitmap candidates = ledger_.typedCandidates();
        if (!candidates.isEmpty()) {
            ledger_.rankByDensity(candidates, ranked_);
            const TileBitmap selected = budget_.typedSelection(candidates, ranked_, now);
            // Done even if the budget selects nothing, so the same candidates are not offered
            // again on the next call. The selection may be smaller than the candidates, but all of
            // them lose their fresh mark.
            ledger_.typedRuleLooked(candidates);
            if (!selected.isEmpty()) {
                return TilePlannerAction::update(TileWork::of(
                    ledger_.requested(selected, *slots.newestCapture, TileTier::fast, TileUpdateKind::typed)));
            }
        }
    }
    if (!slots.waitingVideo) {
        if (auto action = catchUp(slots, now)) {
            return std::move(*action);
        }
        return gapWork(slots, now);
    }
    return waitingVideo(*slots.waitingVideo, slots, now);
}

// Decides whether tiles can replace the waiting frame s. Outside full mode, or while video is
// being held, the frame simply goes out as video.
TilePlannerAction TilePlanner::waitingVideo(FrameSequenceNumber s, const TileSlotFacts& slots, MonotonicInstant now) {
    if (profile_.mode() != TileLayerMode::full || isHoldingVideo_) {
        return TilePlannerAction::of(TilePlannerAction::Kind::video);
    }
    // Until changes are known up to s, the stale set could miss some of this frame's changes, and
    // skipping the video would lose them.
    const auto newest = ledger_.newestChangeSequence();
    if (!newest || *newest < s || slots.tileEncodeInFlight) {
        return TilePlannerAction::idle(std::nullopt);
    }
    TileBitmap stale = ledger_.stale();
    // Too much for tiles: this frame goes out as video, and the hold sends the following ones the
    // same way until catchUp ends it.
    if (!budget_.use2Fits(stale, now)) {
        isHoldingVideo_ = true;
        return TilePlannerAction::of(TilePlannerAction::Kind::video);
    }
    // There is nothing left to send for this frame, so it can be left out. The mark makes gapWork
    // refresh the base later.
    if (stale.isEmpty()) {
        skippedSinceVideo_ = true;
        return TilePlannerAction::of(TilePlannerAction::Kind::skipVideo);
    }
    return TilePlannerAction::update(
        TileWork::of(ledger_.requested(stale, s, TileTier::fast, TileUpdateKind::full)));
}

// Ends a hold on video once no large change has come for the dwell time, and sends the stale tiles
// in one update if they fit.
std::optional<TilePlannerAction> TilePlanner::catchUp(const TileSlotFacts& slots, MonotonicInstant now) {
    if (profile_.mode() != TileLayerMode::full || !isHoldingVideo_) {
        return std::nullopt;
    }
    // A time before the last large change counts as not yet elapsed, so a clock value out of order
    // cannot end the hold early.
    if (lastLargeChangeAt_ && (now < *lastLargeChangeAt_ || now - *lastLargeChangeAt_ < dwell)) {
        return std::nullopt;
    }
    // The hold ends even if no update follows here; the next waiting frame is then tried with
    // tiles again.
    isHoldingVideo_ = false;
    TileBitmap stale = ledger_.stale();
    if (slots.tileEncodeInFlight || stale.isEmpty() || !budget_.use2Fits(stale, now) || !slots.newestCapture) {
        return std::nullopt;
    }
    return TilePlannerAction::update(
        TileWork::of(ledger_.requested(stale, *slots.newestCapture, TileTier::fast, TileUpdateKind::catchUp)));
}

// Uses the time in which no video frame waits. r1 is the delay until the hold can end and r2 the
// delay until a base refresh is due; the idle answers pass on the smallest positive delay so that
// the caller knows when to ask again.
TilePlannerAction TilePlanner::gapWork(const TileSlotFacts& slots, MonotonicInstant now) {
    std::optional<TimeSpan> r1;
    if (isHoldingVideo_) {
        r1 = lastLargeChangeAt_ ? dwell - (now - *lastLargeChangeAt_) : TimeSpan::zero;
    }
    if (slots.waitingVideo || slots.videoEncodesInFlight > gapVideoEncodeLimit) {
        return TilePlannerAction::idle(r1);
    }
    // With no change recorded yet the picture counts as quiet for long enough.
    const TimeSpan quiet = ledger_.newestChangeAt() ? now - *ledger_.newestChangeAt() : settleStillness;
    // Comes before the check for a running tile encode, so the refresh does not wait for one.
    // Clearing the mark limits it to one refresh until another frame is skipped.
    if (profile_.refreshesBase() && skippedSinceVideo_ && quiet >= settleStillness) {
        skippedSinceVideo_ = false;
        return TilePlannerAction::of(TilePlannerAction::Kind::baseRefresh);
    }
    if (slots.tileEncodeInFlight) {
        return TilePlannerAction::idle(r1);
    }
    std::optional<TimeSpan> r2;
    if (profile_.refreshesBase() && skippedSinceVideo_) {
        r2 = settleStillness - quiet;
    }
    switch (settle_.kind) {
    case TileSettleState::Kind::readyToEncode: {
        // Copied because settle_ is replaced next. The copy kept in settle_ lets settleEncoded and
        // settleFailed recognise their ticket.
        TileUpdateTicket ticket = *settle_.ticket;
        const bool fromStill = settle_.fromStill;
        settle_ = TileSettleState::of(TileSettleState::Kind::encoding, ticket);
        return TilePlannerAction::settleEncode(std::move(ticket), fromStill);
    }
    case TileSettleState::Kind::chunks: {
        if (!slots.receiptCreditAvailable) {
            return TilePlannerAction::idle(earliest({r1, r2}));
        }
        // A copy is needed: nextChunk replaces settle_ while it is still reading the ticket.
        const TileUpdateTicket ticket = *settle_.ticket;
        if (auto chunk = nextChunk(ticket)) {
            return TilePlannerAction::update(TileWork::of(std::move(*chunk)));
        }
        return TilePlannerAction::idle(earliest({r1, r2, budget_.interval()}));
    }
    case TileSettleState::Kind::none: return startSettle(slots, now, r1, r2);
    case TileSettleState::Kind::awaitingStill:
    case TileSettleState::Kind::encoding: return TilePlannerAction::idle(earliest({r1, r2}));
    }
    return TilePlannerAction::idle(std::nullopt);
}

// Cuts the next part from the encoded settle tiles, densest first, and leaves the rest in settle_.
std::optional<TileUpdateTicket> TilePlanner::nextChunk(const TileUpdateTicket& ticket) {
    // Tiles that were invalidated or have changed since the encode are outdated. With content 20
    // and tiles 3, 4 and 5, a change of tile 4 at 21 abandons 4 and leaves 3 and 5 to send.
    // Abandoning clears the pending mark, so tile 4 can be picked up again.
    TileBitmap overtaken = ledger_.superseded(ticket);
    overtaken.formUnion(ledger_.changed(ticket.content, ticket.tiles));
    if (!overtaken.isEmpty()) {
        ledger_.abandoned(ticket.narrowed(overtaken));
    }
    const TileBitmap rest = ticket.tiles.subtracting(overtaken);
    ledger_.rankByDensity(rest, ranked_);
    const TileBitmap chunk = budget_.chunkSelection(ranked_, ticket.tier);
    const auto remaining = [&](TileBitmap tiles) {
        if (tiles.isEmpty()) {
            settle_ = TileSettleState::none();
        } else {
            settle_ = TileSettleState::of(TileSettleState::Kind::chunks,
                                          TileUpdateTicket{ticket.epoch, ticket.content, ticket.tier, ticket.kind,
                                                           std::move(tiles)});
        }
    };
    // Outdated tiles are gone from settle_ even when the budget allows no chunk now, so they are
    // not abandoned a second time.
    if (chunk.isEmpty()) {
        remaining(rest);
        return std::nullopt;
    }
    remaining(rest.subtracting(chunk));
    return TileUpdateTicket{ticket.epoch, ticket.content, ticket.tier, ticket.kind, chunk};
}

// Starts a settle only after the eligible set has stopped growing for settleStillness, so that
// tiles coming to rest one after another share one encode.
TilePlannerAction TilePlanner::startSettle(const TileSlotFacts& slots, MonotonicInstant now, std::optional<TimeSpan> r1,
                                           std::optional<TimeSpan> r2) {
    settle_ = TileSettleState::none();
    TileBitmap eligible = ledger_.settleEligible(now, settleStillness, profile_.settleTier());
    MonotonicInstant grewAt = now;
    // A set that shrinks or stays keeps its clock; a tile not seen last time restarts it. After
    // {1, 2}, the set {1} keeps the time, and a return to {1, 2} starts it anew.
    if (eligible.isSubset(eligibleSeen_) && eligibleGrewAt_) {
        grewAt = *eligibleGrewAt_;
    } else {
        eligibleGrewAt_ = now;
    }
    eligibleSeen_ = eligible;
    std::optional<TimeSpan> r3;
    if (const auto due = ledger_.nextEligibility(now, settleStillness)) {
        r3 = *due - now;
    }
    const auto newestChange = ledger_.newestChangeSequence();
    if (eligible.isEmpty() || !newestChange || !slots.newestCapture) {
        return TilePlannerAction::idle(earliest({r1, r2, r3}));
    }
    if (!(now < grewAt) && now - grewAt >= settleStillness) {
        // A still is requested under the number of the newest change, a direct encode under that
        // of the newest capture. Either way requested marks the tiles as pending at once, so they
        // drop out of settleEligible meanwhile.
        if (profile_.usesStill() && !rawStreamIsLive) {
            TileUpdateTicket ticket =
                ledger_.requested(eligible, *newestChange, profile_.settleTier(), TileUpdateKind::settle);
            settle_ = TileSettleState::of(TileSettleState::Kind::awaitingStill, ticket);
            return TilePlannerAction::requestStill(std::move(ticket));
        }
        TileUpdateTicket ticket =
            ledger_.requested(eligible, *slots.newestCapture, profile_.settleTier(), TileUpdateKind::settle);
        settle_ = TileSettleState::of(TileSettleState::Kind::encoding, ticket);
        return TilePlannerAction::settleEncode(std::move(ticket), false);
    }
    return TilePlannerAction::idle(earliest({r1, r2, settleStillness - (now - grewAt)}));
}

void TilePlanner::noteChanges(const TileChanges& changes, FrameSequenceNumber sequence, MonotonicInstant now) {
    ledger_.noteChanges(changes, sequence, now);
    // Only a change too big for a tile update restarts the dwell time; smaller ones do not prolong
    // a hold on video.
    if (profile_.mode() == TileLayerMode::full && !changes.tiles.isEmpty() && !budget_.use2Fits(changes.tiles, now)) {
        lastLargeChangeAt_ = now;
    }
}

// The video frame brings the base up to date, so the refresh owed for skipped frames lapses.
TileInvalidation TilePlanner::videoHandedOff(FrameSequenceNumber sequence) {
    skippedSinceVideo_ = false;
    return ledger_.invalidation(sequence);
}

TileBitmap TilePlanner::updateHandedOff(const TileUpdateTicket& ticket, const std::optional<TileBitmap>& tiles) {
    // A full update takes the place of a video frame, so the base is behind from here on, as after
    // a skipped frame.
    if (ticket.kind == TileUpdateKind::full) {
        skippedSinceVideo_ = true;
    }
    return ledger_.handedOff(ticket, tiles);
}

void TilePlanner::updateAbandoned(const TileUpdateTicket& ticket) {
    ledger_.abandoned(ticket);
    // Only the ticket now being encoded ends the settle; giving up a single chunk leaves the
    // remaining chunks in place.
    if (settle_.is(TileSettleState::Kind::encoding, ticket)) {
        settle_ = TileSettleState::none();
    }
}

void TilePlanner::measured(const TileUpdateTicket& ticket, std::int64_t bytes, TimeSpan computerTime,
                           TimeSpan packingTime, MonotonicInstant now) {
    budget_.measured(ticket, bytes, computerTime, packingTime, now);
    // Only updates that stand in for video can start a hold. A typed or settle update that
    // overruns does not.
    if ((ticket.kind == TileUpdateKind::full || ticket.kind == TileUpdateKind::catchUp) &&
        profile_.mode() == TileLayerMode::full && budget_.overruns(bytes)) {
        isHoldingVideo_ = true;
    }
}

// Ignored unless a still is awaited, for instance when a reset came first. The encode itself
// starts with the next gapWork.
void TilePlanner::stillArrived() {
    if (settle_.kind == TileSettleState::Kind::awaitingStill) {
        settle_.kind = TileSettleState::Kind::readyToEncode;
        settle_.fromStill = true;
    }
}

// A refusal does not cancel the settle: the same ticket is encoded, but not from a still.
void TilePlanner::stillRefused() {
    if (settle_.kind == TileSettleState::Kind::awaitingStill) {
        settle_.kind = TileSettleState::Kind::readyToEncode;
        settle_.fromStill = false;
    }
}

void TilePlanner::settleFailed(const TileUpdateTicket& ticket) {
    if (!settle_.is(TileSettleState::Kind::encoding, ticket)) {
        return;
    }
    ledger_.abandoned(ticket);
    settle_ = TileSettleState::none();
}

// Splits the encoded tiles three ways: dropped ones are abandoned, those better left to video are
// marked as held, and the rest wait as chunks. A ticket other than the one being encoded is
// ignored.
void TilePlanner::settleEncoded(const TileUpdateTicket& ticket, const TileBitmap& kept,
                                const std::vector<std::uint16_t>& density, const std::vector<TileFidelity>& fidelity) {
    if (!settle_.is(TileSettleState::Kind::encoding, ticket)) {
        return;
    }
    const TileBitmap keptTiles = kept.intersection(ticket.tiles);
    const TileBitmap dropped = ticket.tiles.subtracting(keptTiles);
    if (!dropped.isEmpty()) {
        ledger_.abandoned(ticket.narrowed(dropped));
    }
    // density and fidelity must follow the order of keptTiles, without gaps for dropped tiles.
    // With tiles 2, 5 and 9 kept and fidelity[1] preferring video, tile 5 is held and 2 and 9
    // become chunks.
    ledger_.noteDensity(keptTiles, density);
    TileBitmap video = ledger_.grid().emptyBitmap();
    std::size_t k = 0;
    keptTiles.forEach([&](std::int64_t tile) {
        if (k < fidelity.size() && fidelity[k].prefersVideo()) {
            video.insert(tile);
        }
        ++k;
    });
    if (!video.isEmpty()) {
        ledger_.heldByVideo(ticket.narrowed(video));
    }
    settle_ = TileSettleState::of(TileSettleState::Kind::chunks,
                                  TileUpdateTicket{ticket.epoch, ticket.content, ticket.tier, ticket.kind,
                                                   keptTiles.subtracting(video)});
}

// The new epoch makes the ledger ignore tickets still under way, and clearing settle_ makes late
// settle results fall through. budget_ is left as it is, so what it has measured outlives the
// reset.
void TilePlanner::reset(TileResetCause cause) {
    ledger_.reset(cause);
    settle_ = TileSettleState::none();
    isHoldingVideo_ = false;
    skippedSinceVideo_ = false;
    eligibleSeen_.removeAll();
    eligibleGrewAt_.reset();
    lastLargeChangeAt_.reset();
}

} // namespace ov

/*
 * Keeps one record per tile of a grid and works out from sequence numbers which tiles the display
 * shows correctly, which need an update and which a video frame must make it drop. Change reports
 * enter through noteChanges; requested then marks tiles as pending and makes a ticket, which comes
 * back through handedOff, abandoned or heldByVideo. A video frame goes through invalidation, which
 * forgets the shown content of the tiles it has dropped. reset raises the epoch, so tickets made
 * before it no longer alter the records.
 */
#include "computer/core/stream/tiles/TileLedger.h"

#include <algorithm>

namespace ov {

namespace {

// A region is large only above this count: 64 tiles are not, 65 are.
constexpr std::int64_t largeRegionTiles = 64;

// A pending update is expected to cover the open change, so it hides the tile from the stale set
// until a newer change arrives. With pending 5 and a change at 7 the tile is stale again; with
// nothing after 5 it is not.
bool isStale(const TileRecord& r) noexcept { return r.firstUncovered && (!r.pending || r.firstChangeAfterPending); }

} // namespace

// Treats the whole set as a single region, however scattered its tiles are. The count has to be
// read before the bitmap is moved from.
TileChanges TileChanges::of(TileBitmap tiles) {
    TileChanges changes;
    changes.largestRegion = tiles.count();
    if (changes.largestRegion > largeRegionTiles) {
        changes.largeTiles = tiles;
    }
    changes.tiles = std::move(tiles);
    return changes;
}

// Rectangles are judged one by one, not by their union: two of 40 tiles each give a largestRegion
// of 40 and no largeTiles, even where they cover 80 tiles together. An empty list means that
// nothing changed, unlike a missing one.
TileChanges TileChanges::of(const std::optional<std::vector<PixelRect>>& dirtyRectangles, const TileGrid& grid) {
    if (!dirtyRectangles) {
        return of(grid.allTiles());
    }
    TileChanges changes;
    changes.tiles = grid.emptyBitmap();
    for (const PixelRect& rect : *dirtyRectangles) {
        const TileBitmap region = grid.tiles(rect);
        const std::int64_t count = region.count();
        changes.tiles.formUnion(region);
        if (count > largeRegionTiles) {
            if (changes.largeTiles) {
                changes.largeTiles->formUnion(region);
            } else {
                changes.largeTiles = region;
            }
        }
        changes.largestRegion = std::max(changes.largestRegion, count);
    }
    return changes;
}

// The tile count is clamped to zero before the cast, which would turn a negative one into a huge
// size. The records start with firstUncovered set, so a new ledger reports the whole grid as
// stale.
TileLedger::TileLedger(TileGrid grid, bool listsInvalidatedTiles)
    : grid_(grid), listsInvalidatedTiles_(listsInvalidatedTiles),
      records_(static_cast<std::size_t>(std::max<std::int64_t>(grid.tileCount(), 0))), fresh_(grid.emptyBitmap()) {}

// Reports must come in sequence order: one older than the newest is dropped whole, while a
// repeated number is taken again. The first pass updates the records and collects the busy tiles,
// the second decides freshness from them.
void TileLedger::noteChanges(const TileChanges& changes, FrameSequenceNumber s, MonotonicInstant now) {
    if (newestChangeSequence_ && s < *newestChangeSequence_) {
        return;
    }
    newestChangeSequence_ = s;
    // An empty report still advances the sequence, which tells invalidation that changes are known
    // up to s, but it does not count as movement in the picture.
    if (!changes.tiles.isEmpty()) {
        newestChangeAt_ = now;
    }
    TileBitmap busy = grid_.emptyBitmap();
    changes.tiles.forEach([&](std::int64_t tile) {
        TileRecord* r = record(tile);
        if (!r) {
            return;
        }
        // Has to be read before lastChangeAt is overwritten below. A tile last changed 50 ms ago
        // is quiet, one changed 49 ms ago is not.
        const bool quiet = !r->lastChangeAt || now - *r->lastChangeAt >= persistence;
        // Only the first change after the requested content is kept. With pending 5, changes at 8
        // and 9 leave 8 here, and handedOff later makes that the first uncovered change.
        if (r->pending && *r->pending < s && !r->firstChangeAfterPending) {
            r->firstChangeAfterPending = s;
        }
        // Content of the same sequence already includes this change: content 7 covers a change at
        // 7, but a change at 8 opens a gap there. An older open change stays, as it marks where
        // the gap began.
        if (!r->firstUncovered && (!r->content || *r->content < s)) {
            r->firstUncovered = s;
        }
        // Video was the better choice only for the picture it was judged on, so a newer change
        // makes the tile open to updates again.
        if (r->heldByVideo && *r->heldByVideo < s) {
            r->heldByVideo.reset();
        }
        r->lastChange = s;
        r->lastChangeAt = now;
        r->quietBefore = quiet;
        if (!quiet) {
            busy.insert(tile);
        }
    });
    const std::int64_t columns = grid_.columns();
    const std::int64_t rows = grid_.rows();
    // A second pass is needed because the neighbour test reads busy, which is complete only once
    // the whole report has been recorded.
    changes.tiles.forEach([&](std::int64_t tile) {
        const TileRecord* r = record(tile);
        if (!r) {
            return;
        }
        // A tile is fresh when it changed after a quiet time, lies outside the large regions and
        // touches no busy tile, diagonals included.
        bool joins = !(changes.largeTiles && changes.largeTiles->contains(tile)) && r->quietBefore;
        if (joins) {
            const std::int64_t column = tile % columns;
            const std::int64_t row = tile / columns;
            for (std::int64_t dr = -1; dr <= 1 && joins; ++dr) {
                for (std::int64_t dc = -1; dc <= 1; ++dc) {
                    const std::int64_t c = column + dc;
                    const std::int64_t rr = row + dr;
                    // The column check keeps the search from wrapping to another row. With 10
                    // columns, tile 20 starts row 2; its left neighbour would come out as 19, the
                    // end of row 1.
                    if ((dc != 0 || dr != 0) && c >= 0 && c < columns && rr >= 0 && rr < rows &&
                        busy.contains(rr * columns + c)) {
                        joins = false;
                        break;
                    }
                }
            }
        }
        if (joins) {
            fresh_.insert(tile);
        } else {
            // An earlier fresh mark is withdrawn too, so a tile that goes on changing stops being
            // a typed candidate.
            fresh_.remove(tile);
        }
    });
}

TileBitmap TileLedger::shown() const {
    return select([](const TileRecord& r) { return r.content.has_value(); });
}

TileBitmap TileLedger::pending() const {
    return select([](const TileRecord& r) { return r.pending.has_value(); });
}

TileBitmap TileLedger::stale() const { return select(isStale); }

TileBitmap TileLedger::typedCandidates() const {
    TileBitmap result = fresh_;
    result.forEach([&](std::int64_t tile) {
        const TileRecord* r = tile < static_cast<std::int64_t>(records_.size()) ? &records_[static_cast<std::size_t>(tile)]
                                                                                 : nullptr;
        if (!r || !isStale(*r)) {
            result.remove(tile);
        }
    });
    return result;
}

// A tile may settle when no update is pending, video does not hold it and it has been still long
// enough; one with no recorded change counts as still. It must also have something to gain: no
// content, a lower tier than asked for, or an uncovered change.
TileBitmap TileLedger::settleEligible(MonotonicInstant now, TimeSpan stillness, TileTier tier) const {
    return select([&](const TileRecord& r) {
        return !r.pending && !r.heldByVideo && (!r.lastChangeAt || now - *r.lastChangeAt >= stillness) &&
               (!r.tier || !r.content || *r.tier < tier || r.firstUncovered);
    });
}

// Tiles held by video count as sharp, whatever their tier. The others need content of at least
// this tier with no open change and no pending update.
bool TileLedger::isSharp(TileTier tier) const noexcept {
    return std::all_of(records_.begin(), records_.end(), [&](const TileRecord& r) {
        return r.heldByVideo || (!r.pending && !r.firstUncovered && r.content && r.tier && !(*r.tier < tier));
    });
}

// Looks only at tiles whose stillness has not run out yet, so the result lies after the given
// time. With a stillness of 300 ms, a change 100 ms before gives a time 200 ms ahead.
std::optional<MonotonicInstant> TileLedger::nextEligibility(MonotonicInstant after, TimeSpan stillness) const noexcept {
    std::optional<MonotonicInstant> earliest;
    for (const TileRecord& r : records_) {
        if (!r.pending && r.lastChangeAt && after - *r.lastChangeAt < stillness) {
            const MonotonicInstant due = *r.lastChangeAt + stillness;
            if (!earliest || due < *earliest) {
                earliest = due;
            }
        }
    }
    return earliest;
}

// The densities are matched by position: the k-th value belongs to the k-th tile visited in the
// bitmap. When the list is shorter, the remaining tiles keep their old value.
void TileLedger::noteDensity(const TileBitmap& tiles, const std::vector<std::uint16_t>& density) noexcept {
    std::size_t k = 0;
    tiles.forEach([&](std::int64_t tile) {
        if (k < density.size()) {
            if (TileRecord* r = record(tile)) {
                r->density = density[k];
            }
        }
        // Counts tiles without a record as well, or the later values would shift to the wrong
        // tiles.
        ++k;
    });
}

std::uint16_t TileLedger::density(std::int64_t tile) const noexcept {
    return tile >= 0 && static_cast<std::size_t>(tile) < records_.size() ? records_[static_cast<std::size_t>(tile)].density
                                                                          : 0;
}

void TileLedger::rankByDensity(const TileBitmap& tiles, std::vector<std::int64_t>& into) const {
    into.clear();
    tiles.forEach([&](std::int64_t tile) { into.push_back(tile); });
    // Equal densities by ascending index: a total order, so an unstable sort that allocates nothing will do.
    std::sort(into.begin(), into.end(), [&](std::int64_t a, std::int64_t b) {
        const std::uint16_t da = density(a);
        const std::uint16_t db = density(b);
        return da != db ? da > db : a < b;
    });
}

std::vector<std::int64_t> TileLedger::rankedByDensity(const TileBitmap& tiles) const {
    std::vector<std::int64_t> ranked;
    rankByDensity(tiles, ranked);
    return ranked;
}

// Strictly later: a tile last changed at 5 is not in the result for after = 5.
TileBitmap TileLedger::changed(FrameSequenceNumber after, const TileBitmap& among) const {
    TileBitmap result = among;
    among.forEach([&](std::int64_t tile) {
        const bool later = tile < static_cast<std::int64_t>(records_.size()) &&
                           records_[static_cast<std::size_t>(tile)].lastChange &&
                           *records_[static_cast<std::size_t>(tile)].lastChange > after;
        if (!later) {
            result.remove(tile);
        }
    });
    return result;
}

std::optional<TileTier> TileLedger::tier(std::int64_t tile) const noexcept {
    if (tile < 0 || static_cast<std::size_t>(tile) >= records_.size()) {
        return std::nullopt;
    }
    const TileRecord& r = records_[static_cast<std::size_t>(tile)];
    return r.content ? r.tier : std::nullopt;
}

// A tile has room for one pending update, so a new request replaces the old one. The earlier
// ticket then no longer matches in handedOff and cannot clear the newer request.
TileUpdateTicket TileLedger::requested(const TileBitmap& tiles, FrameSequenceNumber content, TileTier tier,
                                       TileUpdateKind kind) {
    tiles.forEach([&](std::int64_t tile) {
        if (TileRecord* r = record(tile)) {
            r->pending = content;
            r->firstChangeAfterPending.reset();
        }
    });
    return TileUpdateTicket{epoch_, content, tier, kind, tiles};
}

// Lists the ticket's tiles that a later video frame has told the display to drop. For a ticket of
// an earlier epoch that is the whole ticket.
TileBitmap TileLedger::superseded(const TileUpdateTicket& ticket) const {
    if (ticket.epoch != epoch_) {
        return ticket.tiles;
    }
    TileBitmap result = ticket.tiles;
    ticket.tiles.forEach([&](std::int64_t tile) {
        const bool overtaken = tile < static_cast<std::int64_t>(records_.size()) &&
                               records_[static_cast<std::size_t>(tile)].lastInvalidation &&
                               *records_[static_cast<std::size_t>(tile)].lastInvalidation > ticket.content;
        if (!overtaken) {
            result.remove(tile);
        }
    });
    return result;
}

// Takes the update as shown and returns the tiles where it counts. No bitmap means that the whole
// ticket was sent; an empty one means that none of it was.
TileBitmap TileLedger::handedOff(const TileUpdateTicket& ticket, const std::optional<TileBitmap>& tiles) {
    TileBitmap answer = grid_.emptyBitmap();
    if (ticket.epoch != epoch_) {
        return answer;
    }
    const TileBitmap sent = tiles ? tiles->intersection(ticket.tiles) : ticket.tiles;
    ticket.tiles.forEach([&](std::int64_t tile) {
        TileRecord* r = record(tile);
        if (!r) {
            return;
        }
        // False when a later request has replaced this one; its pending mark must then stay.
        const bool isPendingUpdate = r->pending == ticket.content;
        if (!sent.contains(tile)) {
            if (isPendingUpdate) {
                r->pending.reset();
                r->firstChangeAfterPending.reset();
            }
            return;
        }
        std::optional<FrameSequenceNumber> uncovered;
        if (isPendingUpdate) {
            uncovered = r->firstChangeAfterPending;
            r->pending.reset();
            r->firstChangeAfterPending.reset();
        } else if (r->lastChange && *r->lastChange > ticket.content) {
            uncovered = ticket.content.next();
        }
        // Late tiles must not undo newer state. Content 5 is refused after an invalidation by 6 or
        // once content 6 is shown, but accepted after an invalidation by 5. The pending mark is
        // already gone either way.
        if ((!r->lastInvalidation || !(*r->lastInvalidation > ticket.content)) &&
            (!r->content || !(*r->content > ticket.content))) {
            r->content = ticket.content;
            r->tier = ticket.tier;
            r->firstUncovered = uncovered;
            answer.insert(tile);
        }
    });
    return answer;
}

// Passes an empty bitmap, not a missing one, so handedOff treats the tiles as unsent and merely
// clears their matching pending marks.
void TileLedger::abandoned(const TileUpdateTicket& ticket) { handedOff(ticket, grid_.emptyBitmap()); }

void TileLedger::heldByVideo(const TileUpdateTicket& ticket) {
    if (ticket.epoch != epoch_) {
        return;
    }
    ticket.tiles.forEach([&](std::int64_t tile) {
        TileRecord* r = record(tile);
        if (!r) {
            return;
        }
        if (r->pending == ticket.content) {
            r->pending.reset();
            r->firstChangeAfterPending.reset();
        }
        // A change after the encoded picture voids the verdict, so the tile keeps its open change
        // and remains due for an update.
        if (!(r->lastChange && *r->lastChange > ticket.content)) {
            r->firstUncovered.reset();
            r->heldByVideo = ticket.content;
        }
    });
}

void TileLedger::invalidate(const TileBitmap& tiles, FrameSequenceNumber by) {
    tiles.forEach([&](std::int64_t tile) {
        TileRecord* r = record(tile);
        if (!r) {
            return;
        }
        // Losing its content must make a tile stale again, or nothing would ask for it anew. Tiles
        // held by video are left out because the video picture is meant to stay there.
        if (!r->heldByVideo && (r->content || r->pending) && !r->firstUncovered) {
            r->firstUncovered = r->firstChangeAfterPending ? r->firstChangeAfterPending : by;
        }
        r->content.reset();
        r->tier.reset();
        // The pending mark stays, but this number lets handedOff refuse an update that is older
        // than the video frame.
        r->lastInvalidation = by;
    });
}

TileInvalidation TileLedger::invalidation(FrameSequenceNumber s) {
    // A list can be trusted only when changes are known up to s. Before the first report, after a
    // reset, with reports behind s or without list support, the display has to drop everything.
    if (!newestChangeSequence_ || owesAll_ || *newestChangeSequence_ < s || !listsInvalidatedTiles_) {
        owesAll_ = false;
        invalidate(grid_.allTiles(), s);
        return TileInvalidation::all();
    }
    // Shown tiles are listed if they miss a change up to s: content 5 with a change at 7 is listed
    // for video 8, not for video 6. An update under way is listed when it is older than s and
    // already outdated by then. Held tiles are listed as soon as they still show content.
    const TileBitmap listed = select([&](const TileRecord& r) {
        if (r.heldByVideo) {
            return r.content.has_value();
        }
        return (r.content && r.firstUncovered && !(*r.firstUncovered > s)) ||
               (r.pending && *r.pending < s && r.firstChangeAfterPending && !(*r.firstChangeAfterPending > s));
    });
    if (listed.isEmpty()) {
        return TileInvalidation::none();
    }
    invalidate(listed, s);
    return TileInvalidation::of(listed);
}

void TileLedger::reset(TileResetCause cause) {
    epoch_ += 1;
    lastResetCause_ = cause;
    owesAll_ = true;
    newestChangeSequence_.reset();
    fresh_.removeAll();
    // Only the time of the last change survives, so tiles that were still need not wait out the
    // stillness again. firstUncovered returns to its default, which makes the grid stale.
    for (TileRecord& r : records_) {
        const auto lastChangeAt = r.lastChangeAt;
        r = TileRecord{};
        r.lastChangeAt = lastChangeAt;
    }
}

} // namespace ov

/*
 * Declares the ledger of tile states and the values that pass through it. A TileChanges report
 * updates the TileRecords, queries turn them into bitmaps of tiles, and a TileInvalidation tells
 * what a video frame removes from the display. The records are indexed by tile number and compared
 * by frame sequence number, so the order of events matters more than the time at which they are
 * reported.
 */
#pragma once

#include "computer/core/stream/tiles/TileBudget.h"
#include "core/blockvideo/PixelRect.h"
#include "core/blockvideo/TileBitmap.h"
#include "core/common/EnumTokens.h"
#include "core/format/TileGrid.h"
#include "core/format/TileVocabulary.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// What a video frame tells the display to drop from its tile layer.
struct TileInvalidation {
    enum class Kind { tiles, none, all };
    Kind kind = Kind::none;
    TileBitmap tiles; ///< only for `tiles`

    // Keeps the kind `tiles` even for an empty bitmap, so such a value does not equal none().
    static TileInvalidation of(TileBitmap tiles) { return {Kind::tiles, std::move(tiles)}; }
    static TileInvalidation none() { return {}; }
    static TileInvalidation all() { return {Kind::all, {}}; }
    friend bool operator==(const TileInvalidation&, const TileInvalidation&) = default;
};

/// One change report of the capture, in tiles.
struct TileChanges {
    TileBitmap tiles;
    // Union of the regions that are large by themselves; absent when there is none.
    std::optional<TileBitmap> largeTiles;
    // Tile count of the largest single region, which can be far below the count of `tiles`.
    std::int64_t largestRegion = 0;

    static TileChanges of(TileBitmap tiles);
    /// No list: the whole picture changed.
    static TileChanges of(const std::optional<std::vector<PixelRect>>& dirtyRectangles, const TileGrid& grid);
    friend bool operator==(const TileChanges&, const TileChanges&) = default;
};

enum class TileResetCause { connection, pictureRequest, captureGeneration, profileChange, failedSend, receiptMissing };
template <>
struct EnumTokens<TileResetCause> {
    // One token per enumerator, in the same order; a cause added or moved above needs the same
    // change here.
    static constexpr std::array<std::string_view, 6> tokens{"connection",  "pictureRequest", "captureGeneration",
                                                            "profileChange", "failedSend",   "receiptMissing"};
};

// State of one tile. content and tier describe what is shown, pending what has been requested, and
// firstUncovered the oldest change that the shown content lacks. content and tier are set and
// cleared together.
struct TileRecord {
    std::optional<FrameSequenceNumber> lastChange;
    std::optional<MonotonicInstant> lastChangeAt;
    // Whether the tile had been unchanged for at least `persistence` when its latest change came.
    bool quietBefore = true;
    // Starts at the first number instead of empty, so a tile that was never shown is already
    // stale.
    std::optional<FrameSequenceNumber> firstUncovered = FrameSequenceNumber::first();
    std::optional<FrameSequenceNumber> content;
    std::optional<TileTier> tier;
    std::optional<FrameSequenceNumber> pending;
    // Becomes firstUncovered once the pending update is handed off; cleared together with pending.
    std::optional<FrameSequenceNumber> firstChangeAfterPending;
    // Number of the last video frame that dropped this tile; updates with older content are
    // refused.
    std::optional<FrameSequenceNumber> lastInvalidation;
    std::uint16_t density = 0;
    // Content number for which video was preferred to a tile; a newer change clears it.
    std::optional<FrameSequenceNumber> heldByVideo;

    friend bool operator==(const TileRecord&, const TileRecord&) = default;
};

/// The bookkeeping of every tile of a block-video stream: changes, requested updates, what the display
/// shows, invalidations by video frames and sharpness. Tickets of an earlier epoch (before a reset) are
/// ignored. The record list is made once; noting changes and the queries allocate nothing.
class TileLedger {
public:
    // A shorter gap between two changes of a tile makes it busy, which also keeps its neighbours
    // from being fresh.
    static constexpr TimeSpan persistence = TimeSpan::milliseconds(std::int64_t{50});

    TileLedger(TileGrid grid, bool listsInvalidatedTiles);

    const TileGrid& grid() const noexcept { return grid_; }
    std::int64_t epoch() const noexcept { return epoch_; }
    std::optional<FrameSequenceNumber> newestChangeSequence() const noexcept { return newestChangeSequence_; }
    std::optional<MonotonicInstant> newestChangeAt() const noexcept { return newestChangeAt_; }
    bool owesAll() const noexcept { return owesAll_; }
    std::optional<TileResetCause> lastResetCause() const noexcept { return lastResetCause_; }
    bool listsInvalidatedTiles() const noexcept { return listsInvalidatedTiles_; }
    const std::vector<TileRecord>& records() const noexcept { return records_; }
    const TileBitmap& fresh() const noexcept { return fresh_; }

    void noteChanges(const TileChanges& changes, FrameSequenceNumber sequence, MonotonicInstant now);

    TileBitmap shown() const;
    TileBitmap pending() const;
    TileBitmap stale() const;
    TileBitmap typedCandidates() const;
    // Spends the fresh mark, so a change is offered to the typed rule once; only a later
    // noteChanges can set it again.
    void typedRuleLooked(const TileBitmap& tiles) noexcept { fresh_.subtract(tiles); }
    TileBitmap settleEligible(MonotonicInstant now, TimeSpan stillness, TileTier tier) const;
    bool isSharp(TileTier tier) const noexcept;
    std::optional<MonotonicInstant> nextEligibility(MonotonicInstant after, TimeSpan stillness) const noexcept;
    void noteDensity(const TileBitmap& tiles, const std::vector<std::uint16_t>& density) noexcept;
    std::uint16_t density(std::int64_t tile) const noexcept;
    std::vector<std::int64_t> rankedByDensity(const TileBitmap& tiles) const;
    /// The same ranking into storage the caller keeps, so that ranking on every step allocates nothing.
    void rankByDensity(const TileBitmap& tiles, std::vector<std::int64_t>& into) const;
    TileBitmap changed(FrameSequenceNumber after, const TileBitmap& among) const;
    std::optional<TileTier> tier(std::int64_t tile) const noexcept;

    TileUpdateTicket requested(const TileBitmap& tiles, FrameSequenceNumber content, TileTier tier, TileUpdateKind kind);
    TileBitmap superseded(const TileUpdateTicket& ticket) const;
    TileBitmap handedOff(const TileUpdateTicket& ticket, const std::optional<TileBitmap>& tiles);
    void heldByVideo(const TileUpdateTicket& ticket);
    void abandoned(const TileUpdateTicket& ticket);
    // Not a plain query: it drops the shown content of the tiles it names and settles the debt in
    // owesAll_. Call it once for each video frame handed off.
    TileInvalidation invalidation(FrameSequenceNumber handingOff);
    void reset(TileResetCause cause);

    friend bool operator==(const TileLedger&, const TileLedger&) = default;

private:
    // Runs the test over the records in index order; the index is the tile number.
    template <class Test>
    TileBitmap select(Test&& test) const {
        TileBitmap result = grid_.emptyBitmap();
        for (std::size_t index = 0; index < records_.size(); ++index) {
            if (test(records_[index])) {
                result.insert(static_cast<std::int64_t>(index));
            }
        }
        return result;
    }
    // Null for a tile outside the grid, which the callers skip.
    TileRecord* record(std::int64_t tile) noexcept {
        return tile >= 0 && static_cast<std::size_t>(tile) < records_.size() ? &records_[static_cast<std::size_t>(tile)]
                                                                                : nullptr;
    }
    void invalidate(const TileBitmap& tiles, FrameSequenceNumber by);

    TileGrid grid_;
    // Copied into each ticket; a difference shows that a reset came in between.
    std::int64_t epoch_ = 0;
    std::optional<FrameSequenceNumber> newestChangeSequence_;
    std::optional<MonotonicInstant> newestChangeAt_;
    // True at the start and after a reset: the next invalidation has to cover the whole grid
    // because the ledger cannot vouch for what the display holds.
    bool owesAll_ = true;
    std::optional<TileResetCause> lastResetCause_;
    bool listsInvalidatedTiles_ = false;
    std::vector<TileRecord> records_;
    // Tiles whose latest change was small and isolated and which the typed rule has not looked at
    // yet.
    TileBitmap fresh_;
};

} // namespace ov

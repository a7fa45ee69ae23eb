/*
 * Declares a planner that is asked for one action at a time and told afterwards what became of it.
 * A caller passes slot facts and the current time to next() and gets a tagged action back.
 * Changes, hand-offs, measurements and encode results then come in through the other methods.
 * Update work and settling are identified by tickets. The ledger, the budget, the settle state and
 * two remembered instants carry over between calls, so the order of reports matters.
 */
#pragma once

#include "computer/core/stream/CompressedFrameAdmission.h"
#include "computer/core/stream/tiles/TileBudget.h"
#include "computer/core/stream/tiles/TileLedger.h"
#include "core/blockvideo/TileEncoderFigures.h"
#include "core/format/TileLayerProfile.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

// The default value is kind none with no ticket, which is also what none() returns.
struct TileSettleState {
    enum class Kind { awaitingStill, readyToEncode, encoding, chunks, none };
    Kind kind = Kind::none;
    std::optional<TileUpdateTicket> ticket;
    bool fromStill = false; ///< readyToEncode

    static TileSettleState none() { return {}; }
    static TileSettleState of(Kind kind, TileUpdateTicket ticket, bool fromStill = false) {
        return {kind, std::move(ticket), fromStill};
    }
    // Both the kind and the ticket must match, so a report about an earlier ticket does not pass
    // for the current one. With no ticket held the answer is false, even when the kind is equal.
    bool is(Kind k, const TileUpdateTicket& t) const noexcept { return kind == k && ticket && *ticket == t; }
    friend bool operator==(const TileSettleState&, const TileSettleState&) = default;
};

/// One update to encode and send.
struct TileWork {
    TileUpdateTicket ticket;
    std::int64_t bands = 1;
    bool requestsReceipt = false;

    static TileWork of(TileUpdateTicket ticket) {
        // The band count and the receipt flag are read before the ticket is moved into the result;
        // reading them after the move would look at a moved-from ticket.
        const std::int64_t bands = TileBudget::bandCount(ticket.kind, ticket.tiles.count());
        // Of the update kinds, settle alone asks for a receipt here.
        const bool receipt = ticket.kind == TileUpdateKind::settle;
        return {std::move(ticket), bands, receipt};
    }
    bool skipsVideo() const noexcept { return ticket.kind == TileUpdateKind::full; }
    friend bool operator==(const TileWork&, const TileWork&) = default;
};

// The factories fill the fields that belong to their kind and leave the others empty. The
// defaulted equality compares all of them, so a stray payload would make two otherwise equal
// actions differ.
struct TilePlannerAction {
    enum class Kind { idle, update, requestStill, settleEncode, video, skipVideo, baseRefresh };
    Kind kind = Kind::idle;
    // May be empty for an idle action too, so a caller has to handle idling with no recheck time.
    std::optional<TimeSpan> recheckAfter; ///< idle
    std::optional<TileWork> work;         ///< update
    // An update carries its ticket inside work, and this field stays empty for it.
    std::optional<TileUpdateTicket> ticket; ///< requestStill, settleEncode
    bool fromStill = false;               ///< settleEncode

    static TilePlannerAction idle(std::optional<TimeSpan> recheckAfter) { return {Kind::idle, recheckAfter, {}, {}, false}; }
    static TilePlannerAction update(TileWork work) { return {Kind::update, {}, std::move(work), {}, false}; }
    static TilePlannerAction requestStill(TileUpdateTicket t) { return {Kind::requestStill, {}, {}, std::move(t), false}; }
    static TilePlannerAction settleEncode(TileUpdateTicket t, bool fromStill) {
        return {Kind::settleEncode, {}, {}, std::move(t), fromStill};
    }
    // Sets no payload, so it suits video, skipVideo and baseRefresh; the kinds that carry work or
    // a ticket have their own factories above.
    static TilePlannerAction of(Kind kind) { return {kind, {}, {}, {}, false}; }
    friend bool operator==(const TilePlannerAction&, const TilePlannerAction&) = default;
};

/// Decides, each time it is asked, what the picture path does next with block-video tiles: a typed
/// update of freshly changed tiles, a full update in place of the waiting video frame, a catch-up after
/// holding to video, sharpening still tiles, the video frame, a base refresh, or waiting.
class TilePlanner {
public:
    static constexpr TimeSpan dwell = TimeSpan::milliseconds(std::int64_t{50});
    static constexpr TimeSpan settleStillness = TimeSpan::milliseconds(std::int64_t{150});
    static constexpr std::int64_t gapVideoEncodeLimit = 1;

    TilePlanner(TileLayerProfile profile, TileBudget budget, bool listsInvalidatedTiles);

    const TileLayerProfile& profile() const noexcept { return profile_; }
    const TileLedger& ledger() const noexcept { return ledger_; }
    const TileBudget& budget() const noexcept { return budget_; }
    bool rawStreamIsLive = false;
    bool isHoldingVideo() const noexcept { return isHoldingVideo_; }
    bool skippedSinceVideo() const noexcept { return skippedSinceVideo_; }
    const TileSettleState& settle() const noexcept { return settle_; }
    const TileBitmap& eligibleSeen() const noexcept { return eligibleSeen_; }

    // Not const, unlike awaitsTiles: a call may change the planner, so it is no substitute for a
    // harmless peek.
    TilePlannerAction next(const TileSlotFacts& slots, MonotonicInstant now);
    bool awaitsTiles(const TileSlotFacts& slots) const noexcept;

    void noteChanges(const TileChanges& changes, FrameSequenceNumber sequence, MonotonicInstant now);
    TileInvalidation videoHandedOff(FrameSequenceNumber sequence);
    TileBitmap updateHandedOff(const TileUpdateTicket& ticket, const std::optional<TileBitmap>& tiles);
    void updateAbandoned(const TileUpdateTicket& ticket);
    void measured(const TileUpdateTicket& ticket, std::int64_t bytes, TimeSpan computerTime, TimeSpan packingTime,
                  MonotonicInstant now);
    void videoRateMeasured(BitRate rate) noexcept { budget_.setVideoRate(rate); }
    // No ticket is passed here or to stillRefused, so the planner has just its own state to tell
    // which request is being answered.
    void stillArrived();
    void stillRefused();
    void settleEncoded(const TileUpdateTicket& ticket, const TileBitmap& kept, const std::vector<std::uint16_t>& density,
                       const std::vector<TileFidelity>& fidelity);
    void settleFailed(const TileUpdateTicket& ticket);
    void reset(TileResetCause cause);

    /// The scratch list used for ranking is not part of the planner's value.
    friend bool operator==(const TilePlanner& a, const TilePlanner& b) {
        // Written out by hand to leave out ranked_. A new field that affects decisions has to be
        // added here, or planners that differ in it will compare equal.
        return a.profile_ == b.profile_ && a.ledger_ == b.ledger_ && a.budget_ == b.budget_ &&
               a.rawStreamIsLive == b.rawStreamIsLive && a.isHoldingVideo_ == b.isHoldingVideo_ &&
               a.skippedSinceVideo_ == b.skippedSinceVideo_ && a.settle_ == b.settle_ &&
               a.eligibleSeen_ == b.eligibleSeen_ && a.eligibleGrewAt_ == b.eligibleGrewAt_ &&
               a.lastLargeChangeAt_ == b.lastLargeChangeAt_;
    }

private:
    TilePlannerAction waitingVideo(FrameSequenceNumber sequence, const TileSlotFacts& slots, MonotonicInstant now);
    // An empty result means there is no catch-up action to take, while waitingVideo and gapWork
    // must always name an action, if need be idle.
    std::optional<TilePlannerAction> catchUp(const TileSlotFacts& slots, MonotonicInstant now);
    TilePlannerAction gapWork(const TileSlotFacts& slots, MonotonicInstant now);
    std::optional<TileUpdateTicket> nextChunk(const TileUpdateTicket& ticket);
    TilePlannerAction startSettle(const TileSlotFacts& slots, MonotonicInstant now, std::optional<TimeSpan> r1,
                                  std::optional<TimeSpan> r2);

    TileLayerProfile profile_;
    TileLedger ledger_;
    TileBudget budget_;
    bool isHoldingVideo_ = false;
    bool skippedSinceVideo_ = false;
    TileSettleState settle_;
    TileBitmap eligibleSeen_;
    // This instant and the next start empty, so code that measures elapsed time from them must
    // first check that one is set.
    std::optional<MonotonicInstant> eligibleGrewAt_;
    std::optional<MonotonicInstant> lastLargeChangeAt_;
    // Ignored by operator==, so nothing that must outlast a single ranking belongs here.
    std::vector<std::int64_t> ranked_;
};

} // namespace ov

#pragma once

#include "computer/core/arrangement/ArrangedDisplay.h"
#include "computer/core/arrangement/ArrangementLookup.h"
#include "computer/core/arrangement/OrderFreeHash.h"
#include "core/common/EnumTokens.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov::computer {

/// What the arrangement policy did, for the log.
struct ArrangementNote {
    enum class Kind : std::uint8_t {
        restoring,
        alreadyAtSavedPosition,
        noSavedPosition,
        notRemembering,
        noNeighbourForRecord,
        savedPlaceOccupied,
        waitingForOurDisplay,
        refusedBefore,
        forgottenAsMain,
        discardedImpossibleRecord,
        restored,
        snapped,
        reapplying,
        acceptedForSession,
        saved,
        settled,
        ignoredUnstableLayout,
    };

    Kind kind = Kind::settled;
    /// The point of notes that carry one; `from` of `restoring`, `requested` of `snapped`, `to` of
    /// `reapplying`, `systemChose` of the two notes without a saved place.
    DesktopPoint point;
    /// `to` of `restoring`, `settled` of `snapped`.
    DesktopPoint secondPoint;
    std::optional<ArrangementRecord> record;
    /// Re-requests left, for `reapplying`.
    std::int64_t remaining = 0;
    LayoutInstability instability = LayoutInstability::inactive;

    static ArrangementNote at(Kind kind, DesktopPoint point) { return {kind, point, {}, std::nullopt, 0, {}}; }
    static ArrangementNote between(Kind kind, DesktopPoint first, DesktopPoint second) {
        return {kind, first, second, std::nullopt, 0, {}};
    }
    static ArrangementNote about(Kind kind, const ArrangementRecord& record) { return {kind, {}, {}, record, 0, {}}; }
    static ArrangementNote reapplying(DesktopPoint to, std::int64_t remaining) {
        return {Kind::reapplying, to, {}, std::nullopt, remaining, {}};
    }
    static ArrangementNote ignored(LayoutInstability instability) {
        return {Kind::ignoredUnstableLayout, {}, {}, std::nullopt, 0, instability};
    }

    /// "restoring from (0, 0) to (1920, 0)", for the log.
    std::string description() const;

    friend bool operator==(const ArrangementNote&, const ArrangementNote&) = default;
};

/// What the caller does after one step of the arrangement policy.
struct ArrangementDecision {
    /// Move the virtual display's origin there and report the origin read back.
    std::optional<DesktopPoint> move;
    /// Store this as the display's remembered place.
    std::optional<ArrangementRecord> save;
    /// Delete the stored place.
    bool discardsRecord = false;
    /// Evaluate the facts again after this span (zero: at once).
    std::optional<TimeSpan> evaluateAfter;
    std::optional<ArrangementNote> note;

    static ArrangementDecision idle() { return {}; }
    static ArrangementDecision noting(ArrangementNote note) { return {{}, {}, false, {}, std::move(note)}; }
    static ArrangementDecision evaluating(TimeSpan after) { return {{}, {}, false, after, {}}; }

    friend bool operator==(const ArrangementDecision&, const ArrangementDecision&) = default;
};

/// Brings a recreated virtual display back to the place the user last gave it, defends that place
/// while the arrangement settles, saves a new place the user gives it, and forgets places that can
/// no longer work. A value: each operation changes it and returns what the caller does next; the
/// caller passes the present instant and reports finished moves back.
class ArrangementPolicy {
public:
    static constexpr TimeSpan quietPeriod = TimeSpan::milliseconds(700);
    static constexpr TimeSpan guardWindow = TimeSpan::seconds(8);
    static constexpr TimeSpan restoreDeadline = TimeSpan::seconds(1);
    static constexpr std::int64_t reapplyLimit = 2;

    ArrangementPolicy(std::optional<ArrangementRecord> record, bool remembersArrangement);

    /// Created, no restore pending and no move outstanding.
    bool isPlaced() const noexcept { return intendedSize_ && !isRestorePending_ && !requestedOrigin_; }

    ArrangementDecision displayAppeared(PointSize intendedSize, MonotonicInstant now);
    ArrangementDecision resized(PointSize intendedSize, const DisplayLayoutFacts& facts, MonotonicInstant now);
    ArrangementDecision modeConfirmed();
    ArrangementDecision layoutChanged(MonotonicInstant now);
    ArrangementDecision evaluate(const DisplayLayoutFacts& facts, MonotonicInstant now);
    /// A requested move is done; `readBack` is the origin the system reports now.
    ArrangementDecision moveFinished(DesktopPoint readBack);
    /// The stored record was deleted elsewhere.
    void recordForgotten();

    void holdForMainDisplay() { isHeldForMainDisplay_ = true; }
    ArrangementDecision releasedByMainDisplay();
    ArrangementDecision movedWithMainDisplay(DesktopPoint origin);
    ArrangementDecision mainDisplayHandedBack(DesktopPoint origin, MonotonicInstant now);

    const std::optional<ArrangementRecord>& record() const noexcept { return record_; }
    bool remembersArrangement() const noexcept { return remembersArrangement_; }
    const std::optional<PointSize>& intendedSize() const noexcept { return intendedSize_; }
    const std::optional<DesktopPoint>& target() const noexcept { return target_; }
    bool isRestorePending() const noexcept { return isRestorePending_; }
    std::int64_t reappliesLeft() const noexcept { return reappliesLeft_; }
    bool isHeldForMainDisplay() const noexcept { return isHeldForMainDisplay_; }
    const std::optional<DesktopPoint>& knownOrigin() const noexcept { return knownOrigin_; }
    const std::optional<DesktopPoint>& lastSeenOrigin() const noexcept { return lastSeenOrigin_; }
    const std::optional<MonotonicInstant>& guardEndsAt() const noexcept { return guardEndsAt_; }
    const std::optional<MonotonicInstant>& quietEndsAt() const noexcept { return quietEndsAt_; }
    const std::optional<DesktopPoint>& requestedOrigin() const noexcept { return requestedOrigin_; }
    const std::optional<ArrangementRecord>& refusedRecord() const noexcept { return refusedRecord_; }
    const std::optional<SystemDisplayID>& formerMain() const noexcept { return formerMain_; }
    const std::optional<LayoutInstability>& notedInstability() const noexcept { return notedInstability_; }
    bool acceptsNextStablePlace() const noexcept { return acceptsNextStablePlace_; }
    bool isWaitingForOurDisplay() const noexcept { return isWaitingForOurDisplay_; }
    bool seesOtherMirrorSet() const noexcept { return seesOtherMirrorSet_; }
    const std::optional<DisplayIDSet>& seenNeighbours() const noexcept { return seenNeighbours_; }

    friend bool operator==(const ArrangementPolicy&, const ArrangementPolicy&) = default;
    friend struct std::hash<ArrangementPolicy>;

private:
    void newPlacement(PointSize size, MonotonicInstant now);
    void trackFormerMain(const DisplayLayoutFacts& facts);
    bool isGuarding(MonotonicInstant now) const noexcept { return guardEndsAt_ && now < *guardEndsAt_; }
    ArrangementDecision restoreIfStable(const DisplayLayoutFacts& facts, MonotonicInstant now);
    ArrangementDecision settle(const DisplayLayoutFacts& facts, PointSize intendedSize, MonotonicInstant now);
    /// The display became the main one: a remembered place it had is forgotten once the guard is over.
    ArrangementDecision becameMain(const DisplayLayoutFacts& facts, MonotonicInstant now);
    /// The remembered place is tried again, under a new guard.
    ArrangementDecision restoreAgain(const DisplayLayoutFacts& facts, MonotonicInstant now);
    /// Where the display is now is taken for this session, not remembered.
    ArrangementDecision acceptForSession(DesktopPoint origin);
    /// While guarding the place just restored: a move away is undone a few times, then accepted.
    ArrangementDecision guard(DesktopPoint origin);
    ArrangementDecision ignore(LayoutInstability instability, const DisplayLayoutFacts& facts);
    ArrangementDecision ignore(LayoutInstability instability);

    std::optional<ArrangementRecord> record_;
    bool remembersArrangement_ = false;
    std::optional<PointSize> intendedSize_;
    std::optional<DesktopPoint> target_;
    bool isRestorePending_ = false;
    std::int64_t reappliesLeft_ = 0;
    bool isHeldForMainDisplay_ = false;
    std::optional<DesktopPoint> knownOrigin_;
    std::optional<DesktopPoint> lastSeenOrigin_;
    std::optional<MonotonicInstant> guardEndsAt_;
    std::optional<MonotonicInstant> quietEndsAt_;
    std::optional<DesktopPoint> requestedOrigin_;
    std::optional<ArrangementRecord> refusedRecord_;
    std::optional<SystemDisplayID> formerMain_;
    std::optional<LayoutInstability> notedInstability_;
    bool acceptsNextStablePlace_ = false;
    bool isWaitingForOurDisplay_ = false;
    bool seesOtherMirrorSet_ = false;
    std::optional<DisplayIDSet> seenNeighbours_;
};

} // namespace ov::computer

namespace ov {
template <> struct EnumTokens<computer::ArrangementNote::Kind> {
    static constexpr std::array<std::string_view, 17> tokens{"restoring",
                                                             "alreadyAtSavedPosition",
                                                             "noSavedPosition",
                                                             "notRemembering",
                                                             "noNeighbourForRecord",
                                                             "savedPlaceOccupied",
                                                             "waitingForOurDisplay",
                                                             "refusedBefore",
                                                             "forgottenAsMain",
                                                             "discardedImpossibleRecord",
                                                             "restored",
                                                             "snapped",
                                                             "reapplying",
                                                             "acceptedForSession",
                                                             "saved",
                                                             "settled",
                                                             "ignoredUnstableLayout"};
};
} // namespace ov

template <> struct std::hash<ov::computer::ArrangementNote> {
    std::size_t operator()(const ov::computer::ArrangementNote& n) const noexcept {
        return ov::hashValues(n.kind, n.point, n.secondPoint, n.record, n.remaining, n.instability);
    }
};
template <> struct std::hash<ov::computer::ArrangementDecision> {
    std::size_t operator()(const ov::computer::ArrangementDecision& d) const noexcept {
        return ov::hashValues(d.move, d.save, d.discardsRecord, d.evaluateAfter, d.note);
    }
};
template <> struct std::hash<ov::computer::ArrangementPolicy> {
    std::size_t operator()(const ov::computer::ArrangementPolicy& p) const noexcept {
        std::size_t seed = ov::hashValues(p.record_, p.remembersArrangement_, p.intendedSize_, p.target_,
                                          p.isRestorePending_, p.reappliesLeft_, p.isHeldForMainDisplay_,
                                          p.knownOrigin_, p.lastSeenOrigin_, p.guardEndsAt_, p.quietEndsAt_);
        ov::hashCombine(seed,
                        ov::hashValues(p.requestedOrigin_, p.refusedRecord_, p.formerMain_, p.notedInstability_,
                                       p.acceptsNextStablePlace_, p.isWaitingForOurDisplay_, p.seesOtherMirrorSet_));
        ov::hashCombine(seed, p.seenNeighbours_ ? ov::computer::orderFreeHash(*p.seenNeighbours_) + 1 : 0);
        return seed;
    }
};

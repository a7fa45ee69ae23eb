/*
 * Decides where a virtual display goes after it appears or is resized, and when a place it is
 * found at becomes its remembered one. A new placement starts a pending restore under a guard
 * window; evaluate() then leads to restoreIfStable(), which may ask for a move, or later to
 * settle(), which guards, accepts or saves the present origin. The steps carry nothing out
 * themselves: they change the policy's state and return a decision for the caller. After a
 * requested move the caller must call moveFinished(), because evaluate() stays idle while a
 * request is outstanding.
 */
#include "computer/core/arrangement/ArrangementPolicy.h"

#include <fmt/format.h>

namespace ov::computer {

namespace {
using Note = ArrangementNote;
using NoteKind = ArrangementNote::Kind;
using LookupKind = ArrangementLookupResult::Kind;

std::string recordText(const std::optional<ArrangementRecord>& record) {
    if (!record) {
        return "no record";
    }
    return record->side ? fmt::format("{} {}", record->frame.description(), toToken(*record->side))
                        : record->frame.description();
}
} // namespace

// Kinds without a case of their own print one point, so a new kind that carries a record or a
// second point needs a case here or that part is missing from the log.
std::string ArrangementNote::description() const {
    const auto name = toToken(kind);
    switch (kind) {
    case NoteKind::restoring:
    case NoteKind::snapped:
        return fmt::format("{} {} -> {}", name, point.description(), secondPoint.description());
    case NoteKind::noNeighbourForRecord:
    case NoteKind::savedPlaceOccupied:
    case NoteKind::waitingForOurDisplay:
    case NoteKind::forgottenAsMain:
    case NoteKind::discardedImpossibleRecord:
    case NoteKind::saved:
        return fmt::format("{} {}", name, recordText(record));
    case NoteKind::reapplying:
        return fmt::format("{} {} ({} left)", name, point.description(), remaining);
    case NoteKind::ignoredUnstableLayout:
        return fmt::format("{} {}", name, toToken(instability));
    default:
        return fmt::format("{} {}", name, point.description());
    }
}

// knownOrigin_ starts at the saved origin, so settle() doesn't save the same place again when the
// display comes to rest there.
ArrangementPolicy::ArrangementPolicy(std::optional<ArrangementRecord> record, bool remembersArrangement)
    : record_(std::move(record)), remembersArrangement_(remembersArrangement) {
    if (record_) {
        knownOrigin_ = record_->frame.origin;
    }
}

// Drops an outstanding request, so a moveFinished() that arrives late for it is ignored.
// refusedRecord_ survives: a resize alone doesn't repeat a move the system has already answered
// with another origin.
void ArrangementPolicy::newPlacement(PointSize size, MonotonicInstant now) {
    intendedSize_ = size;
    guardEndsAt_ = now + guardWindow;
    isRestorePending_ = true;
    acceptsNextStablePlace_ = false;
    isWaitingForOurDisplay_ = false;
    reappliesLeft_ = 0;
    quietEndsAt_.reset();
    requestedOrigin_.reset();
}

// Keeps the last main display seen while this one was not main. Once this one is main, the ID
// lasts only as long as that display is still among the others; becameMain() forgets the record
// only while it is set.
void ArrangementPolicy::trackFormerMain(const DisplayLayoutFacts& facts) {
    if (!facts.isMain) {
        formerMain_ = facts.mainDisplay;
        return;
    }
    if (formerMain_) {
        const auto stillThere = std::any_of(facts.otherDisplays.begin(), facts.otherDisplays.end(),
                                            [&](const auto& d) { return d.display == *formerMain_; });
        if (!stillThere) {
            formerMain_.reset();
        }
    }
}

// The deadline is the latest first attempt; modeConfirmed() can bring it forward.
ArrangementDecision ArrangementPolicy::displayAppeared(PointSize intendedSize, MonotonicInstant now) {
    newPlacement(intendedSize, now);
    return ArrangementDecision::evaluating(restoreDeadline);
}

ArrangementDecision ArrangementPolicy::resized(PointSize intendedSize, const DisplayLayoutFacts& facts,
                                               MonotonicInstant now) {
    trackFormerMain(facts);
    newPlacement(intendedSize, now);
    return restoreIfStable(facts, now);
}

ArrangementDecision ArrangementPolicy::modeConfirmed() {
    if (isRestorePending_ && !requestedOrigin_) {
        return ArrangementDecision::evaluating(TimeSpan::zero);
    }
    return ArrangementDecision::idle();
}

// Each change restarts the quiet period. With changes at 0 ms and 500 ms it ends at 1200 ms, so an
// evaluation at 700 ms is told to come back after 500 ms.
ArrangementDecision ArrangementPolicy::layoutChanged(MonotonicInstant now) {
    if (!intendedSize_) {
        return ArrangementDecision::idle();
    }
    quietEndsAt_ = now + quietPeriod;
    return ArrangementDecision::evaluating(quietPeriod);
}

ArrangementDecision ArrangementPolicy::evaluate(const DisplayLayoutFacts& facts, MonotonicInstant now) {
    if (isHeldForMainDisplay_) {
        return ArrangementDecision::idle();
    }
    trackFormerMain(facts);
    // Origins seen during an outstanding move may be intermediate, so nothing is judged before
    // moveFinished() clears the request.
    if (!intendedSize_ || requestedOrigin_) {
        return ArrangementDecision::idle();
    }
    if (isRestorePending_) {
        return restoreIfStable(facts, now);
    }
    if (quietEndsAt_) {
        if (now < *quietEndsAt_) {
            return ArrangementDecision::evaluating(*quietEndsAt_ - now);
        }
        quietEndsAt_.reset();
        return settle(facts, *intendedSize_, now);
    }
    if (acceptsNextStablePlace_) {
        return settle(facts, *intendedSize_, now);
    }
    const auto origin = facts.bounds.origin;
    // An unchanged origin only refreshes the neighbours; a new one must first survive a quiet
    // period before settle() sees it.
    if (lastSeenOrigin_ == origin) {
        seenNeighbours_ = facts.neighbourDisplays();
        return ArrangementDecision::idle();
    }
    lastSeenOrigin_ = origin;
    return layoutChanged(now);
}

ArrangementDecision ArrangementPolicy::restoreIfStable(const DisplayLayoutFacts& facts, MonotonicInstant now) {
    if (!intendedSize_ || isHeldForMainDisplay_) {
        return ArrangementDecision::idle();
    }
    const auto size = *intendedSize_;
    const auto origin = facts.bounds.origin;
    // The layout stayed unstable, or the place stayed occupied, until the guard ran out. The
    // restore is given up, and the next stable place settle() sees is accepted for the session,
    // with the record kept.
    if (!isGuarding(now)) {
        isRestorePending_ = false;
        acceptsNextStablePlace_ = true;
        return settle(facts, size, now);
    }
    lastSeenOrigin_ = origin;
    // isRestorePending_ stays true here, so the next evaluation tries again. No new evaluation is
    // requested; it has to come from a later event.
    if (const auto instability = facts.instability(size)) {
        return ignore(*instability, facts);
    }
    notedInstability_.reset();
    isRestorePending_ = false;
    seesOtherMirrorSet_ = facts.isOtherDisplayMirrored;
    seenNeighbours_ = facts.neighbourDisplays();
    // The fallback for the outcomes below that find no position: guard() then compares with the
    // present origin rather than an older target.
    target_ = origin;
    if (!remembersArrangement_) {
        return ArrangementDecision::noting(Note::at(NoteKind::notRemembering, origin));
    }
    const auto found = ArrangementLookup::position(record_, size, facts.mainDisplayBounds, facts.otherDisplays);
    switch (found.kind) {
    case LookupKind::noRecord:
        return ArrangementDecision::noting(Note::at(NoteKind::noSavedPosition, origin));
    // The record is copied first because the note still needs it. With knownOrigin_ empty,
    // settle() can save the present place once the guard is over.
    case LookupKind::impossibleRecord: {
        const auto old = *record_;
        record_.reset();
        knownOrigin_.reset();
        auto decision = ArrangementDecision::noting(Note::about(NoteKind::discardedImpossibleRecord, old));
        decision.discardsRecord = true;
        return decision;
    }
    case LookupKind::noNeighbour:
        return ArrangementDecision::noting(Note::about(NoteKind::noNeighbourForRecord, *record_));
    case LookupKind::occupied:
        return ArrangementDecision::noting(Note::about(NoteKind::savedPlaceOccupied, *record_));
    // The restore is pending again, so later evaluations retry until the guard ends. The flag
    // limits the note to the first attempt.
    case LookupKind::occupiedByOurDisplay:
        isRestorePending_ = true;
        if (isWaitingForOurDisplay_) {
            return ArrangementDecision::idle();
        }
        isWaitingForOurDisplay_ = true;
        return ArrangementDecision::noting(Note::about(NoteKind::waitingForOurDisplay, *record_));
    case LookupKind::position:
        break;
    }
    const auto point = found.point;
    if (point == origin) {
        reappliesLeft_ = reapplyLimit;
        target_ = origin;
        knownOrigin_ = origin;
        return ArrangementDecision::noting(Note::at(NoteKind::alreadyAtSavedPosition, origin));
    }
    // target_ is still the present origin here, so guard() won't pull the display towards the
    // refused place either.
    if (record_ == refusedRecord_) {
        return ArrangementDecision::noting(Note::at(NoteKind::refusedBefore, point));
    }
    reappliesLeft_ = reapplyLimit;
    target_ = point;
    // The window is counted anew from the request, so time spent waiting for a stable layout
    // doesn't shorten the defence of the restored place.
    guardEndsAt_ = now + guardWindow;
    requestedOrigin_ = point;
    auto decision = ArrangementDecision::noting(Note::between(NoteKind::restoring, origin, point));
    decision.move = point;
    return decision;
}

// Judges a layout that has come to rest. The order matters: becoming main, instability and mirror
// changes are handled before the origin is compared, so that an origin they caused isn't saved as
// a new place.
ArrangementDecision ArrangementPolicy::settle(const DisplayLayoutFacts& facts, PointSize intendedSize,
                                              MonotonicInstant now) {
    const auto origin = facts.bounds.origin;
    lastSeenOrigin_ = origin;
    const auto instability = facts.instability(intendedSize);
    if (instability == LayoutInstability::mainDisplay) {
        return becameMain(facts, now);
    }
    if (instability) {
        return ignore(*instability, facts);
    }
    // When other displays start mirroring, the present origin counts as known and isn't saved;
    // when they stop, the remembered place is tried again.
    if (facts.isOtherDisplayMirrored != seesOtherMirrorSet_) {
        seesOtherMirrorSet_ = facts.isOtherDisplayMirrored;
        if (seesOtherMirrorSet_) {
            target_ = origin;
            knownOrigin_ = origin;
            return ignore(LayoutInstability::otherMirrorSet);
        }
        notedInstability_.reset();
        return restoreAgain(facts, now);
    }
    notedInstability_.reset();
    auto neighbours = facts.neighbourDisplays();
    // Without an earlier set nothing counts as changed. The comparison has to come before the move
    // below, which replaces the old set.
    const bool neighboursChanged = seenNeighbours_ && *seenNeighbours_ != neighbours;
    seenNeighbours_ = std::move(neighbours);
    if (acceptsNextStablePlace_) {
        acceptsNextStablePlace_ = false;
        return acceptForSession(origin);
    }
    if (isGuarding(now)) {
        return guard(origin);
    }
    if (!remembersArrangement_ || knownOrigin_ == origin) {
        return ArrangementDecision::noting(Note::at(NoteKind::settled, origin));
    }
    if (neighboursChanged) {
        // The displays around moved: try the remembered place again rather than overwrite it.
        return restoreAgain(facts, now);
    }
    // A shift during system sleep leaves the record as it is.
    if (facts.isSystemAsleep) {
        return acceptForSession(origin);
    }
    // Passing the old side keeps it when the display still touches the main one there, even if it
    // now touches on another side too.
    const auto keeping = record_ ? record_->side : std::nullopt;
    const ArrangementRecord placed{facts.bounds,
                                   ArrangementLookup::side(facts.bounds, facts.mainDisplayBounds, keeping)};
    record_ = placed;
    // A refusal belongs to the old record, so the new place may be requested later.
    refusedRecord_.reset();
    knownOrigin_ = origin;
    target_ = origin;
    auto decision = ArrangementDecision::noting(Note::about(NoteKind::saved, placed));
    decision.save = placed;
    return decision;
}

// The record is dropped only if the guard has ended, the system is awake, this display isn't
// mirrored and the former main display is still present. Otherwise the layout is merely ignored
// and the record stays.
ArrangementDecision ArrangementPolicy::becameMain(const DisplayLayoutFacts& facts, MonotonicInstant now) {
    const bool guardOver = guardEndsAt_ && now >= *guardEndsAt_;
    if (record_ && remembersArrangement_ && !acceptsNextStablePlace_ && !facts.isMirrored && !facts.isSystemAsleep &&
        formerMain_ && guardOver) {
        const auto old = *record_;
        record_.reset();
        knownOrigin_ = facts.bounds.origin;
        // Marked as noted already, so the next evaluation doesn't log the same state again as an
        // ignored layout.
        notedInstability_ = LayoutInstability::mainDisplay;
        auto decision = ArrangementDecision::noting(Note::about(NoteKind::forgottenAsMain, old));
        decision.discardsRecord = true;
        return decision;
    }
    return ignore(LayoutInstability::mainDisplay);
}

// The pending flag and the new guard must be set before the call. With an expired guard
// restoreIfStable() would go back to settle() and accept the present place instead of restoring.
ArrangementDecision ArrangementPolicy::restoreAgain(const DisplayLayoutFacts& facts, MonotonicInstant now) {
    acceptsNextStablePlace_ = false;
    refusedRecord_.reset();
    isRestorePending_ = true;
    guardEndsAt_ = now + guardWindow;
    return restoreIfStable(facts, now);
}

// Setting knownOrigin_ is what prevents a later save of this origin; record_ is untouched, so the
// next placement tries the remembered place again.
ArrangementDecision ArrangementPolicy::acceptForSession(DesktopPoint origin) {
    target_ = origin;
    knownOrigin_ = origin;
    return ArrangementDecision::noting(Note::at(NoteKind::acceptedForSession, origin));
}

// With a limit of 2, the first move away is undone with 1 left, the second with 0 left, and the
// third is accepted. Re-requests don't extend the guard window.
ArrangementDecision ArrangementPolicy::guard(DesktopPoint origin) {
    if (!target_ || *target_ == origin) {
        return ArrangementDecision::noting(Note::at(NoteKind::settled, origin));
    }
    if (reappliesLeft_ > 0) {
        reappliesLeft_ -= 1;
        requestedOrigin_ = target_;
        auto decision = ArrangementDecision::noting(Note::reapplying(*target_, reappliesLeft_));
        decision.move = target_;
        return decision;
    }
    return acceptForSession(origin);
}

// In this mirrored case the next stable layout that settle() sees is accepted for the session
// rather than guarded or saved.
ArrangementDecision ArrangementPolicy::ignore(LayoutInstability instability, const DisplayLayoutFacts& facts) {
    if (facts.isMirrored && facts.followsAppRunSet) {
        acceptsNextStablePlace_ = true;
    }
    return ignore(instability);
}

// The same instability in a row is noted once; a stable layout clears notedInstability_, after
// which it is noted again.
ArrangementDecision ArrangementPolicy::ignore(LayoutInstability instability) {
    const bool alreadyNoted = notedInstability_ == instability;
    notedInstability_ = instability;
    if (alreadyNoted) {
        return ArrangementDecision::idle();
    }
    return ArrangementDecision::noting(Note::ignored(instability));
}

// The origin read back becomes the target even if it differs. For a request of (1920, 0) answered
// with (1920, 40), the policy defends nothing further: the record is marked refused and no
// re-requests remain.
ArrangementDecision ArrangementPolicy::moveFinished(DesktopPoint readBack) {
    if (!requestedOrigin_) {
        return ArrangementDecision::idle();
    }
    const auto requested = *requestedOrigin_;
    requestedOrigin_.reset();
    target_ = readBack;
    knownOrigin_ = readBack;
    lastSeenOrigin_ = readBack;
    if (readBack == requested) {
        return ArrangementDecision::noting(Note::at(NoteKind::restored, readBack));
    }
    refusedRecord_ = record_;
    reappliesLeft_ = 0;
    return ArrangementDecision::noting(Note::between(NoteKind::snapped, requested, readBack));
}

// The present place counts as known, so it isn't saved at once as a new record; only a later move
// to another origin can be.
void ArrangementPolicy::recordForgotten() {
    record_.reset();
    knownOrigin_ = lastSeenOrigin_ ? lastSeenOrigin_ : target_;
}

// Pending restores and quiet periods were kept during the hold and resume now, but the guard kept
// running: if it has expired, the restore is given up.
ArrangementDecision ArrangementPolicy::releasedByMainDisplay() {
    isHeldForMainDisplay_ = false;
    return ArrangementDecision::evaluating(TimeSpan::zero);
}

// Ends any restore and takes the given origin for the session. Clearing formerMain_ means this
// display must be seen as not main again before becameMain() can forget the record.
ArrangementDecision ArrangementPolicy::movedWithMainDisplay(DesktopPoint origin) {
    isHeldForMainDisplay_ = false;
    acceptsNextStablePlace_ = false;
    isWaitingForOurDisplay_ = false;
    reappliesLeft_ = 0;
    quietEndsAt_.reset();
    requestedOrigin_.reset();
    formerMain_.reset();
    isRestorePending_ = false;
    lastSeenOrigin_ = origin;
    target_ = origin;
    knownOrigin_ = origin;
    return ArrangementDecision::noting(Note::at(NoteKind::acceptedForSession, origin));
}

// Unlike movedWithMainDisplay(), this starts a new restore under a fresh guard, and a refused
// record may be tried again. Before the display has an intended size, only the leftover state is
// cleared.
ArrangementDecision ArrangementPolicy::mainDisplayHandedBack(DesktopPoint origin, MonotonicInstant now) {
    isHeldForMainDisplay_ = false;
    acceptsNextStablePlace_ = false;
    isWaitingForOurDisplay_ = false;
    reappliesLeft_ = 0;
    quietEndsAt_.reset();
    requestedOrigin_.reset();
    if (!intendedSize_) {
        return ArrangementDecision::idle();
    }
    lastSeenOrigin_ = origin;
    target_ = origin;
    knownOrigin_ = origin;
    isRestorePending_ = true;
    refusedRecord_.reset();
    guardEndsAt_ = now + guardWindow;
    return ArrangementDecision::evaluating(TimeSpan::zero);
}

} // namespace ov::computer

/*
 * Picks the next step of an update from a snapshot of facts and the current time, and returns it
 * as a decision without carrying it out. `decide` keeps no state, while `next` records in the
 * follow what it has asked for and seen, so one follow must be passed through all calls of its
 * run. Both use `mayInstall` for the gap between installs, which rests on the `lastInstallAttempt`
 * the caller supplies.
 */
#include "core/updates/UpdateStatus.h"

#include "core/common/HashCombine.h"

namespace ov {
namespace {

bool mayInstall(const UnattendedUpdateFacts& facts, WallClockDate now) {
    // The bound is inclusive: after an attempt at 0 s, 21,599 s is too early and 21,600 s is
    // allowed.
    return !facts.lastInstallAttempt ||
           now >= facts.lastInstallAttempt->addingSeconds(UnattendedUpdatePolicy::installRetryDelay);
}

UnattendedUpdateDecision installOrWait(const UnattendedUpdateFacts& facts, WallClockDate now) {
    if (mayInstall(facts, now)) {
        return UnattendedUpdateDecision::install();
    }
    // `mayInstall` is false only when an attempt is recorded, so the optional holds a value here.
    return UnattendedUpdateDecision::waitUntil(facts.lastInstallAttempt->addingSeconds(UnattendedUpdatePolicy::installRetryDelay));
}

} // namespace

UnattendedUpdateDecision UnattendedUpdatePolicy::decide(const UnattendedUpdateFacts& facts, WallClockDate now) {
    // A computer that is `updating` blocks this policy too, whereas `next` turns away only
    // `present`.
    const bool unattended = facts.installsWithoutAuthorization && facts.computers == ComputerPresence::none &&
                            !facts.isSetupOpen && facts.isScreenAsleep;
    if (!unattended) {
        return UnattendedUpdateDecision::none();
    }
    switch (facts.status.kind()) {
    case UpdateStatus::Kind::available:
        return UnattendedUpdateDecision::download();
    case UpdateStatus::Kind::readyToInstall:
        return installOrWait(facts, now);
    // With no recorded attempt, `installOrWait` would answer install at once, on top of the
    // install already running, so that case gives none.
    case UpdateStatus::Kind::installing:
        // An install that has not finished 6 hours after it started is started again.
        return facts.lastInstallAttempt ? installOrWait(facts, now) : UnattendedUpdateDecision::none();
    default:
        return UnattendedUpdateDecision::none();
    }
}

std::optional<UnattendedUpdateDecision> ComputerUpdateFollow::next(const UnattendedUpdateFacts& facts, WallClockDate now) {
    if (!facts.installsWithoutAuthorization || facts.isSetupOpen || facts.computers == ComputerPresence::present) {
        return std::nullopt;
    }
    // Read before the switch can set `hasFoundUpdate`, so a find must itself come within the first
    // 20 s. Found at 19 s, the deadline becomes 180 s from the next call on; first seen at 20 s,
    // the follow is already over.
    const WallClockDate entryDeadline = deadline();
    const bool foundOnEntry = hasFoundUpdate;
    const WallClockDate hold = startedAt.addingSeconds(holdBound);
    if (!(now < entryDeadline)) {
        return std::nullopt;
    }
    // The retry gap also stops checks and downloads, but it is tested only until this follow asks
    // for its install. After that, a freshly recorded attempt would otherwise end the follow in
    // the middle of its own install.
    if (!hasAskedInstall && !mayInstall(facts, now)) {
        return std::nullopt;
    }
    const auto checkStep = [&]() -> std::optional<UnattendedUpdateDecision> {
        if (hasSeenCheck) {
            return std::nullopt; // a check already ran and found nothing
        }
        // Asked but not yet seen running: wait instead of asking twice. This step is reached only
        // when nothing was found on entry, so the deadline is the 20 s one.
        if (hasAskedCheck) {
            return UnattendedUpdateDecision::waitUntil(entryDeadline);
        }
        hasAskedCheck = true;
        return UnattendedUpdateDecision::check();
    };
    switch (facts.status.kind()) {
    case UpdateStatus::Kind::available:
        hasFoundUpdate = true;
        // The status may still read `available` after the request, and the flag keeps a repeated
        // call from asking for a second download.
        if (hasAskedDownload) {
            return UnattendedUpdateDecision::waitUntil(hold);
        }
        hasAskedDownload = true;
        return UnattendedUpdateDecision::download();
    case UpdateStatus::Kind::downloading:
        hasFoundUpdate = true;
        return UnattendedUpdateDecision::waitUntil(hold);
    case UpdateStatus::Kind::readyToInstall:
        hasFoundUpdate = true;
        if (hasAskedInstall) {
            return UnattendedUpdateDecision::waitUntil(hold);
        }
        hasAskedInstall = true;
        return UnattendedUpdateDecision::install();
    case UpdateStatus::Kind::installing:
        // An install this follow did not ask for ends it. For its own, `hasFoundUpdate` was set
        // along with the request, so the wait runs to 180 s.
        if (hasAskedInstall) {
            return UnattendedUpdateDecision::waitUntil(entryDeadline);
        }
        return std::nullopt;
    case UpdateStatus::Kind::notChecked:
    case UpdateStatus::Kind::upToDate:
    case UpdateStatus::Kind::failed:
        // A failure left by an earlier attempt (a refused archive, a feed outage) says nothing of
        // what the feed offers now, and a new check may follow it; one that comes after this
        // follow's own check or find ends the follow as finding nothing does.
        if (foundOnEntry) {
            return std::nullopt;
        }
        return checkStep();
    case UpdateStatus::Kind::checking:
        // A check started elsewhere counts as well, so the follow does not ask for another once
        // that one ends.
        hasSeenCheck = true;
        if (!foundOnEntry) {
            return UnattendedUpdateDecision::waitUntil(startedAt.addingSeconds(checkBound));
        }
        return std::nullopt;
    case UpdateStatus::Kind::disabled:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ov

// The four hashes here cover the same members as the defaulted equalities, so equal values hash
// alike.
std::size_t std::hash<ov::UpdateStatus>::operator()(const ov::UpdateStatus& status) const noexcept {
    return ov::hashValues(static_cast<int>(status.kind()), status.offeredVersion(), static_cast<int>(status.failure()));
}
std::size_t std::hash<ov::UnattendedUpdateFacts>::operator()(const ov::UnattendedUpdateFacts& f) const noexcept {
    return ov::hashValues(f.status, static_cast<int>(f.computers), f.isSetupOpen, f.isScreenAsleep,
                          f.installsWithoutAuthorization, f.lastInstallAttempt);
}
std::size_t std::hash<ov::UnattendedUpdateDecision>::operator()(const ov::UnattendedUpdateDecision& d) const noexcept {
    return ov::hashValues(static_cast<int>(d.kind()), d.date());
}
std::size_t std::hash<ov::ComputerUpdateFollow>::operator()(const ov::ComputerUpdateFollow& f) const noexcept {
    return ov::hashValues(f.startedAt, f.hasAskedCheck, f.hasSeenCheck, f.hasFoundUpdate, f.hasAskedDownload,
                          f.hasAskedInstall);
}

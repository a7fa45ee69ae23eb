/*
 * Decides when one display's files connection should be dialled and what state to show, from the
 * latest route, the last connection outcome, a pending ask and a remembered denial. The caller
 * feeds in routes and outcomes, calls dialStarted when it acts on shouldDial, and sends the ask
 * that record hands back, confirming it with askSent. Time comes in only as arguments, so expiry
 * and retries take effect when the caller comes back with a later instant.
 */
#include "computer/core/files/DisplayFilesTracker.h"

#include <algorithm>

namespace ov {

void DisplayFilesTracker::follow(const DisplayFilesRoute& route) {
    // An outcome still opening survives a change of connection. A route without a connection also
    // leaves the outcome alone, so the reason for a failure is not lost on disconnecting.
    if (route.connection && route.connection != outcomeConnection_ &&
        !(outcome_ && outcome_->kind() == FilesConnectionOutcome::Kind::opening)) {
        outcome_.reset(); // what an earlier connection said no longer holds
        outcomeConnection_.reset();
    }
    // Compares with the previous route, so route_ may only be replaced afterwards. Without
    // dropping the old answer, shouldDial would stay false although the display now shares.
    if (route.sharing == true && route_.sharing != true && outcome_ && outcome_->isAnswer(FilesAccess::notShared)) {
        outcome_.reset();
    }
    route_ = route;
}

void DisplayFilesTracker::ask(FilesAskTrigger trigger, MonotonicInstant at) {
    if (!route_.connection || !route_.isLinked || route_.sharesFiles != true) {
        return;
    }
    // A second ask replaces the first and restarts its window.
    pendingAsk_ = PendingFilesAsk{trigger, at + askWindow};
    isDeniedUntilAskAgain_ = false;
    // Either answer would make shouldDial refuse, so it is dropped to let the ask go out. A recent
    // failure stays, so an ask does not shorten the retry delay.
    if (outcome_ && (outcome_->isAnswer(FilesAccess::notShared) || outcome_->isAnswer(FilesAccess::denied))) {
        outcome_.reset();
    }
}

void DisplayFilesTracker::expireAsk(MonotonicInstant at) {
    if (pendingAsk_ && at >= pendingAsk_->expiresAt) {
        pendingAsk_.reset();
    }
}

void DisplayFilesTracker::dialStarted() {
    // Marks the dial as under way, which keeps shouldDial false until an outcome is recorded.
    outcome_ = FilesConnectionOutcome::opening();
    outcomeConnection_ = route_.connection;
}

std::optional<FilesAskTrigger> DisplayFilesTracker::record(const FilesConnectionOutcome& outcome) {
    using Kind = FilesConnectionOutcome::Kind;
    if (const auto access = outcome.access()) {
        switch (*access) {
        case FilesAccess::notShared:
            if (pendingAsk_) {
                outcome_ = FilesConnectionOutcome::opening(); // the connection stays open for the ask
                // The ask stays pending until askSent, so another notShared answer before that
                // returns the trigger again.
                return pendingAsk_->trigger;
            }
            outcome_ = outcome;
            return std::nullopt;
        case FilesAccess::allowed:
        case FilesAccess::awaitingApproval:
            outcome_ = outcome;
            pendingAsk_.reset();
            return std::nullopt;
        case FilesAccess::denied:
            outcome_ = outcome;
            // Kept apart from the outcome because a new connection clears the outcome but must not
            // lift the denial; only ask does.
            isDeniedUntilAskAgain_ = true;
            return std::nullopt;
        }
    }
    if (outcome.kind() == Kind::closed && outcome_ &&
        (outcome_->kind() == Kind::identityChanged || outcome_->kind() == Kind::failed ||
         outcome_->isAnswer(FilesAccess::notShared) || outcome_->isAnswer(FilesAccess::denied))) {
        return std::nullopt; // closing keeps the reason the connection ended with
    }
    outcome_ = outcome;
    return std::nullopt;
}

bool DisplayFilesTracker::shouldDial(bool isEnabled, MonotonicInstant at) const noexcept {
    if (!isEnabled || !route_.connection || !route_.isLinked || route_.sharesFiles != true) {
        return false;
    }
    // No outcome or a closed one allows a dial at once. A failure at 100 s blocks until 130 s, and
    // an instant before the failure blocks too. Outcomes without a failure time block for as long
    // as they stand.
    if (outcome_ && outcome_->kind() != FilesConnectionOutcome::Kind::closed) {
        const auto failedAt = outcome_->failedAt();
        if (!failedAt || at < *failedAt || at - *failedAt < retryDelay) {
            return false;
        }
    }
    // A pending ask permits a dial even when the display is not known to share.
    return pendingAsk_ || (route_.sharing == true && !isDeniedUntilAskAgain_);
}

bool DisplayFilesTracker::holdsConnection() const noexcept {
    return outcome_ && (outcome_->isAnswer(FilesAccess::allowed) || outcome_->isAnswer(FilesAccess::awaitingApproval) ||
                        outcome_->kind() == FilesConnectionOutcome::Kind::opening);
}

std::optional<MonotonicInstant> DisplayFilesTracker::nextDeadline() const noexcept {
    std::optional<MonotonicInstant> deadline;
    if (outcome_) {
        if (const auto failedAt = outcome_->failedAt()) {
            deadline = *failedAt + retryDelay;
        }
    }
    if (pendingAsk_) {
        // The earlier one wins: a failure at 100 s and an ask made at 105 s give 115 s, not 130 s.
        deadline = deadline ? std::min(*deadline, pendingAsk_->expiresAt) : pendingAsk_->expiresAt;
    }
    return deadline;
}

DisplayFilesState DisplayFilesTracker::state() const noexcept {
    using Kind = FilesConnectionOutcome::Kind;
    if (!route_.connection || !route_.sharesFiles) {
        return DisplayFilesState::notConnected;
    }
    if (!*route_.sharesFiles) {
        return DisplayFilesState::displayNeedsUpdate;
    }
    // Checked before the outcome, so the denial still shows after a new connection has cleared it.
    if (isDeniedUntilAskAgain_) {
        return DisplayFilesState::denied;
    }
    if (outcome_) {
        if (const auto access = outcome_->access()) {
            switch (*access) {
            case FilesAccess::allowed: return DisplayFilesState::available;
            case FilesAccess::notShared: return DisplayFilesState::notShared;
            case FilesAccess::awaitingApproval: return DisplayFilesState::awaitingApproval;
            case FilesAccess::denied: return DisplayFilesState::denied;
            }
        }
        if (outcome_->kind() == Kind::failed) {
            return DisplayFilesState::failed;
        }
        if (outcome_->kind() == Kind::identityChanged) {
            return DisplayFilesState::identityChanged;
        }
    }
    // After a close, a pending ask no longer counts as awaiting approval.
    const bool mayAwaitAnswer = !outcome_ || outcome_->kind() == Kind::opening;
    if (mayAwaitAnswer && pendingAsk_) {
        return DisplayFilesState::awaitingApproval;
    }
    return route_.sharing == true ? DisplayFilesState::notConnected : DisplayFilesState::notShared;
}

} // namespace ov

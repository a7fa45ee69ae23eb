/*
 * Judges one piece of loss evidence against the session's context and returns one verdict, storing
 * nothing. `verdict` settles cable, grace and advertisement evidence itself, then looks for a
 * farewell in the failure, and hands what is left to `failureRule`. In both the order of the
 * checks is the policy: the first rule that matches wins, and a failure no rule claims leads to a
 * redial.
 */
#include "core/session/LossVerdict.h"

namespace ov {

namespace {

using FailureKind = ConnectionFailure::Kind;

// At exactly `unplugReadableFrom` an unplug already counts; when that is empty it counts at any
// time.
bool unplugIsBelievable(const LossContext& context, MonotonicInstant now) noexcept {
    return context.ridesCable && (!context.unplugReadableFrom || now >= *context.unplugReadableFrom);
}

/// Whether at least `span` has passed since `since`; a reference in the future never qualifies.
bool hasLasted(MonotonicInstant since, MonotonicInstant now, TimeSpan span) noexcept { return now - since >= span; }

// `established` tells a connection that ended from a dial that failed, and `keep` is only passed
// on into the `displayQuit` verdicts.
LossVerdict failureRule(const ConnectionFailure& failure, bool established, const LossContext& context,
                        MonotonicInstant now, MonotonicInstant keep) noexcept {
    switch (failure.kind()) {
    // Answered before the wake and cable checks, so neither a sleeping display nor a pulled cable
    // can turn these into a redial.
    case FailureKind::peerCannotEncrypt: return LossVerdict::incompatible(UpdateRequirement::peer);
    case FailureKind::encryptionFailed: return LossVerdict::failToStart(SessionFailure::encryptionFailed);
    case FailureKind::identityChanged: return LossVerdict::failToStart(SessionFailure::displayIdentityChanged);
    case FailureKind::secureStorageUnavailable: return LossVerdict::failToStart(SessionFailure::secureStorageUnavailable);
    default: break;
    }
    const MonotonicInstant redialAt = now + ReconnectPolicy::redialDelay;
    // Comes before the cable, refusal and grace rules, so a long sleep cannot use up the grace
    // period.
    if (context.isWaitingForWake) {
        return LossVerdict::redial(redialAt);
    }
    // A link lost under an established connection stands for an unplug even before `isCableGone`
    // is set; a failed dial of the same kind does not.
    const bool cableGone = context.isCableGone || (established && failure.kind() == FailureKind::linkLost);
    if (cableGone && unplugIsBelievable(context, now)) {
        return LossVerdict::cableUnplugged(now + ReconnectPolicy::grace);
    }
    if (context.hasConnected) {
        // A withdrawal shorter than the debounce falls through to the rules below.
        if (context.advertisementGoneSince &&
            hasLasted(*context.advertisementGoneSince, now, ReconnectPolicy::withdrawalDebounce)) {
            return LossVerdict::displayQuit(keep);
        }
        // The caller keeps the count far below the largest value, but the sum is checked anyway.
        if (failure.kind() == FailureKind::refused &&
            context.refusalsInARow >= ReconnectPolicy::refusalsThatEndTheSession - 1) {
            // The refusal being judged supplies the last one: were the limit 3, a count of 2 would
            // be enough.
            return LossVerdict::displayQuit(keep);
        }
        // Measured from the start of the loss, so repeated failed dials do not extend the grace
        // period.
        if (context.lossStartedAt && hasLasted(*context.lossStartedAt, now, ReconnectPolicy::grace)) {
            return LossVerdict::end(SessionEndCause::connectionLost);
        }
        return LossVerdict::redial(redialAt);
    }
    // Before the first connection, the failure and the context must both report the denial, and
    // the attempt must be a full grace period old.
    if (failure.kind() == FailureKind::localNetworkDenied && context.isLocalNetworkDenied &&
        hasLasted(context.attemptStartedAt, now, ReconnectPolicy::grace)) {
        return LossVerdict::failToStart(SessionFailure::localNetworkDenied);
    }
    return LossVerdict::redial(redialAt);
}

} // namespace

LossVerdict ReconnectPolicy::verdict(const LossEvidence& evidence, const LossContext& context,
                                     MonotonicInstant now) noexcept {
    // Counts from the start of a known loss, so later evidence does not prolong it: with a grace
    // of 60 s, a loss at 100 s judged at 130 s gives 160 s, not 190 s.
    const MonotonicInstant keep = context.lossStartedAt.value_or(now) + grace;
    switch (evidence.kind) {
    case LossEvidence::Kind::cableGone:
        if (!context.isWaitingForWake && unplugIsBelievable(context, now)) {
            // Unlike `keep`, this runs a full grace period from now, even when a loss was already
            // under way.
            return LossVerdict::cableUnplugged(now + grace);
        }
        return LossVerdict::ignore();
    case LossEvidence::Kind::graceExpired:
        // The elapsed time is not checked again. With no loss under way, or while waiting for a
        // wake, the expiry has no effect.
        if (context.hasConnected && !context.isWaitingForWake && context.lossStartedAt) {
            return LossVerdict::end(SessionEndCause::connectionLost);
        }
        return LossVerdict::ignore();
    case LossEvidence::Kind::advertisementGone:
        // No debounce is applied here, unlike in `failureRule`, so the evidence takes effect at
        // once.
        if (context.hasConnected && !context.isWaitingForWake) {
            return LossVerdict::displayQuit(keep);
        }
        return LossVerdict::ignore();
    case LossEvidence::Kind::connectionEnded:
    case LossEvidence::Kind::dialFailed: break;
    }
    const ConnectionFailure failure = evidence.failure.value_or(ConnectionFailure(FailureKind::closedWithoutNotice));
    // A farewell outranks the failure's kind and the whole context. One that the switch does not
    // list goes on to `failureRule`.
    if (const auto farewell = failure.farewell()) {
        switch (*farewell) {
        case PeerFarewell::quitting:
        case PeerFarewell::updating:
        case PeerFarewell::disconnecting: return LossVerdict::displayQuit(keep);
        case PeerFarewell::sleeping: return LossVerdict::waitForWake();
        default: break;
        }
    }
    return failureRule(failure, evidence.kind == LossEvidence::Kind::connectionEnded, context, now, keep);
}

} // namespace ov

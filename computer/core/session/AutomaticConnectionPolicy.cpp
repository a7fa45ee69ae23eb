/*
 * Judges whether the computer may connect to a display unasked, by running the facts through
 * ordered checks where the first match decides. Standing refusals come first, then a running
 * attempt and a missing link, then calls and cable sightings, and last the time since launch. The
 * call check shares the standing refusals and the build comparison with the main decision. Results
 * depend on the arguments alone, as no state is kept.
 */
#include "computer/core/session/AutomaticConnectionPolicy.h"

#include "core/common/StoredForm.h"
#include "core/session/PeerSearch.h"

namespace ov {

OV_DEFINE_STORED_ENUM(AutomaticConnectionHold)

using Hold = AutomaticConnectionHold;
using Reason = AutomaticConnectionReason;
using Decision = AutomaticConnectionDecision;

bool AutomaticConnectionPolicy::admitsAutomaticSession(const AppVersion& local, const std::optional<AppVersion>& display) {
    const bool displayIsDevelopment = display && display->isDevelopmentBuild();
    return local.isDevelopmentBuild() == displayIsDevelopment;
}

Decision AutomaticConnectionPolicy::decision(const AutomaticConnectionFacts& facts, MonotonicInstant now) {
    if (facts.isDisabled) {
        return Decision::holdBy(Hold::disabled);
    }
    if (facts.isListedForChoice) {
        return Decision::holdBy(Hold::listedForChoice);
    }
    if (facts.isOptedOut) {
        return Decision::holdBy(Hold::optedOut);
    }
    if (!admitsAutomaticSession(facts.localBuild, facts.displayBuild)) {
        return Decision::holdBy(Hold::otherBuildFlavour);
    }
    if (facts.phase.kind != ComputerSessionPhase::Kind::idle) {
        return Decision::holdBy(Hold::alreadyTrying);
    }
    if (!facts.presence.dialableLink) {
        return Decision::holdBy(Hold::notReachable);
    }
    const LinkKind dialable = *facts.presence.dialableLink;
    // A call skips the cable and launch rules below, but an unremembered display's call changes
    // nothing and the ordinary rules go on.
    if (facts.isCalled && facts.isRemembered) {
        return Decision::connect(Reason::calledByDisplay);
    }
    if (isCable(dialable)) {
        // Only a change of link counts: thunderbolt before and now holds, while usbNetwork before
        // and thunderbolt now connects.
        if (facts.previousPresence.dialableLink == dialable) {
            return Decision::holdBy(Hold::alreadyOnCable); // the cable did not just appear
        }
        switch (dialable) {
        case LinkKind::usbNetwork: return Decision::connect(Reason::appearedOnUSB);
        case LinkKind::thunderbolt: return Decision::connect(Reason::appearedOnThunderbolt);
        default:
            return facts.isRemembered ? Decision::connect(Reason::appearedOnDeviceCable)
                                      : Decision::holdBy(Hold::notRemembered);
        }
    }
    // Cables are settled above, so a newly seen cable can connect even after an ended session,
    // while other links stop here.
    const IdleReason::Kind idle = facts.phase.idleReason.kind;
    if (idle != IdleReason::Kind::notStarted && idle != IdleReason::Kind::notFound) {
        return Decision::holdBy(Hold::alreadyTriedThisRun);
    }
    if (!facts.isRemembered) {
        return Decision::holdBy(Hold::notRemembered);
    }
    const TimeSpan elapsed = now - facts.launchedAt;
    // Right after launch only the expected link is taken at once.
    if (elapsed < PeerSearch::launchWindowOpens && facts.expectedLink != dialable) {
        return Decision::holdBy(Hold::launchSettling);
    }
    if (elapsed < PeerSearch::launchWindowCloses) {
        return Decision::connect(Reason::launchWindow);
    }
    return facts.reconnectsAfterStop ? Decision::connect(Reason::afterStopWhileShowing)
                                     : Decision::holdBy(Hold::outsideLaunchWindow);
}

bool AutomaticConnectionPolicy::refusesCall(const AutomaticConnectionFacts& facts) {
    if (facts.isDisabled || facts.isListedForChoice || facts.isOptedOut) {
        return true;
    }
    if (!admitsAutomaticSession(facts.localBuild, facts.displayBuild)) {
        return true;
    }
    return !facts.isRemembered;
}

// Returns an instant only while it lies ahead. At exactly the opening it gives none, matching the
// strict comparison in decision, where launchSettling no longer applies.
std::optional<MonotonicInstant> AutomaticConnectionPolicy::launchWindowOpening(MonotonicInstant launchedAt,
                                                                              MonotonicInstant now) {
    const MonotonicInstant opens = launchedAt + PeerSearch::launchWindowOpens;
    if (now < opens) {
        return opens;
    }
    return std::nullopt;
}

} // namespace ov

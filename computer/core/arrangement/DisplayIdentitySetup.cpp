/*
 * Holds the retry state for one virtual display: the identity in use, the attempts it has had and
 * the number of identities tried. The caller reports a failure through creationRefused or
 * neverAppeared and follows the step returned. When that step is useIdentity, identity_ has
 * already changed and the attempt count is back at zero, so the next report counts against the new
 * identity.
 */
#include "computer/core/arrangement/DisplayIdentitySetup.h"

#include "core/common/StoredForm.h"

namespace ov::computer {

OV_DEFINE_STORED_ENUM(IdentityChangeReason)

namespace {
VirtualDisplayIdentity firstIdentity(const InstallationID& installation, DisplayIdentityShift stored) {
    // The fallback below relies on make succeeding for a shift of none, since its result is
    // dereferenced unchecked.
    if (const auto identity = VirtualDisplayIdentity::make(installation, stored)) {
        return *identity;
    }
    return *VirtualDisplayIdentity::make(installation, DisplayIdentityShift::none);
}
} // namespace

DisplayIdentitySetup::DisplayIdentitySetup(InstallationID installation, DisplayIdentityShift storedShift)
    : installation_(installation), storedShift_(storedShift), identity_(firstIdentity(installation, storedShift)),
      storedShiftRefused_(!VirtualDisplayIdentity::admits(storedShift)) {}

std::optional<DisplayIdentityShift> DisplayIdentitySetup::shiftToStore() const noexcept {
    const bool differs = !(identity_.shift == storedShift_);
    // A changed shift alone is not enough: after mere refusals, or a display that failed to appear
    // only during sleep, nothing is offered for storing.
    if (differs && (hasSeenIdentityThatNeverAppearedAwake_ || storedShiftRefused_)) {
        return identity_.shift;
    }
    return std::nullopt;
}

std::optional<VirtualDisplayIdentity> DisplayIdentitySetup::nextIdentity() const noexcept {
    const auto next = identity_.shift.next();
    if (next == identity_.shift) {
        return std::nullopt;
    }
    return VirtualDisplayIdentity::make(installation_, next);
}

IdentitySetupStep DisplayIdentitySetup::creationRefused() {
    attemptsOnIdentity_ += 1;
    // Refusals one and two return retry; the third goes on to the next identity.
    if (attemptsOnIdentity_ < attemptsPerIdentity) {
        return IdentitySetupStep::retry(attemptInterval, ConnectingStep::waitingForPreviousSession);
    }
    // identitiesTried_ starts at 1, so a limit of 3 allows two changes of identity.
    const auto next = identitiesTried_ < identitiesPerSetup ? nextIdentity() : std::nullopt;
    if (!next) {
        return IdentitySetupStep::fail(hasSeenIdentityThatNeverAppeared_
                                           ? SessionFailure::virtualDisplayNeverAppeared
                                           : SessionFailure::virtualDisplayCreationFailed);
    }
    identitiesTried_ += 1;
    attemptsOnIdentity_ = 0;
    identity_ = *next;
    return IdentitySetupStep::useIdentity(identity_, IdentityChangeReason::creationRefused);
}

// One report is enough to abandon the identity, however few attempts it has had.
IdentitySetupStep DisplayIdentitySetup::neverAppeared(bool whileAsleep) {
    hasSeenIdentityThatNeverAppeared_ = true;
    if (!whileAsleep) {
        hasSeenIdentityThatNeverAppearedAwake_ = true;
    }
    const auto next = identitiesTried_ < identitiesPerSetup ? nextIdentity() : std::nullopt;
    if (!next) {
        return IdentitySetupStep::fail(SessionFailure::virtualDisplayNeverAppeared);
    }
    identitiesTried_ += 1;
    attemptsOnIdentity_ = 0;
    identity_ = *next;
    return IdentitySetupStep::useIdentity(identity_, IdentityChangeReason::neverAppeared);
}

} // namespace ov::computer

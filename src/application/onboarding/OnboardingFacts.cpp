/*
 * Compares the wanted sound and microphone with what is observed, judges Local Network access from
 * two sources, and supplies the default quality choice.
 */
#include "application/onboarding/OnboardingFacts.h"

#include "core/settings/SettingsCatalog.h"

namespace ov {

bool OnboardingFacts::hasSoundChoicesToApply() const noexcept {
    // Without a sound fact, sound counts as off, so only a wish for sound is then a difference.
    const bool soundDiffers = soundFact ? usesSound != (soundFact->kind == SoundFact::Kind::on) : usesSound;
    if (soundDiffers) {
        return true;
    }
    if (!microphoneFact) {
        return false;
    }
    using Kind = MicrophoneFact::Kind;
    using Reason = MicrophoneUnavailableReason;
    switch (microphoneFact->kind) {
    case Kind::notConnected:
        return false;
    case Kind::starting:
    case Kind::on:
        return !usesMicrophone;
    case Kind::off:
        return usesMicrophone;
    case Kind::unavailable: {
        const auto reason = microphoneFact->reason;
        // After one of these three failures a wanted microphone is still a choice to apply; any
        // other reason gives false.
        const bool userMayRetry = reason == Reason::installFailed || reason == Reason::updateFailed || reason == Reason::failed;
        return userMayRetry && usesMicrophone;
    }
    }
    return false;
}

LocalNetworkAccess OnboardingContext::localNetwork() const noexcept {
    return judgedLocalNetwork(systemLocalNetwork, localNetworkEvidence);
}

QualityChoice OnboardingContext::initialQualityChoice() { return SettingsCatalog::quality().defaultValue; }

} // namespace ov

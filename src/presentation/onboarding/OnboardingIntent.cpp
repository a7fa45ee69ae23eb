/*
 * Maps an onboarding intent to the activity that stands for it in the set of running ones, which
 * is how a button learns that it is busy. The kind alone decides, except for the two intents whose
 * payload becomes part of the activity.
 */
#include "presentation/onboarding/OnboardingIntent.h"

namespace ov::presentation {

std::optional<OnboardingActivity> OnboardingIntent::activity() const {
    using A = OnboardingActivity::Kind;
    const auto simple = [](A kind) { return OnboardingActivity{kind, std::nullopt, std::nullopt}; };
    switch (kind) {
    case Kind::goToNextStep:
    case Kind::useForRemoteControl:
    case Kind::useNetworkInstead:
        return simple(A::goingForward);
    case Kind::goToPreviousStep:
        return simple(A::goingBack);
    case Kind::setUpDisplayLater:
        return simple(A::settingUpLater);
    case Kind::chooseRole:
    case Kind::chooseConnection:
    case Kind::chooseDisplayStart:
        return std::nullopt;
    case Kind::requestScreenRecording:
        return simple(A::requestingScreenRecording);
    case Kind::requestLocalNetworkAccess:
        return simple(A::requestingLocalNetwork);
    case Kind::requestAccessibility:
        return simple(A::requestingAccessibility);
    case Kind::relaunchApp:
        return simple(A::relaunching);
    case Kind::openSystemSettings:
        // payloadAs uses std::get, which throws if the payload has another type. Build this intent
        // with its factory, not with `of`, which leaves the payload empty.
        return OnboardingActivity{A::openingSystemSettings, payloadAs<SystemSettingsPane>(), std::nullopt};
    case Kind::searchAgain:
        return simple(A::searching);
    case Kind::chooseDisplay:
        // The ID keeps displays apart: choosing one does not make another's button busy.
        return OnboardingActivity{A::choosingDisplay, std::nullopt, payloadAs<InstallationID>()};
    case Kind::testConnectionAgain:
        return simple(A::testingConnection);
    case Kind::chooseQuality:
        return simple(A::choosingQuality);
    case Kind::setOpensAtLogin:
        return simple(A::changingOpenAtLogin);
    case Kind::moveToInstalledPlace:
        return simple(A::movingToInstalledPlace);
    case Kind::continueFromSound:
        return simple(A::continuingFromSound);
    case Kind::chooseSound:
        return simple(A::choosingSound);
    case Kind::chooseMicrophone:
        return simple(A::choosingMicrophone);
    case Kind::turnOnCamera:
        return simple(A::turningOnCamera);
    case Kind::requestDesktopControlPermission:
        return simple(A::requestingDesktopControl);
    case Kind::setSharesFiles:
        return simple(A::changingFileSharing);
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return std::nullopt;
}

} // namespace ov::presentation

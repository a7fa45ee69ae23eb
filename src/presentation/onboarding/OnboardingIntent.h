#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/peer/Role.h"
#include "core/quality/QualityLevel.h"
#include "core/session/DisplayStartChoice.h"
#include "core/updates/ComputerRoleAvailability.h"
#include "presentation/actions/TitledAction.h"

#include <functional>
#include <optional>
#include <variant>

namespace ov::presentation {

/// What runs while an intent is in flight; the view model keeps a set of them and shows every
/// button whose intent maps to a running activity busy. Activities that carry a pane or a display
/// are distinct per pane or display.
struct OnboardingActivity {
    enum class Kind {
        goingForward,
        settingUpLater,
        goingBack,
        requestingScreenRecording,
        requestingLocalNetwork,
        requestingAccessibility,
        relaunching,
        openingSystemSettings,
        searching,
        choosingDisplay,
        testingConnection,
        choosingQuality,
        changingOpenAtLogin,
        movingToInstalledPlace,
        continuingFromSound,
        choosingSound,
        choosingMicrophone,
        turningOnCamera,
        requestingDesktopControl,
        changingFileSharing,
    };
    Kind kind = Kind::goingForward;
    /// For `openingSystemSettings` only.
    std::optional<SystemSettingsPane> pane;
    /// For `choosingDisplay` only.
    std::optional<InstallationID> display;

    friend bool operator==(const OnboardingActivity&, const OnboardingActivity&) = default;
};

/// Everything the onboarding window can ask for: one case per button, switch or card, with its
/// payload where the case has one.
struct OnboardingIntent {
    enum class Kind {
        goToNextStep,
        goToPreviousStep,
        setUpDisplayLater,
        useForRemoteControl,
        chooseRole,
        chooseConnection,
        requestScreenRecording,
        requestLocalNetworkAccess,
        requestAccessibility,
        relaunchApp,
        openSystemSettings,
        useNetworkInstead,
        searchAgain,
        chooseDisplay,
        testConnectionAgain,
        chooseQuality,
        setOpensAtLogin,
        moveToInstalledPlace,
        chooseDisplayStart,
        continueFromSound,
        chooseSound,
        chooseMicrophone,
        turnOnCamera,
        requestDesktopControlPermission,
        setSharesFiles,
    };
    using Payload = std::variant<std::monostate, Role, ConnectionChoice, SystemSettingsPane, InstallationID, QualityLevel,
                                 bool, DisplayStartChoice>;

    Kind kind = Kind::goToNextStep;
    Payload payload;

    static OnboardingIntent of(Kind kind) { return {kind, std::monostate{}}; }
    static OnboardingIntent goToNextStep() { return of(Kind::goToNextStep); }
    static OnboardingIntent goToPreviousStep() { return of(Kind::goToPreviousStep); }
    static OnboardingIntent setUpDisplayLater() { return of(Kind::setUpDisplayLater); }
    static OnboardingIntent useForRemoteControl() { return of(Kind::useForRemoteControl); }
    static OnboardingIntent chooseRole(Role role) { return {Kind::chooseRole, role}; }
    static OnboardingIntent chooseConnection(ConnectionChoice choice) { return {Kind::chooseConnection, choice}; }
    static OnboardingIntent openSystemSettings(SystemSettingsPane pane) { return {Kind::openSystemSettings, pane}; }
    static OnboardingIntent useNetworkInstead() { return of(Kind::useNetworkInstead); }
    static OnboardingIntent chooseDisplay(InstallationID display) { return {Kind::chooseDisplay, display}; }
    static OnboardingIntent chooseQuality(QualityLevel level) { return {Kind::chooseQuality, level}; }
    static OnboardingIntent setOpensAtLogin(bool on) { return {Kind::setOpensAtLogin, on}; }
    static OnboardingIntent chooseDisplayStart(DisplayStartChoice choice) { return {Kind::chooseDisplayStart, choice}; }
    static OnboardingIntent chooseSound(bool on) { return {Kind::chooseSound, on}; }
    static OnboardingIntent chooseMicrophone(bool on) { return {Kind::chooseMicrophone, on}; }
    static OnboardingIntent requestDesktopControlPermission() { return of(Kind::requestDesktopControlPermission); }
    static OnboardingIntent setSharesFiles(bool on) { return {Kind::setSharesFiles, on}; }

    template <class T>
    T payloadAs() const {
        return std::get<T>(payload);
    }

    /// The activity under which the intent shows busy; none for the three choice intents, which
    /// are never busy. The three forward intents share `goingForward`.
    std::optional<OnboardingActivity> activity() const;

    friend bool operator==(const OnboardingIntent&, const OnboardingIntent&) = default;
};

/// A button that carries the intent it sends.
template <class Intent>
struct OnboardingAction {
    std::string title;
    bool isEnabled = true;
    bool isBusy = false;
    Intent intent;
    std::optional<std::string> accessibilityLabel;

    bool isActionable() const noexcept { return isEnabled && !isBusy; }
    /// The same button as a `TitledAction` whose `perform` sends a copy of the intent to `send`.
    TitledAction titledAction(std::function<void(const Intent&)> send) const {
        return TitledAction{title, isEnabled, isBusy, accessibilityLabel,
                            [send = std::move(send), intent = intent] { send(intent); }};
    }

    friend bool operator==(const OnboardingAction&, const OnboardingAction&) = default;
};

using OnboardingIntentAction = OnboardingAction<OnboardingIntent>;

} // namespace ov::presentation

template <>
struct std::hash<ov::presentation::OnboardingActivity> {
    std::size_t operator()(const ov::presentation::OnboardingActivity& a) const noexcept {
        return ov::hashValues(static_cast<int>(a.kind), a.pane ? static_cast<int>(*a.pane) : -1,
                              a.display ? std::hash<ov::InstallationID>{}(*a.display) : 0);
    }
};

/*
 * Builds the value the window draws from the wizard machine, the observed facts and the context.
 * `of` takes the flow, the step list and the allowed actions from the machine, and has
 * `makeContent` switch on the current step to fill that page's structure. Pages that need a
 * decision get it from the helpers in the unnamed namespace. These helpers only read their
 * arguments and keep no state between calls, so a page depends on nothing but the three inputs.
 */
#include "application/onboarding/OnboardingSnapshot.h"

namespace ov {

namespace {

using Content = OnboardingStepContent;

std::optional<RememberedPeer> onboardingDisplayOf(const OnboardingContext& context) {
    if (context.connection.display) {
        // The outer `display` is a `KnownDisplay`, which knows more than most pages need; only the
        // remembered peer inside it is handed on.
        return context.connection.display->display;
    }
    return std::nullopt;
}

// Any other alternative makes this false, which also turns off `isConnecting` on the connect page
// and `isWithoutDisplay` on the done page.
bool isSpeedNotTested(const SpeedTestState& state) {
    return std::holds_alternative<SpeedTestState::NotTested>(state.value());
}

// In any other cable state the users are dropped, even if the connection progress still lists
// some.
bool carriesCableUsers(const CableState& cable) {
    return std::holds_alternative<CableState::Linked>(cable.value()) ||
           std::holds_alternative<CableState::PluggedNotThunderbolt>(cable.value());
}

OnboardingCableStep cableContent(const OnboardingFacts& facts, const OnboardingContext& context) {
    // This is a local copy of the list, so the move at the end leaves the context untouched.
    auto users = carriesCableUsers(facts.cable) ? context.connection.cableUsers : std::vector<RememberedPeer>{};
    // A cable already used by remembered peers gives way to the second cable beside it.
    if (!users.empty() && facts.cableBesideThunderbolt) {
        // The user list is left empty because those peers use the first cable, not this one. With
        // two users and a second cable, the page shows the second cable and no users; without a
        // second cable it shows the first with both users.
        return {*facts.cableBesideThunderbolt, {}};
    }
    return {facts.cable, std::move(users)};
}

OnboardingConnectStep connectContent(const OnboardingFacts& facts, const OnboardingContext& context) {
    const auto& connection = context.connection;
    OnboardingConnectStep content;
    content.search = connection.search;
    content.display = onboardingDisplayOf(context);
    content.connectedDisplays = connection.connectedDisplays;
    content.choices = connection.choices;
    content.ipv6OffDisplay = connection.ipv6OffDisplay;
    content.linkLocal = context.linkLocal;
    // The stage is read only while there is a display. Without one, a `Stopped` or `NotAnswering`
    // stage leaves both fields empty.
    if (connection.display) {
        // The stage holds one alternative at a time, so at most one of `idleReason` and
        // `notAnswering` is set.
        if (const auto* stopped = std::get_if<OnboardingSessionStage::Stopped>(&connection.stage.value)) {
            content.idleReason = stopped->reason;
        }
        if (const auto* silent = std::get_if<OnboardingSessionStage::NotAnswering>(&connection.stage.value)) {
            content.notAnswering = silent->reply;
        }
    }
    // Must come after the two fields above are filled, since it reads them. A display with stage
    // `Reaching` and an untested link gives true; a stop reason, a missing answer, a session past
    // its greetings or a speed test in any other state gives false.
    content.isConnecting = connection.display && !content.idleReason && !content.notAnswering &&
                           !facts.sessionStage.isPastGreetings() && isSpeedNotTested(facts.speedTest);
    return content;
}

OnboardingSoundState soundState(const OnboardingFacts& facts) {
    // The order of the checks is the precedence. A turn-on in progress wins over the reported
    // fact, so an earlier failed install is not shown while sound is being turned on again.
    if (facts.isTurningOnSound) {
        return OnboardingSoundState::turningOn;
    }
    // No report yet counts as ready, not as a failure.
    if (!facts.soundFact) {
        return OnboardingSoundState::ready;
    }
    if (facts.soundFact->kind == SoundFact::Kind::starting) {
        return OnboardingSoundState::turningOn;
    }
    // Only a failed install is shown as a failure; other reasons for being unavailable fall
    // through to `ready`.
    if (facts.soundFact->kind == SoundFact::Kind::unavailable &&
        facts.soundFact->reason == SoundUnavailableReason::installFailed) {
        return OnboardingSoundState::failed;
    }
    return OnboardingSoundState::ready;
}

/// The microphone choice is offered only while the display's microphone can be switched.
std::optional<bool> microphoneChoice(const OnboardingFacts& facts) {
    if (!facts.microphoneFact) {
        return std::nullopt;
    }
    using Kind = MicrophoneFact::Kind;
    using Reason = MicrophoneUnavailableReason;
    switch (facts.microphoneFact->kind) {
    case Kind::starting:
    case Kind::off:
    case Kind::on:
        // The result has three meanings: true and false are an offered choice switched on or off,
        // while an empty result means no choice is offered.
        return facts.usesMicrophone;
    case Kind::unavailable: {
        const auto reason = facts.microphoneFact->reason;
        // These three failures keep the choice on the page. Any other reason withdraws it,
        // whatever `usesMicrophone` holds.
        if (reason == Reason::installFailed || reason == Reason::updateFailed || reason == Reason::failed) {
            return facts.usesMicrophone;
        }
        return std::nullopt;
    }
    case Kind::notConnected:
        return std::nullopt;
    }
    return std::nullopt;
}

OnboardingSoundStep soundContent(const OnboardingFacts& facts, const OnboardingContext& context) {
    // Designated initializers must follow the declaration order of `OnboardingSoundStep`, so a new
    // field goes in the same place in both. Every device status except `notInstalled` counts as
    // installed, and a session that is merely past its greetings does not yet count as connected.
    return {.display = onboardingDisplayOf(context),
            .isDeviceInstalled = context.sound.device != SoundDeviceStatus::notInstalled,
            .isDisplayConnected = facts.sessionStage.isOnTheDisplay(),
            .state = soundState(facts),
            .usesSound = facts.usesSound,
            .usesMicrophone = microphoneChoice(facts),
            .hasChoicesToApply = facts.hasSoundChoicesToApply()};
}

OnboardingDoneStep doneContent(const OnboardingMachine& machine, const OnboardingFacts& facts,
                               const OnboardingContext& context) {
    OnboardingDoneStep content;
    content.display = onboardingDisplayOf(context);
    content.opensAtLogin = context.opensAtLogin.status;
    content.openAtLoginProblem = context.opensAtLogin.problem;
    content.loginItemsOpening = context.loginItemsOpening;
    content.isRemoteOnly = machine.goal == ComputerSetupGoal::remote;
    // Every condition must hold. A first run aimed at a display, with no session past greetings
    // and no speed test, is true when no display is known, and also when one is known but
    // `displayLaterFrom` is set. Once the session is past its greetings it is false, even if the
    // display had been put off.
    content.isWithoutDisplay = machine.flow == OnboardingFlow::firstRun && machine.goal == ComputerSetupGoal::display &&
                               !facts.sessionStage.isPastGreetings() && isSpeedNotTested(facts.speedTest) &&
                               (machine.displayLaterFrom || !context.connection.display);
    // Copied only in this case, so a step still stored in the machine does not reach a page that
    // ends with a display.
    if (content.isWithoutDisplay) {
        content.displayLaterFrom = machine.displayLaterFrom;
    }
    return content;
}

// Outside the ordinary environment the status is not even looked at. Within it, a status other
// than these three shows no note.
bool showsOpenAtLoginNote(OnboardingEnvironment environment, const OpenAtLoginStatus& status) {
    if (environment != OnboardingEnvironment::ordinary) {
        return false;
    }
    return std::holds_alternative<OpenAtLoginStatus::Enabled>(status.value) ||
           std::holds_alternative<OpenAtLoginStatus::Disabled>(status.value) ||
           std::holds_alternative<OpenAtLoginStatus::RequiresApproval>(status.value);
}

ScreenRecordingPermission shownScreenRecording(const OnboardingFacts& facts, const OnboardingContext& context) {
    // A granted permission wins over the relaunch offer. With the offer, `notGranted` becomes
    // `relaunchRequired` while `granted` stays as it is; without the offer the fact passes through
    // unchanged.
    if (!context.offersRelaunch || facts.screenRecording == ScreenRecordingPermission::granted) {
        return facts.screenRecording;
    }
    return ScreenRecordingPermission::relaunchRequired;
}

} // namespace

OnboardingStepContent OnboardingSnapshot::makeContent(const OnboardingMachine& machine, const OnboardingFacts& facts,
                                                  const OnboardingContext& context) {
    // Each case must return the structure that belongs to its step.
    // `OnboardingStepContent::step()` derives the step from the variant's index, so a different
    // structure would make the snapshot report a different step than the machine.
    switch (machine.step()) {
    case OnboardingStep::welcome:
        return {Content::Welcome{context.suggestedRole}};
    case OnboardingStep::role:
        return {OnboardingRoleStep{context.suggestedRole, machine.selectedRole, facts.computerAvailability}};
    case OnboardingStep::permissions:
        return {OnboardingPermissionsStep{shownScreenRecording(facts, context), context.localNetwork(),
                                          context.accessibility}};
    case OnboardingStep::linkChoice:
        return {OnboardingLinkChoiceStep{machine.connection}};
    case OnboardingStep::cable:
        return {cableContent(facts, context)};
    case OnboardingStep::connect:
        return {connectContent(facts, context)};
    case OnboardingStep::speedTest: {
        const auto& known = context.connection.display;
        // With no known display, the selection carries just the user's choice and leaves its other
        // values empty.
        auto quality = known ? known->qualitySelection(context.qualityChoice)
                             : QualitySelection{context.qualityChoice, std::nullopt, {}, {}, std::nullopt};
        return {OnboardingSpeedTestStep{onboardingDisplayOf(context), facts.speedTest, std::move(quality)}};
    }
    case OnboardingStep::sound:
        return {soundContent(facts, context)};
    case OnboardingStep::camera:
        // An absent availability and `notDetermined` both mean the display has not answered; any
        // other kind counts as an answer.
        return {OnboardingCameraStep{
            .display = onboardingDisplayOf(context),
            .isDisplayConnected = facts.sessionStage.isOnTheDisplay(),
            .isOn = facts.cameraIsOn,
            .isTurningOn = facts.isTurningOnCamera,
            .extensionState = facts.cameraExtension,
            .approvalPlace = facts.cameraApprovalPlace,
            .hasDisplayAnswered = facts.cameraAvailability &&
                                  facts.cameraAvailability->kind != DisplayCameraAvailability::Kind::notDetermined}};
    case OnboardingStep::done:
        return {doneContent(machine, facts, context)};
    case OnboardingStep::waiting:
        return {OnboardingWaitingStep{
            .computer = context.waiting.computer,
            .computerSpeedTest = context.waiting.computerSpeedTest,
            .localNetwork = context.localNetwork(),
            .visibility = context.waiting.visibility,
            .opensAtLoginNote = showsOpenAtLoginNote(machine.environment, context.opensAtLogin.status),
            .settingsApp = context.settingsApp}};
    case OnboardingStep::displayStart:
        return {OnboardingDisplayStartStep{machine.displayStart, facts.displayAccountAvailability}};
    case OnboardingStep::displayAccount:
        // The page has no values, but its empty structure is still needed because its place in the
        // variant names the step.
        return {Content::DisplayAccount{}};
    case OnboardingStep::controlAndFiles:
        return {OnboardingControlAndFilesStep{context.desktopControl, context.sharesFiles, context.settingsApp,
                                              context.desktopInputGap}};
    case OnboardingStep::remoteAccess:
        return {OnboardingRemoteAccessStep{context.accessibility}};
    }
    // Reached only when no case matches. Default content holds `Welcome`, the first alternative.
    return {};
}

OnboardingSnapshot OnboardingSnapshot::of(const OnboardingMachine& machine, const OnboardingFacts& facts,
                                          const OnboardingContext& context) {
    // Only the content reads the context. The step list and going back depend on the machine
    // alone, and the other three actions on the machine and the facts.
    return {.flow = machine.flow,
            .steps = machine.currentList(),
            .content = makeContent(machine, facts, context),
            .canGoBack = machine.canGoBack(),
            .canContinue = machine.canContinue(facts),
            .canSetUpDisplayLater = machine.canSetUpDisplayLater(facts),
            .canUseForRemoteControl = machine.canUseForRemoteControl(facts)};
}

} // namespace ov

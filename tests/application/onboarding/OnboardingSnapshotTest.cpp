/*
 * Pins how the onboarding content is derived from the machine's step, role and environment
 * together with the facts and the context. Most tests place a machine with at(), fill only the
 * fields under test, call makeContent and read the result through as(), which gives null for
 * content of another step. Two tests need no machine and ask the context or the facts directly.
 */
#include "application/onboarding/OnboardingSnapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::onboarding_snapshot_test {
namespace {

using S = OnboardingStep;

// Only the name is set and the other fields keep their defaults, so a second peer built from the
// same name compares equal to the first.
RememberedPeer peer(const std::string& name) {
    RememberedPeer remembered;
    remembered.name = name;
    return remembered;
}

// setStep puts the machine straight at the step under test, so no test has to walk the path to it.
// The defaults describe a display in the display-only app; tests of the computer's steps pass the
// ordinary environment and Role::computer.
OnboardingMachine at(S step, OnboardingEnvironment environment = OnboardingEnvironment::displayOnlyApp,
                     Role role = Role::display) {
    ApplicationState state;
    state.role = role;
    OnboardingMachine machine(state, std::nullopt, environment);
    machine.setStep(step);
    return machine;
}

TEST(OnboardingSnapshot, CableUsersShowOnlyForALinkAndGiveWayToTheCableBeside) {
    struct Case {
        const char* name;
        CableState cable;
        std::optional<CableState> beside;
        OnboardingCableStep expected;
    };
    const auto users = std::vector<RememberedPeer>{peer("Studio")};
    const auto linked = CableState::linked({});
    const auto plugged = CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort);
    const std::vector<Case> cases{
        {"linked with users", linked, std::nullopt, {linked, users}},
        {"plugged with users", plugged, std::nullopt, {plugged, users}},
        {"not ready shows no users", CableState::linkedNotReady(LinkNotReadyReason::configuring), std::nullopt,
         {CableState::linkedNotReady(LinkNotReadyReason::configuring), {}}},
        {"none shows no users", CableState::none(), CableState::linked({}), {CableState::none(), {}}},
        {"unknown shows no users", CableState::unknown(), std::nullopt, {CableState::unknown(), {}}},
        {"users give way to the second cable", linked, CableState::none(), {CableState::none(), {}}},
    };
    // The same users are offered to each row, so the expected list shows the filter: linked and
    // plugged keep them, while not ready, none and unknown drop them. A second cable takes the
    // place of a linked one, so linked with none beside it gives none and no users. It does not
    // take the place of none: that row has a linked cable beside it and still shows none.
    for (const auto& c : cases) {
        OnboardingFacts facts;
        facts.cable = c.cable;
        facts.cableBesideThunderbolt = c.beside;
        OnboardingContext context;
        context.connection.cableUsers = users;
        const auto content = OnboardingSnapshot::makeContent(at(S::cable), facts, context);
        // ASSERT ends the test on null, because the next line dereferences the pointer.
        ASSERT_NE(content.as<OnboardingCableStep>(), nullptr) << c.name;
        EXPECT_EQ(*content.as<OnboardingCableStep>(), c.expected) << c.name;
    }
}

TEST(OnboardingSnapshot, WaitingStepShowsTheRegistrysProgressAndNoLoginNoteOutsideTheOrdinaryProgram) {
    OnboardingContext context;
    context.waiting.computer = peer("Laptop");
    context.waiting.visibility = DisplayVisibility::hidden(DisplayHiddenReason::localNetworkDenied);
    context.opensAtLogin.status = OpenAtLoginStatus::enabled();
    context.systemLocalNetwork = LocalNetworkAccess::undetermined;
    context.localNetworkEvidence = {.isConfirmed = true, .isDenied = true};

    const auto displayOnly = OnboardingSnapshot::makeContent(at(S::waiting), {}, context);
    const auto* waiting = displayOnly.as<OnboardingWaitingStep>();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->computer, peer("Laptop"));
    EXPECT_EQ(waiting->visibility, context.waiting.visibility);
    EXPECT_EQ(waiting->localNetwork, LocalNetworkAccess::denied) << "a denial outweighs a confirmation";
    EXPECT_FALSE(waiting->opensAtLoginNote);

    // The login note needs both the ordinary environment and a fitting status. Enabled shows it
    // here, needsInstalledPlace(true) hides it below, and the display-only app above left it out
    // although the status was enabled.
    const auto ordinary = OnboardingSnapshot::makeContent(at(S::waiting, OnboardingEnvironment::ordinary), {}, context);
    EXPECT_TRUE(ordinary.as<OnboardingWaitingStep>()->opensAtLoginNote);
    context.opensAtLogin.status = OpenAtLoginStatus::needsInstalledPlace(true);
    const auto outside = OnboardingSnapshot::makeContent(at(S::waiting, OnboardingEnvironment::ordinary), {}, context);
    EXPECT_FALSE(outside.as<OnboardingWaitingStep>()->opensAtLoginNote);
}

TEST(OnboardingSnapshot, EffectiveLocalNetworkAccess) {
    struct Case {
        LocalNetworkAccess system;
        LocalNetworkEvidence evidence;
        LocalNetworkAccess expected;
    };
    // The evidence outweighs what the system reports, so allowed without evidence becomes
    // undetermined and denied with a confirmation becomes allowed. Only notRequired stands, even
    // with both kinds of evidence set.
    const std::vector<Case> cases{
        {LocalNetworkAccess::notRequired, {true, true}, LocalNetworkAccess::notRequired},
        {LocalNetworkAccess::allowed, {false, false}, LocalNetworkAccess::undetermined},
        {LocalNetworkAccess::denied, {true, false}, LocalNetworkAccess::allowed},
        {LocalNetworkAccess::undetermined, {false, true}, LocalNetworkAccess::denied},
    };
    for (const auto& c : cases) {
        OnboardingContext context;
        context.systemLocalNetwork = c.system;
        context.localNetworkEvidence = c.evidence;
        EXPECT_EQ(context.localNetwork(), c.expected);
    }
}

TEST(OnboardingSnapshot, ControlAndFilesAndSnapshotFlags) {
    OnboardingContext context;
    context.desktopControl = AccessibilityPermission::granted;
    context.sharesFiles = true;
    context.settingsApp = SettingsAppStyle::systemPreferences;
    const auto machine = at(S::controlAndFiles);
    const auto snapshot = OnboardingSnapshot::of(machine, {}, context);
    EXPECT_EQ(snapshot.step(), S::controlAndFiles);
    // The display-only path has these four steps. The machine stands at the second, where going
    // back and continuing are both possible.
    EXPECT_EQ(snapshot.steps, (std::vector<S>{S::welcome, S::controlAndFiles, S::cable, S::waiting}));
    EXPECT_EQ(*snapshot.content.as<OnboardingControlAndFilesStep>(),
              (OnboardingControlAndFilesStep{AccessibilityPermission::granted, true, SettingsAppStyle::systemPreferences}));
    EXPECT_TRUE(snapshot.canGoBack);
    EXPECT_TRUE(snapshot.canContinue);
    EXPECT_FALSE(snapshot.canSetUpDisplayLater);
    EXPECT_FALSE(snapshot.canUseForRemoteControl);
}

TEST(OnboardingSnapshot, RelaunchOfferShowsScreenRecordingAsNeedingARelaunch) {
    struct Case {
        bool offersRelaunch;
        ScreenRecordingPermission fact;
        ScreenRecordingPermission shown;
    };
    // An offer to relaunch changes revoked and notGranted to relaunchRequired, since a relaunch is
    // what the user is asked for next. A granted permission stays granted despite the offer, and
    // without an offer the fact is shown as it is.
    const std::vector<Case> cases{
        {false, ScreenRecordingPermission::revoked, ScreenRecordingPermission::revoked},
        {true, ScreenRecordingPermission::revoked, ScreenRecordingPermission::relaunchRequired},
        {true, ScreenRecordingPermission::notGranted, ScreenRecordingPermission::relaunchRequired},
        {true, ScreenRecordingPermission::granted, ScreenRecordingPermission::granted},
    };
    for (const auto& c : cases) {
        OnboardingFacts facts;
        facts.screenRecording = c.fact;
        OnboardingContext context;
        context.offersRelaunch = c.offersRelaunch;
        const auto content =
            OnboardingSnapshot::makeContent(at(S::permissions, OnboardingEnvironment::ordinary, Role::computer), facts, context);
        EXPECT_EQ(content.as<OnboardingPermissionsStep>()->screenRecording, c.shown);
    }
}

TEST(OnboardingSnapshot, ConnectStepIsConnectingOnlyWithAKnownDisplayNotYetReached) {
    KnownDisplay known;
    known.display = peer("Studio");
    OnboardingContext context;
    context.connection.stage = OnboardingSessionStage::stopped(IdleReason::notStarted());
    // One machine serves the four readings below; only the context and the facts change between
    // them.
    const auto machine = at(S::connect, OnboardingEnvironment::ordinary, Role::computer);

    auto content = OnboardingSnapshot::makeContent(machine, {}, context);
    EXPECT_EQ(content.as<OnboardingConnectStep>()->idleReason, std::nullopt) << "no known display";
    EXPECT_FALSE(content.as<OnboardingConnectStep>()->isConnecting);

    // The stage was stopped with notStarted all along, but its idle reason is shown only from here
    // on, once a display is known.
    context.connection.display = known;
    content = OnboardingSnapshot::makeContent(machine, {}, context);
    EXPECT_EQ(content.as<OnboardingConnectStep>()->idleReason, IdleReason::notStarted());
    EXPECT_FALSE(content.as<OnboardingConnectStep>()->isConnecting);

    context.connection.stage = OnboardingSessionStage::reaching();
    OnboardingFacts facts;
    EXPECT_TRUE(OnboardingSnapshot::makeContent(machine, facts, context).as<OnboardingConnectStep>()->isConnecting);
    // The stage is still reaching the known display, yet the failed speed test ends the connecting
    // state.
    facts.speedTest = SpeedTestState::failed(SpeedTestFailure::interrupted);
    EXPECT_FALSE(OnboardingSnapshot::makeContent(machine, facts, context).as<OnboardingConnectStep>()->isConnecting);
}

TEST(OnboardingSnapshot, SoundStateAndMicrophoneChoice) {
    struct Case {
        std::optional<SoundFact> sound;
        std::optional<MicrophoneFact> microphone;
        OnboardingSoundState state;
        std::optional<bool> usesMicrophone;
    };
    // The reason decides, not unavailability as such: sound that is unavailable through
    // installFailed gives failed, while the reason named failed still gives ready. For the
    // microphone, off and updateFailed keep the choice, and noInput, notConnected or no fact leave
    // it empty.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, OnboardingSoundState::ready, std::nullopt},
        {SoundFact::starting(SoundStartStep::installing), MicrophoneFact::off(), OnboardingSoundState::turningOn, true},
        {SoundFact::unavailable(SoundUnavailableReason::installFailed),
         MicrophoneFact::unavailable(MicrophoneUnavailableReason::updateFailed), OnboardingSoundState::failed, true},
        {SoundFact::unavailable(SoundUnavailableReason::failed),
         MicrophoneFact::unavailable(MicrophoneUnavailableReason::noInput), OnboardingSoundState::ready, std::nullopt},
        {SoundFact::on(), MicrophoneFact::notConnected(true), OnboardingSoundState::ready, std::nullopt},
    };
    const auto machine = at(S::sound, OnboardingEnvironment::ordinary, Role::computer);
    const OnboardingContext context;
    for (const auto& c : cases) {
        OnboardingFacts facts;
        facts.soundFact = c.sound;
        facts.microphoneFact = c.microphone;
        const auto content = OnboardingSnapshot::makeContent(machine, facts, context);
        const auto* sound = content.as<OnboardingSoundStep>();
        EXPECT_EQ(sound->state, c.state);
        EXPECT_EQ(sound->usesMicrophone, c.usesMicrophone);
    }
}

TEST(OnboardingSnapshot, SoundChoicesToApply) {
    struct Case {
        std::optional<SoundFact> sound;
        bool usesSound;
        std::optional<MicrophoneFact> microphone;
        bool usesMicrophone;
        bool expected;
    };
    // Without a sound fact, wanting sound is a change to apply (case 0) and not wanting it is none
    // (case 1). With facts, a switch that differs from its fact counts, as in cases 2 and 4. A
    // wanted microphone that is unavailable counts for the reason failed (case 6), but not for
    // noInput or while it is not connected (cases 5 and 7).
    const std::vector<Case> cases{
        {std::nullopt, true, std::nullopt, true, true},
        {std::nullopt, false, std::nullopt, true, false},
        {SoundFact::on(), true, MicrophoneFact::on(), false, true},
        {SoundFact::on(), true, MicrophoneFact::on(), true, false},
        {SoundFact::off(), false, MicrophoneFact::off(), true, true},
        {SoundFact::off(), false, MicrophoneFact::unavailable(MicrophoneUnavailableReason::noInput), true, false},
        {SoundFact::off(), false, MicrophoneFact::unavailable(MicrophoneUnavailableReason::failed), true, true},
        {SoundFact::off(), false, MicrophoneFact::notConnected(false), true, false},
    };
    // The loop runs by index because these rows have no name; the index is what a failure message
    // can point to.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& c = cases[index];
        OnboardingFacts facts;
        facts.soundFact = c.sound;
        facts.usesSound = c.usesSound;
        facts.microphoneFact = c.microphone;
        facts.usesMicrophone = c.usesMicrophone;
        EXPECT_EQ(facts.hasSoundChoicesToApply(), c.expected) << "case " << index;
    }
}

TEST(OnboardingSnapshot, DoneStepWithoutADisplayCarriesWhereItWasPutOff) {
    auto machine = at(S::done, OnboardingEnvironment::ordinary, Role::computer);
    // Having put the display off outweighs knowing one: the context names a known display below,
    // and the step still says it is without.
    machine.displayLaterFrom = S::connect;
    KnownDisplay known;
    known.display = peer("Studio");
    OnboardingContext context;
    context.connection.display = known;
    const auto withoutDisplay = OnboardingSnapshot::makeContent(machine, {}, context);
    const auto* done = withoutDisplay.as<OnboardingDoneStep>();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isWithoutDisplay);
    EXPECT_EQ(done->displayLaterFrom, S::connect);

    // Clearing the mark is the only change, so the difference in the second reading comes from
    // displayLaterFrom alone.
    machine.displayLaterFrom.reset();
    const auto withDisplay = OnboardingSnapshot::makeContent(machine, {}, context);
    EXPECT_FALSE(withDisplay.as<OnboardingDoneStep>()->isWithoutDisplay);
    EXPECT_EQ(withDisplay.as<OnboardingDoneStep>()->displayLaterFrom, std::nullopt);
}

} // namespace
} // namespace ov::onboarding_snapshot_test

/*
 * Walks the first-run state machine through its steps for both roles and both environments. The
 * machine holds the role, the current step and the choices made, while the facts about cable,
 * session, sound and camera are passed in by the caller. Each move returns the transition it made,
 * or nothing when it is not allowed, and most tests check both that and the state left behind.
 * Automatic moves compare old facts with new ones, so the order of the two arguments matters. Many
 * tests keep using one machine, so each expectation builds on the moves before it.
 */
#include "application/onboarding/OnboardingMachine.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::onboarding_machine_test {
namespace {

using S = OnboardingStep;
using T = OnboardingTransition;

// Builds saved state with just the role, the resume step and the start choice set. The remaining
// fields keep their defaults, so tests that need a completed role or a setup goal add it
// afterwards.
ApplicationState stored(std::optional<Role> role, std::optional<OnboardingStep> resume,
                        std::optional<DisplayStartChoice> start = std::nullopt) {
    ApplicationState state;
    state.role = role;
    state.resumeStep = resume;
    state.displayStart = start;
    return state;
}

// Passes no suggested role, since the stored one is already display.
OnboardingMachine displayOnly(std::optional<OnboardingStep> resume = std::nullopt) {
    return OnboardingMachine(stored(Role::display, resume), std::nullopt, OnboardingEnvironment::displayOnlyApp);
}

OnboardingFacts linkedCable() {
    OnboardingFacts facts;
    facts.cable = CableState::linked({});
    return facts;
}

OnboardingFacts showingPicture(bool showing) {
    OnboardingFacts facts;
    facts.isShowingComputerPicture = showing;
    return facts;
}

// Follows one machine from start to finish. The steps must run in this order, because each
// transition names both the step left and the step entered.
TEST(OnboardingMachine, DisplayOnlyFirstRunWalksItsFourSteps) {
    auto machine = displayOnly();
    const OnboardingFacts nothing;
    EXPECT_EQ(machine.currentList(), (std::vector<S>{S::welcome, S::controlAndFiles, S::cable, S::waiting}));
    EXPECT_EQ(machine.step(), S::welcome);
    EXPECT_FALSE(machine.canGoBack());

    EXPECT_EQ(machine.moveForward(nothing), T::advanced(S::welcome, S::controlAndFiles));
    EXPECT_TRUE(machine.canGoBack());
    EXPECT_EQ(machine.moveForward(nothing), T::advanced(S::controlAndFiles, S::cable));

    // The cable step waits for a link; the waiting step never continues by itself.
    EXPECT_FALSE(machine.canContinue(nothing));
    EXPECT_TRUE(machine.canContinue(linkedCable()));
    EXPECT_EQ(machine.moveForward(linkedCable()), T::advanced(S::cable, S::waiting));
    EXPECT_FALSE(machine.canContinue(nothing));

    // A picture that was already showing is no change, so nothing happens. Going from no picture
    // to a picture finishes the run.
    EXPECT_EQ(machine.advanceAutomatically(showingPicture(true), showingPicture(true)), std::nullopt);
    EXPECT_EQ(machine.advanceAutomatically(showingPicture(false), showingPicture(true)), T::finished(S::waiting));
    EXPECT_TRUE(machine.isFinished);
    // Finishing leaves the step at waiting instead of clearing it; isFinished is what closes the
    // way back and makes the same change of facts do nothing the second time.
    EXPECT_EQ(machine.step(), S::waiting);
    EXPECT_FALSE(machine.canGoBack());
    EXPECT_EQ(machine.advanceAutomatically(showingPicture(false), showingPicture(true)), std::nullopt);
}

// Choosing the network records the choice and moves on, but the list of steps stays as it was, so
// the way back through cable remains.
TEST(OnboardingMachine, NetworkInsteadOfCableMovesOnToWaitingAndKeepsTheCableStepInTheList) {
    auto machine = displayOnly(S::cable);
    ASSERT_EQ(machine.step(), S::cable);
    EXPECT_EQ(machine.useNetworkInstead(), T::advanced(S::cable, S::waiting));
    EXPECT_EQ(machine.connection, ConnectionChoice::network);
    EXPECT_EQ(machine.currentList(), (std::vector<S>{S::welcome, S::controlAndFiles, S::cable, S::waiting}));
    // The machine now stands on the waiting step, so the same call is refused.
    EXPECT_EQ(machine.useNetworkInstead(), std::nullopt) << "only on the cable step";
}

TEST(OnboardingMachine, AComputersPictureOnTheCableStepWithoutACableTakesTheNetwork) {
    // The picture came while no cable was linked: the computer reached the display over the network.
    struct Case {
        const char* what;
        OnboardingFacts old;
        OnboardingFacts now;
        std::optional<OnboardingTransition> move;
    };
    // Differs from the plain linked cable just in the picture, so the last row isolates the effect
    // of the cable.
    auto linkedWithPicture = linkedCable();
    linkedWithPicture.isShowingComputerPicture = true;
    const Case cases[]{
        {"the picture comes without a cable", showingPicture(false), showingPicture(true),
         T::advanced(S::cable, S::waiting)},
        {"the picture was there already", showingPicture(true), showingPicture(true), std::nullopt},
        {"the picture goes", showingPicture(true), showingPicture(false), std::nullopt},
        {"a linked cable leaves Continue to the person", linkedCable(), linkedWithPicture, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto machine = displayOnly(S::cable);
        ASSERT_EQ(machine.step(), S::cable);
        EXPECT_EQ(machine.advanceAutomatically(c.old, c.now), c.move);
        // The connection turns to network exactly when the machine moves; a row without a move
        // must leave the choice at cable.
        EXPECT_EQ(machine.connection, c.move ? ConnectionChoice::network : ConnectionChoice::cable);
        if (c.move) {
            // Entering the waiting step with the picture on the screen then ends the first run, as
            // the network choice's own press does.
            EXPECT_EQ(machine.advanceAutomatically(OnboardingFacts::nothingObserved, c.now), T::finished(S::waiting));
        }
    }
}

// Going back needs no facts, even across the cable step, which would need a link to go forward. On
// the first step the call returns nothing and leaves the step alone.
TEST(OnboardingMachine, RetreatWalksBackAndStopsAtTheFirstStep) {
    auto machine = displayOnly(S::waiting);
    const OnboardingFacts nothing;
    EXPECT_EQ(machine.retreat(nothing), T::wentBack(S::waiting, S::cable));
    EXPECT_EQ(machine.retreat(nothing), T::wentBack(S::cable, S::controlAndFiles));
    EXPECT_EQ(machine.retreat(nothing), T::wentBack(S::controlAndFiles, S::welcome));
    EXPECT_EQ(machine.retreat(nothing), std::nullopt);
    EXPECT_EQ(machine.step(), S::welcome);
}

// A stored step is used just when the list for that role and environment contains it; otherwise
// the run starts over, at welcome without a role and at displayStart for a display in the ordinary
// environment. A suggested role does not count as a stored one: with display merely suggested, a
// stored cable step still falls back to welcome. A computer stored at sound falls back to
// linkChoice, because that step is not offered on a fresh start.
TEST(OnboardingMachine, ResumesAtTheStoredStepWhereTheListHasIt) {
    struct Case {
        const char* name;
        std::optional<Role> role;
        std::optional<S> stored;
        OnboardingEnvironment environment;
        std::optional<Role> suggested;
        S expected;
    };
    const std::vector<Case> cases{
        {"display-only, stored cable", Role::display, S::cable, OnboardingEnvironment::displayOnlyApp, {}, S::cable},
        {"display-only, no stored step", Role::display, {}, OnboardingEnvironment::displayOnlyApp, {}, S::welcome},
        {"display-only, no stored role", {}, S::waiting, OnboardingEnvironment::displayOnlyApp, Role::display, S::waiting},
        {"display-only, a step it lacks", Role::display, S::speedTest, OnboardingEnvironment::displayOnlyApp, {},
         S::welcome},
        {"ordinary, no role, stored role step", {}, S::role, OnboardingEnvironment::ordinary, Role::display, S::role},
        {"ordinary, no role, stored cable", {}, S::cable, OnboardingEnvironment::ordinary, Role::display, S::welcome},
        {"ordinary, role, stored welcome", Role::display, S::welcome, OnboardingEnvironment::ordinary, {},
         S::displayStart},
        {"ordinary, role, no stored step", Role::display, {}, OnboardingEnvironment::ordinary, {}, S::displayStart},
        {"ordinary, display lacks the step", Role::display, S::speedTest, OnboardingEnvironment::ordinary, {},
         S::displayStart},
        {"computer, stored sound", Role::computer, S::sound, OnboardingEnvironment::ordinary, {}, S::linkChoice},
        {"computer, stored permissions", Role::computer, S::permissions, OnboardingEnvironment::ordinary, {},
         S::permissions},
    };
    for (const auto& c : cases) {
        const OnboardingMachine machine(stored(c.role, c.stored), c.suggested, c.environment);
        EXPECT_EQ(machine.step(), c.expected) << c.name;
        EXPECT_FALSE(machine.isFinished) << c.name;
    }
    // With no steps to choose from, the stored step is ignored and welcome is the final fallback.
    EXPECT_EQ(OnboardingMachine::resumeStep(S::cable, Role::display, {}), S::welcome) << "an empty list";
}

// Completion outranks the stored step. Even on cable, with a linked cable in the facts, the
// finished machine refuses to continue, to go back or to switch to the network.
TEST(OnboardingMachine, ACompletedRoleGivesAFinishedMachineThatOffersNothing) {
    auto state = stored(Role::display, S::cable);
    state.onboardedRoles.insert(Role::display);
    OnboardingMachine machine(state, std::nullopt, OnboardingEnvironment::displayOnlyApp);
    EXPECT_TRUE(machine.isFinished);
    EXPECT_FALSE(machine.canGoBack());
    EXPECT_FALSE(machine.canContinue(linkedCable()));
    EXPECT_EQ(machine.retreat({}), std::nullopt);
    EXPECT_EQ(machine.useNetworkInstead(), std::nullopt);

    // Onboarding completed for the other role does not finish this one.
    auto other = stored(Role::display, std::nullopt);
    other.onboardedRoles.insert(Role::computer);
    EXPECT_FALSE(OnboardingMachine(other, std::nullopt, OnboardingEnvironment::displayOnlyApp).isFinished);
}

TEST(OnboardingMachine, RoleStepCommitsTheSelectionBeforeLookingUpTheNextStep) {
    // The suggested role fills in the selection, but it is not committed: role stays unset until
    // the move forward.
    OnboardingMachine machine(stored(std::nullopt, S::role), Role::computer, OnboardingEnvironment::ordinary);
    ASSERT_EQ(machine.step(), S::role);
    EXPECT_EQ(machine.selectedRole, Role::computer);
    machine.selectedRole = Role::display;
    EXPECT_TRUE(machine.canContinue({}));
    // The next step, displayStart, belongs to the display's list. Looking it up before committing
    // the role would search the list that applies while no role is set.
    EXPECT_EQ(machine.moveForward({}), T::advanced(S::role, S::displayStart));
    EXPECT_EQ(machine.role, Role::display);

    OnboardingMachine unselected(stored(std::nullopt, S::role), std::nullopt, OnboardingEnvironment::ordinary);
    EXPECT_FALSE(unselected.canContinue({}));
    OnboardingFacts unavailable;
    unavailable.computerAvailability =
        ComputerRoleAvailability::unavailable(ComputerRoleUnavailableReason::virtualDisplayInterfaceMissing());
    unselected.selectedRole = Role::computer;
    // Availability that has not been read does not block the computer role; a known unavailability
    // does. The displayStart step is stricter and waits until the account availability is known.
    EXPECT_TRUE(unselected.canContinue({}));
    EXPECT_FALSE(unselected.canContinue(unavailable));
}

TEST(OnboardingMachine, DisplayStartingAtPowerOnEndsOnTheDisplayAccountStep) {
    OnboardingMachine machine(stored(Role::display, S::displayStart), std::nullopt, OnboardingEnvironment::ordinary);
    // This choice changes the path ahead: after controlAndFiles comes displayAccount, where a
    // display started on opening would go to cable.
    machine.displayStart = DisplayStartChoice::atPowerOn;
    OnboardingFacts facts;
    EXPECT_FALSE(machine.canContinue(facts)) << "availability not read";
    facts.displayAccountAvailability = DisplayAccountAvailability::unavailable(DisplayAccountUnavailableReason::managed);
    EXPECT_FALSE(machine.canContinue(facts));
    facts.displayAccountAvailability = DisplayAccountAvailability::available();
    EXPECT_TRUE(machine.canContinue(facts));
    EXPECT_EQ(machine.moveForward(facts), T::advanced(S::displayStart, S::controlAndFiles));
    EXPECT_EQ(machine.moveForward(facts), T::advanced(S::controlAndFiles, S::displayAccount));
    // Available is enough to leave displayStart but not to leave the account step itself.
    EXPECT_FALSE(machine.canContinue(facts));

    // Going back on the choice resets displayStart as well as moving the step. Changing the step
    // alone would leave a list that still ends on the account step. A second call finds the
    // machine on cable and does nothing.
    EXPECT_EQ(machine.useWhenOpenedInstead(), T::jumped(S::displayAccount, S::cable));
    EXPECT_EQ(machine.displayStart, DisplayStartChoice::whenOpened);
    EXPECT_EQ(machine.step(), S::cable);
    EXPECT_EQ(machine.useWhenOpenedInstead(), std::nullopt);
}

// Puts a computer machine on any step. It starts from permissions, which resumes reliably, and
// then sets the step directly, because a stored step such as sound would be replaced on resume.
// Setting the step also counts as a visit when it enters sound or camera.
OnboardingMachine computerAt(S step) {
    OnboardingMachine machine(stored(Role::computer, S::permissions), std::nullopt, OnboardingEnvironment::ordinary);
    machine.setStep(step);
    return machine;
}

// A failed speed test still lets the user move on. Without sound or camera facts both steps are
// skipped and the run goes straight to done; once connected with both off, they appear in turn.
TEST(OnboardingMachine, SoundAndCameraStepsArePassedOverUntilTheDisplayNeedsTheUser) {
    OnboardingFacts facts;
    facts.speedTest = SpeedTestState::failed(SpeedTestFailure::unreachable);
    auto machine = computerAt(S::speedTest);
    EXPECT_EQ(machine.moveForward(facts), T::advanced(S::speedTest, S::done)) << "no sound or camera fact";

    facts.sessionStage = OnboardingSessionStage::connected();
    facts.soundFact = SoundFact::off();
    facts.cameraFact = CameraFact{CameraFact::Off{}};
    // A new machine is needed, because the last one has already moved on to done.
    machine = computerAt(S::speedTest);
    EXPECT_EQ(machine.moveForward(facts), T::advanced(S::speedTest, S::sound));
    EXPECT_EQ(machine.soundVisits, 1);
    EXPECT_EQ(machine.moveForward(facts), T::advanced(S::sound, S::camera));
    EXPECT_EQ(machine.cameraVisits, 1);

    // Once visited, the steps show again whatever the facts.
    EXPECT_EQ(machine.retreat(OnboardingFacts{}), T::wentBack(S::camera, S::sound));
    // Coming back to a step counts as another visit, so the number rises from 1 to 2.
    EXPECT_EQ(machine.soundVisits, 2);

    // Sound playing elsewhere and a camera that is on leave nothing to set up, even though the
    // sound fact still says off. The new machine has no visits that would keep the steps in view.
    facts.soundPlaysElsewhere = true;
    facts.cameraIsOn = true;
    machine = computerAt(S::speedTest);
    EXPECT_EQ(machine.moveForward(facts), T::advanced(S::speedTest, S::done));
}

TEST(OnboardingMachine, AutomaticAdvancesNeedTheFactToChange) {
    OnboardingFacts before;
    OnboardingFacts pastGreetings;
    pastGreetings.sessionStage = OnboardingSessionStage::pastGreetings();
    auto machine = computerAt(S::connect);
    // Passing the same facts twice shows that the state alone does not move the machine; the
    // session has to get past the greetings between the two readings.
    EXPECT_EQ(machine.advanceAutomatically(pastGreetings, pastGreetings), std::nullopt);
    EXPECT_EQ(machine.advanceAutomatically(before, pastGreetings), T::advanced(S::connect, S::speedTest));

    // Entering the sound step with the sound already on does not advance: no old fact.
    OnboardingFacts soundOn;
    soundOn.soundFact = SoundFact::on();
    OnboardingFacts soundOff;
    soundOff.soundFact = SoundFact::off();
    machine = computerAt(S::sound);
    // The old facts hold no sound reading at all, which is different from a reading of off. Just
    // the change from off to on advances.
    EXPECT_EQ(machine.advanceAutomatically(OnboardingFacts::nothingObserved, soundOn), std::nullopt);
    EXPECT_EQ(machine.advanceAutomatically(soundOff, soundOn), T::advanced(S::sound, S::done));

    OnboardingFacts cameraReady;
    cameraReady.cameraIsOn = true;
    cameraReady.cameraExtension = CameraExtensionState::enabled({"1.0", "1"});
    cameraReady.cameraAvailability = DisplayCameraAvailability::of(DisplayCameraAvailability::Kind::denied);
    machine = computerAt(S::camera);
    // Unlike sound, the camera step advances from empty old facts, and does so although the
    // availability is denied.
    EXPECT_EQ(machine.advanceAutomatically(OnboardingFacts::nothingObserved, cameraReady),
              T::advanced(S::camera, S::done));
}

// Choosing remote control remembers the step it left and switches the goal; going back restores
// both, here to connect and the display goal.
TEST(OnboardingMachine, RemoteControlNeedsACommittedComputerRoleAndReturnsWhereItCameFrom) {
    auto machine = computerAt(S::connect);
    EXPECT_TRUE(machine.canUseForRemoteControl({}));
    EXPECT_TRUE(machine.canSetUpDisplayLater({}));
    EXPECT_EQ(machine.useForRemoteControl({}), T::jumped(S::connect, S::remoteAccess));
    EXPECT_EQ(machine.goal, ComputerSetupGoal::remote);
    EXPECT_EQ(machine.retreat({}), T::wentBack(S::remoteAccess, S::connect));
    EXPECT_EQ(machine.goal, ComputerSetupGoal::display);

    // Computer is selected here but not committed, and standing on the connect step does not make
    // up for that.
    OnboardingMachine selectedOnly(stored(std::nullopt, S::role), Role::computer, OnboardingEnvironment::ordinary);
    selectedOnly.setStep(S::connect);
    EXPECT_FALSE(selectedOnly.canUseForRemoteControl({}));

    auto state = stored(Role::computer, S::remoteAccess);
    state.setupGoal = ComputerSetupGoal::remote;
    OnboardingMachine resumedRemote(state, std::nullopt, OnboardingEnvironment::ordinary);
    ASSERT_EQ(resumedRemote.step(), S::remoteAccess);
    // A resumed machine has no remembered origin to return to, so going back leads to linkChoice.
    EXPECT_EQ(resumedRemote.retreat({}), T::wentBack(S::remoteAccess, S::linkChoice));
}

// Visits count entries, not assignments. The helper enters sound once, and setting the same step
// again leaves the count at 1. The number matters because a visited step stays in the list
// whatever the facts say.
TEST(OnboardingMachine, StepObserverCountsOnlyRealEntries) {
    auto machine = computerAt(S::sound);
    EXPECT_EQ(machine.soundVisits, 1);
    machine.setStep(S::sound);
    EXPECT_EQ(machine.soundVisits, 1);
    const OnboardingMachine resumed(stored(Role::computer, S::permissions), std::nullopt, OnboardingEnvironment::ordinary);
    EXPECT_EQ(resumed.soundVisits, 0);
}

} // namespace
} // namespace ov::onboarding_machine_test

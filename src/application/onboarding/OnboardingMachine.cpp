/*
 * Decides which onboarding step the user stands on and where each move leads. The constructor
 * restores a position from stored state; afterwards the predicates tell what may be offered, and
 * the moves change the step and report it as a transition, or return none when they do not apply.
 * Moving forward looks the step up in the plain list but accepts only candidates that are also in
 * the current list and shown; moving back walks the current list. The facts come in with each
 * call, so the caller has to keep the previous ones for the automatic advance.
 */
#include "application/onboarding/OnboardingMachine.h"

#include <algorithm>

namespace ov {

namespace {

using Steps = std::vector<OnboardingStep>;

bool listHas(const Steps& steps, OnboardingStep step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

/// The position of the first occurrence, or none.
std::optional<std::size_t> positionInList(const Steps& steps, OnboardingStep step) {
    const auto found = std::find(steps.begin(), steps.end(), step);
    if (found == steps.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - steps.begin());
}

bool isPastGreetingsOrTestedIn(const OnboardingFacts& facts) {
    // Any speed-test state other than NotTested is enough by itself, a failed test included.
    return facts.sessionStage.isPastGreetings() ||
           !std::holds_alternative<SpeedTestState::NotTested>(facts.speedTest.value());
}

bool isOnboardingCameraReady(const OnboardingFacts& facts) {
    // A missing or undetermined availability keeps this false; once determined, its kind no longer
    // matters here.
    return facts.cameraIsOn && facts.cameraExtension.isEnabled() && facts.cameraAvailability &&
           facts.cameraAvailability->kind != DisplayCameraAvailability::Kind::notDetermined;
}

/// The sound step asks for the user on a first visit only when the display's sound needs something.
bool soundNeedsTheUser(const std::optional<SoundFact>& fact) {
    if (!fact) {
        return false;
    }
    switch (fact->kind) {
    case SoundFact::Kind::starting:
    case SoundFact::Kind::off:
        return true;
    case SoundFact::Kind::unavailable:
        return fact->reason == SoundUnavailableReason::deviceNeedsUpdate ||
               fact->reason == SoundUnavailableReason::installFailed || fact->reason == SoundUnavailableReason::failed;
    case SoundFact::Kind::notConnected:
    case SoundFact::Kind::on:
        return false;
    }
    return false;
}

bool cameraNeedsTheUser(const std::optional<CameraFact>& fact) {
    if (!fact) {
        return false;
    }
    if (const auto* unavailable = std::get_if<CameraFact::Unavailable>(&fact->value)) {
        // These three reasons do not bring up the camera step. Sound differs here: its
        // deviceNeedsUpdate does ask for the user.
        return unavailable->reason != CameraUnavailableReason::displayNeedsUpdate &&
               unavailable->reason != CameraUnavailableReason::noCamera &&
               unavailable->reason != CameraUnavailableReason::unsupported;
    }
    // Whatever is neither unavailable nor NotConnected counts as needing the user, so a newly
    // added alternative would too.
    return !std::holds_alternative<CameraFact::NotConnected>(fact->value);
}

} // namespace

// A stored role becomes both the committed and the selected one. A suggested role is only
// preselected and is committed when the user leaves the role step.
OnboardingMachine::OnboardingMachine(const ApplicationState& resuming, std::optional<Role> suggestedRole,
                                     OnboardingEnvironment environment)
    : flow(OnboardingFlow::firstRun), environment(environment), role(resuming.role),
      selectedRole(resuming.role ? resuming.role : suggestedRole),
      displayStart(resuming.displayStart.value_or(DisplayStartChoice::whenOpened)),
      goal(resuming.setupGoal.value_or(ComputerSetupGoal::display)),
      isFinished(resuming.role && resuming.hasCompletedOnboarding(*resuming.role)) {
    const Role listFor = resuming.role.value_or(suggestedRole.value_or(Role::computer));
    // The display start is passed as stored, unlike the member, which falls back to whenOpened
    // when nothing is stored.
    const auto steps = OnboardingSteps::firstRun(listFor, resuming.displayStart, environment, goal);
    // Assigned directly rather than through setStep, so resuming at sound or camera counts no
    // visit.
    step_ = resumeStep(resuming.resumeStep, resuming.role, steps);
}

void OnboardingMachine::setStep(OnboardingStep step) noexcept {
    // Only a real change of step may count: isShown keeps a step with a visit in the flow even
    // when the facts no longer call for it.
    if (step != step_) {
        if (step == OnboardingStep::sound) {
            soundVisits += 1;
        } else if (step == OnboardingStep::camera) {
            cameraVisits += 1;
        }
    }
    step_ = step;
}

OnboardingStep OnboardingMachine::resumeStep(std::optional<OnboardingStep> stored, std::optional<Role> role,
                                             const Steps& steps) {
    const auto firstPastWelcomeAndRole = [&steps] {
        for (const auto step : steps) {
            if (step != OnboardingStep::welcome && step != OnboardingStep::role) {
                return step;
            }
        }
        return OnboardingStep::welcome;
    };
    // Lists holding both welcome and role follow the stricter rules below. Any other list resumes
    // at the stored step if it has it, else at its first step.
    if (listHas(steps, OnboardingStep::welcome) && listHas(steps, OnboardingStep::role)) {
        // Without a committed role later progress is not resumed: a stored connect step leads back
        // to welcome.
        if (!role) {
            return stored == OnboardingStep::role ? OnboardingStep::role : OnboardingStep::welcome;
        }
        if (!stored || *stored == OnboardingStep::welcome || *stored == OnboardingStep::role) {
            return firstPastWelcomeAndRole();
        }
        // The constructor does not restore the connection choice, so steps that come after it go
        // back to the page where it is made. A stored speedTest resumes at linkChoice if the list
        // has that step; otherwise the general rule below applies.
        switch (*stored) {
        case OnboardingStep::cable:
        case OnboardingStep::connect:
        case OnboardingStep::speedTest:
        case OnboardingStep::sound:
        case OnboardingStep::camera:
            if (listHas(steps, OnboardingStep::linkChoice)) {
                return OnboardingStep::linkChoice;
            }
            break;
        default:
            break;
        }
        return listHas(steps, *stored) ? *stored : firstPastWelcomeAndRole();
    }
    if (stored && listHas(steps, *stored)) {
        return *stored;
    }
    return steps.empty() ? OnboardingStep::welcome : steps.front();
}

Role OnboardingMachine::listRole() const noexcept { return role.value_or(selectedRole.value_or(Role::computer)); }

Steps OnboardingMachine::currentList() const {
    return OnboardingSteps::steps(flow, listRole(), connection, displayStart, environment, goal);
}

Steps OnboardingMachine::plainList() const {
    return OnboardingSteps::steps(flow, listRole(), displayStart, environment, goal);
}

// Only sound and camera can be passed over. On a first visit they need a session on the display
// and a fact that asks for the user; after one visit they stay shown, so the user can go back to
// them once the matter is settled.
bool OnboardingMachine::isShown(OnboardingStep step, const OnboardingFacts& facts) const {
    switch (step) {
    case OnboardingStep::sound:
        return soundVisits > 0 ||
               (facts.sessionStage.isOnTheDisplay() && !facts.soundPlaysElsewhere && soundNeedsTheUser(facts.soundFact));
    case OnboardingStep::camera:
        return cameraVisits > 0 ||
               (facts.sessionStage.isOnTheDisplay() && !facts.cameraIsOn && cameraNeedsTheUser(facts.cameraFact));
    default:
        return true;
    }
}

bool OnboardingMachine::canGoBack() const {
    if (isFinished || step_ == OnboardingStep::done) {
        return false;
    }
    // Only the position in the list is checked, not whether an earlier step is shown, so retreat
    // may still return none. After a switch to the network the cable step has no position here,
    // which gives false.
    const auto position = positionInList(currentList(), step_);
    return position && *position > 0;
}

bool OnboardingMachine::canContinue(const OnboardingFacts& facts) const {
    if (isFinished) {
        return false;
    }
    switch (step_) {
    case OnboardingStep::welcome:
    case OnboardingStep::linkChoice:
    case OnboardingStep::sound:
    case OnboardingStep::camera:
    case OnboardingStep::done:
    case OnboardingStep::controlAndFiles:
    case OnboardingStep::remoteAccess:
        return true;
    case OnboardingStep::role:
        // With nothing selected both comparisons are false, so the step cannot be left.
        return selectedRole == Role::display ||
               (selectedRole == Role::computer && facts.computerAvailability.isAvailable());
    case OnboardingStep::permissions:
        return facts.screenRecording == ScreenRecordingPermission::granted;
    case OnboardingStep::cable:
        // A plugged cable that is not Thunderbolt is enough to go on.
        return std::holds_alternative<CableState::Linked>(facts.cable.value()) ||
               std::holds_alternative<CableState::PluggedNotThunderbolt>(facts.cable.value());
    case OnboardingStep::connect:
        return isPastGreetingsOrTestedIn(facts);
    case OnboardingStep::speedTest:
        // A failed test lets the user go on just as a result does.
        return std::holds_alternative<SpeedTestResult>(facts.speedTest.value()) ||
               std::holds_alternative<SpeedTestFailure>(facts.speedTest.value());
    case OnboardingStep::displayStart:
        return displayStart == DisplayStartChoice::whenOpened ||
               (facts.displayAccountAvailability && facts.displayAccountAvailability->isAvailable());
    // Continuing is not offered on these two. The waiting step moves on when advanceAutomatically
    // sees a picture arrive, and displayAccount can be left through useWhenOpenedInstead.
    case OnboardingStep::waiting:
    case OnboardingStep::displayAccount:
        return false;
    }
    return false;
}

bool OnboardingMachine::canSetUpDisplayLater(const OnboardingFacts& facts) const {
    // A way out only while the step is incomplete; it goes away as soon as canContinue holds. A
    // selected but uncommitted computer role is enough, because listRole is asked.
    return !isFinished && flow == OnboardingFlow::firstRun && listRole() == Role::computer &&
           (step_ == OnboardingStep::cable || step_ == OnboardingStep::connect) && !canContinue(facts);
}

bool OnboardingMachine::canUseForRemoteControl(const OnboardingFacts& facts) const {
    // Unlike putting the display off, this needs the committed computer role and is limited to the
    // connect step.
    return !isFinished && goal == ComputerSetupGoal::display && flow == OnboardingFlow::firstRun &&
           step_ == OnboardingStep::connect && role == Role::computer && !canContinue(facts);
}

std::optional<OnboardingTransition> OnboardingMachine::moveForward(const OnboardingFacts& facts) {
    // The role has to be committed before the lists are made, as they follow the committed role
    // first. Someone who came back as computer and now picks display would otherwise be led
    // through the computer's steps.
    if (step_ == OnboardingStep::role) {
        role = selectedRole;
    }
    // The plain list still holds the cable step after the network was chosen, so the step being
    // left keeps a position to count from.
    const auto plain = plainList();
    const auto position = positionInList(plain, step_);
    if (!position) {
        return std::nullopt;
    }
    const auto current = currentList();
    const auto from = step_;
    // If the plain list ran linkChoice, cable, connect and the network was chosen, leaving cable
    // at index 1 tries index 2; connect is also in the current list and is taken.
    for (auto index = *position + 1; index < plain.size(); ++index) {
        const auto candidate = plain[index];
        if (listHas(current, candidate) && isShown(candidate, facts)) {
            setStep(candidate);
            return OnboardingTransition::advanced(from, candidate);
        }
    }
    // The step itself stays where it was; only the flag marks the end.
    isFinished = true;
    return OnboardingTransition::finished(from);
}

std::optional<OnboardingTransition> OnboardingMachine::retreat(const OnboardingFacts& facts) {
    // The remote goal changes the list, so the way back is read from remoteFrom instead. After
    // useForRemoteControl that is connect; a machine resumed with the remote goal has none stored
    // and goes to linkChoice.
    if (goal == ComputerSetupGoal::remote && !isFinished && step_ == OnboardingStep::remoteAccess) {
        goal = ComputerSetupGoal::display;
        setStep(remoteFrom.value_or(OnboardingStep::linkChoice));
        remoteFrom.reset();
        return OnboardingTransition::wentBack(OnboardingStep::remoteAccess, step_);
    }
    if (!canGoBack()) {
        return std::nullopt;
    }
    const auto current = currentList();
    // canGoBack has just found the step in this same list at an index above 0, so the position has
    // a value.
    const auto position = positionInList(current, step_);
    const auto from = step_;
    // The index runs one ahead of the candidate, so the unsigned count ends at 0 without wrapping:
    // from position 2 it tries 1, then 0.
    for (auto index = *position; index > 0; --index) {
        const auto candidate = current[index - 1];
        if (isShown(candidate, facts)) {
            setStep(candidate);
            return OnboardingTransition::wentBack(from, candidate);
        }
    }
    return std::nullopt;
}

// Reacts to a change, not to a state: the condition must be false in `old` and true in `now`. A
// step entered with its condition already met therefore waits for the user.
std::optional<OnboardingTransition> OnboardingMachine::advanceAutomatically(const OnboardingFacts& old,
                                                                            const OnboardingFacts& now) {
    if (isFinished) {
        return std::nullopt;
    }
    bool completes = false;
    switch (step_) {
    case OnboardingStep::connect:
        completes = isPastGreetingsOrTestedIn(now) && !isPastGreetingsOrTestedIn(old);
        break;
    case OnboardingStep::sound:
        // Both facts must be present, so a first sound fact that is already on does not move the
        // user along.
        completes = now.soundFact && now.soundFact->kind == SoundFact::Kind::on && old.soundFact &&
                    old.soundFact->kind != SoundFact::Kind::on;
        break;
    case OnboardingStep::camera:
        completes = isOnboardingCameraReady(now) && !isOnboardingCameraReady(old);
        break;
    case OnboardingStep::cable:
        // A computer's picture without a linked cable came over the network: the person's computer
        // has plainly reached the display, so the wizard goes on as the network choice would.
        if (now.isShowingComputerPicture && !old.isShowingComputerPicture && !canContinue(now)) {
            return useNetworkInstead();
        }
        break;
    case OnboardingStep::waiting:
        completes = now.isShowingComputerPicture && !old.isShowingComputerPicture;
        break;
    default:
        break;
    }
    return completes ? moveForward(now) : std::nullopt;
}

std::optional<OnboardingTransition> OnboardingMachine::useNetworkInstead() {
    if (isFinished || step_ != OnboardingStep::cable) {
        return std::nullopt;
    }
    connection = ConnectionChoice::network;
    // The empty facts hold no sound or camera fact, so either step is passed over here unless it
    // was visited before.
    return moveForward(OnboardingFacts::nothingObserved);
}

std::optional<OnboardingTransition> OnboardingMachine::useWhenOpenedInstead() {
    if (isFinished || flow != OnboardingFlow::firstRun || step_ != OnboardingStep::displayAccount) {
        return std::nullopt;
    }
    displayStart = DisplayStartChoice::whenOpened;
    // The target is set outright, not searched for. The lists made with whenOpened must contain
    // the cable step, or moveForward and canGoBack would find no position for it.
    setStep(OnboardingStep::cable);
    return OnboardingTransition::jumped(OnboardingStep::displayAccount, OnboardingStep::cable);
}

std::optional<OnboardingTransition> OnboardingMachine::useForRemoteControl(const OnboardingFacts& facts) {
    if (!canUseForRemoteControl(facts)) {
        return std::nullopt;
    }
    // Has to be saved before setStep overwrites the step, since retreat returns to it.
    remoteFrom = step_;
    displayLaterFrom.reset();
    goal = ComputerSetupGoal::remote;
    setStep(OnboardingStep::remoteAccess);
    return OnboardingTransition::jumped(OnboardingStep::connect, OnboardingStep::remoteAccess);
}

} // namespace ov

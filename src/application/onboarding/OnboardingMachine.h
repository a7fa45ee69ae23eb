#pragma once

#include "application/onboarding/OnboardingFacts.h"
#include "core/session/OnboardingStep.h"
#include "core/settings/ApplicationState.h"

#include <optional>
#include <variant>
#include <vector>

namespace ov {

/// What an operation of the step machine did when it changed the step or finished the flow.
struct OnboardingTransition {
    /// The user went on from a completed step.
    struct Advanced {
        OnboardingStep from;
        OnboardingStep to;
        friend bool operator==(const Advanced&, const Advanced&) = default;
    };
    /// A move that completes nothing.
    struct Jumped {
        OnboardingStep from;
        OnboardingStep to;
        friend bool operator==(const Jumped&, const Jumped&) = default;
    };
    struct WentBack {
        OnboardingStep from;
        OnboardingStep to;
        friend bool operator==(const WentBack&, const WentBack&) = default;
    };
    /// No later step is shown; the machine is finished.
    struct Finished {
        OnboardingStep from;
        friend bool operator==(const Finished&, const Finished&) = default;
    };

    std::variant<Advanced, Jumped, WentBack, Finished> value;

    static OnboardingTransition advanced(OnboardingStep from, OnboardingStep to) { return {Advanced{from, to}}; }
    static OnboardingTransition jumped(OnboardingStep from, OnboardingStep to) { return {Jumped{from, to}}; }
    static OnboardingTransition wentBack(OnboardingStep from, OnboardingStep to) { return {WentBack{from, to}}; }
    static OnboardingTransition finished(OnboardingStep from) { return {Finished{from}}; }

    friend bool operator==(const OnboardingTransition&, const OnboardingTransition&) = default;
};

/// Where the user stands in an onboarding flow, and every move it may make. A plain value: it
/// decides from the facts it is given and never observes anything itself. Step lists are never
/// kept; every rule recomputes them from the machine's role and choices.
///
/// A finished machine offers nothing: its predicates are false and its operations (other than
/// `moveForward`, which is reached only through `canContinue` or those operations) return none.
class OnboardingMachine {
public:
    OnboardingFlow flow = OnboardingFlow::firstRun;
    OnboardingEnvironment environment = OnboardingEnvironment::ordinary;
    /// How often the sound and camera steps were entered from another step.
    int soundVisits = 0;
    int cameraVisits = 0;
    /// The committed role.
    std::optional<Role> role;
    /// The role picked on the role page.
    std::optional<Role> selectedRole;
    DisplayStartChoice displayStart = DisplayStartChoice::whenOpened;
    ConnectionChoice connection = ConnectionChoice::cable;
    /// The step from which the computer role put the display off.
    std::optional<OnboardingStep> displayLaterFrom;
    ComputerSetupGoal goal = ComputerSetupGoal::display;
    /// The step from which the computer role switched to remote control.
    std::optional<OnboardingStep> remoteFrom;
    bool isFinished = false;

    OnboardingMachine() = default;
    /// The first-run machine at the step a stored state resumes at.
    OnboardingMachine(const ApplicationState& resuming, std::optional<Role> suggestedRole,
                      OnboardingEnvironment environment);

    OnboardingStep step() const noexcept { return step_; }
    /// Sets the step; entering sound or camera from another step counts a visit.
    void setStep(OnboardingStep step) noexcept;

    /// The step to resume at from a stored step and role, in `steps`.
    static OnboardingStep resumeStep(std::optional<OnboardingStep> stored, std::optional<Role> role,
                                     const std::vector<OnboardingStep>& steps);

    /// The role the step lists are made for: the committed role, else the selected one, else computer.
    Role listRole() const noexcept;
    /// The step list as it stands, the network link's removal of the cable step included.
    std::vector<OnboardingStep> currentList() const;
    /// The same list before that removal.
    std::vector<OnboardingStep> plainList() const;

    bool canGoBack() const;
    bool canContinue(const OnboardingFacts& facts) const;
    bool canSetUpDisplayLater(const OnboardingFacts& facts) const;
    bool canUseForRemoteControl(const OnboardingFacts& facts) const;

    std::optional<OnboardingTransition> moveForward(const OnboardingFacts& facts);
    std::optional<OnboardingTransition> retreat(const OnboardingFacts& facts);
    /// Moves on when the change from `old` to `now` completes the current step by itself; on the
    /// cable step, a computer's picture arriving while no cable is linked takes the network instead.
    std::optional<OnboardingTransition> advanceAutomatically(const OnboardingFacts& old, const OnboardingFacts& now);
    std::optional<OnboardingTransition> useNetworkInstead();
    std::optional<OnboardingTransition> useWhenOpenedInstead();
    std::optional<OnboardingTransition> useForRemoteControl(const OnboardingFacts& facts);

    friend bool operator==(const OnboardingMachine&, const OnboardingMachine&) = default;

private:
    bool isShown(OnboardingStep step, const OnboardingFacts& facts) const;

    OnboardingStep step_ = OnboardingStep::welcome;
};

} // namespace ov

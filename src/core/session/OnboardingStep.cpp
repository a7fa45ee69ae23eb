/*
 * Chooses the ordered list of onboarding screens for a flow. The `steps` overload without a
 * connection branches on the flow and hands a first run to `firstRun`; the overload with a
 * connection calls it and then filters the result. An empty list means that the flow has nothing
 * to show for that role or environment. Lists are returned by value, so filtering one leaves
 * `addDisplaySteps` intact.
 */
#include "core/session/OnboardingStep.h"

#include "core/common/StoredForm.h"

#include <algorithm>

namespace ov {

OV_DEFINE_STORED_ENUM(OnboardingStep)
OV_DEFINE_STORED_ENUM(ComputerSetupGoal)
OV_DEFINE_STORED_ENUM(OnboardingFlow)
OV_DEFINE_STORED_ENUM(DisplayStartChoice)

using S = OnboardingStep;

const std::vector<OnboardingStep> OnboardingSteps::addDisplaySteps{S::linkChoice, S::cable, S::connect, S::speedTest,
                                                                   S::sound,      S::camera, S::done};

std::vector<OnboardingStep> OnboardingSteps::firstRun(Role role, std::optional<DisplayStartChoice> displayStart,
                                                      OnboardingEnvironment environment, ComputerSetupGoal goal) {
    // A computer is settled inside this branch, so `environment` and `displayStart` influence
    // displays only, and `goal` computers only.
    if (role == Role::computer) {
        if (goal == ComputerSetupGoal::remote) {
            return {S::welcome, S::role, S::permissions, S::linkChoice, S::remoteAccess, S::done};
        }
        return {S::welcome, S::role, S::permissions, S::linkChoice, S::cable, S::connect, S::speedTest, S::sound, S::camera, S::done};
    }
    switch (environment) {
    case OnboardingEnvironment::displayAccount: return {};
    case OnboardingEnvironment::displayOnlyApp: return {S::welcome, S::controlAndFiles, S::cable, S::waiting};
    case OnboardingEnvironment::ordinary: break;
    }
    // An absent choice compares unequal to `atPowerOn`, so an undecided display gets the cable and
    // waiting list below.
    if (displayStart == DisplayStartChoice::atPowerOn) {
        return {S::welcome, S::role, S::displayStart, S::controlAndFiles, S::displayAccount};
    }
    return {S::welcome, S::role, S::displayStart, S::controlAndFiles, S::cable, S::waiting};
}

std::vector<OnboardingStep> OnboardingSteps::steps(OnboardingFlow flow, Role role,
                                                   std::optional<DisplayStartChoice> displayStart,
                                                   OnboardingEnvironment environment, ComputerSetupGoal goal) {
    switch (flow) {
    case OnboardingFlow::firstRun: return firstRun(role, displayStart, environment, goal);
    case OnboardingFlow::addDisplay: return role == Role::computer ? addDisplaySteps : std::vector<OnboardingStep>{};
    case OnboardingFlow::setUpDisplayAccount:
        return role == Role::display ? std::vector<OnboardingStep>{S::displayAccount} : std::vector<OnboardingStep>{};
    }
    return {};
}

std::vector<OnboardingStep> OnboardingSteps::steps(OnboardingFlow flow, Role role, ConnectionChoice connection,
                                                   std::optional<DisplayStartChoice> displayStart,
                                                   OnboardingEnvironment environment, ComputerSetupGoal goal) {
    auto list = steps(flow, role, displayStart, environment, goal);
    // The link choice marks the lists in which the cable is optional. A computer adding a display
    // over the network goes from seven steps to six, while a display's first run has no
    // `linkChoice` and keeps its cable step.
    if (connection == ConnectionChoice::network && std::find(list.begin(), list.end(), S::linkChoice) != list.end()) {
        std::erase(list, S::cable);
    }
    return list;
}

} // namespace ov

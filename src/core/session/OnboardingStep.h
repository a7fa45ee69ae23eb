/*
 * Defines the onboarding steps, flows and goals, and the functions that turn them, with a role and
 * the setup choices, into an ordered list of steps. Each stored enum here is paired with a table
 * of text tokens that follows its declaration order, so the two must be edited together.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/link/LinkKind.h"
#include "core/peer/Role.h"
#include "core/session/DisplayStartChoice.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

// Declaration order is not display order: `displayStart` is declared after `done`, yet comes third
// in an ordinary display's first run. The lists in `OnboardingSteps` set the order.
enum class OnboardingStep {
    welcome,
    role,
    permissions,
    linkChoice,
    cable,
    connect,
    speedTest,
    sound,
    camera,
    done,
    waiting,
    displayStart,
    displayAccount,
    controlAndFiles,
    remoteAccess,
};
template <>
struct EnumTokens<OnboardingStep> {
    // A new step needs its token at the matching position and a larger array size. Raising the
    // size without adding the token still compiles and leaves an empty string at the end.
    static constexpr std::array<std::string_view, 15> tokens{
        "welcome", "role",    "permissions", "linkChoice",   "cable",          "connect",         "speedTest",   "sound",
        "camera",  "done",    "waiting",     "displayStart", "displayAccount", "controlAndFiles", "remoteAccess"};
};
OV_DECLARE_STORED_ENUM(OnboardingStep);

/// What a computer is being set up for.
enum class ComputerSetupGoal { display, remote };
template <>
struct EnumTokens<ComputerSetupGoal> {
    static constexpr std::array<std::string_view, 2> tokens{"display", "remote"};
};
OV_DECLARE_STORED_ENUM(ComputerSetupGoal);

// `firstRun` serves both roles, `addDisplay` gives steps to a computer only, and
// `setUpDisplayAccount` to a display only.
enum class OnboardingFlow { firstRun, addDisplay, setUpDisplayAccount };
template <>
struct EnumTokens<OnboardingFlow> {
    static constexpr std::array<std::string_view, 3> tokens{"firstRun", "addDisplay", "setUpDisplayAccount"};
};
OV_DECLARE_STORED_ENUM(OnboardingFlow);

/// Where the application runs: ordinarily, inside the Display account, or as a display-only app.
enum class OnboardingEnvironment { ordinary, displayAccount, displayOnlyApp };

struct OnboardingSteps {
    OnboardingSteps() = delete;

    static const std::vector<OnboardingStep> addDisplaySteps;

    /// The first-run list for a role.
    static std::vector<OnboardingStep> firstRun(Role role, std::optional<DisplayStartChoice> displayStart,
                                                OnboardingEnvironment environment, ComputerSetupGoal goal);
    // The display start, environment and goal matter only to `firstRun`; the other flows look at
    // the role alone.
    static std::vector<OnboardingStep> steps(OnboardingFlow flow, Role role, std::optional<DisplayStartChoice> displayStart,
                                             OnboardingEnvironment environment, ComputerSetupGoal goal);
    /// Over the network, a list that asks for the link choice has no cable steps.
    static std::vector<OnboardingStep> steps(OnboardingFlow flow, Role role, ConnectionChoice connection,
                                             std::optional<DisplayStartChoice> displayStart,
                                             OnboardingEnvironment environment, ComputerSetupGoal goal);
};

} // namespace ov

/*
 * Drives the waiting screen of a mobile device and the choice of onboarding steps. The waiting
 * state is a reducer: inputs arrive with the current instant, update the deadline and known
 * obstacles, and statuses derives the ordered list to show. It keeps no timer of its own, so the
 * caller reports the end of a wait and the state checks it against the deadline. Onboarding steps
 * are computed from flow, role, choices, environment and goal, and compared as whole lists because
 * their order matters.
 */
#include "core/common/StoredForm.h"
#include "core/session/MobileWaitingState.h"
#include "core/session/OnboardingStep.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::waiting_and_onboarding_test {
namespace {

using K = MobileWaitingState::Input::Kind;
using M = MobileStatus::Kind;
MonotonicInstant at(double s) { return MonotonicInstant(0) + TimeSpan::seconds(s); }
std::vector<MobileStatus> statuses(std::initializer_list<M> kinds) {
    std::vector<MobileStatus> result;
    for (const auto k : kinds) {
        result.push_back(MobileStatus::of(k));
    }
    return result;
}

TEST(MobileWaitingStateTest, NoComputerFoundAfterTwentySeconds) {
    // The wait begins on construction, so the deadline is 100 + 20 = 120.
    MobileWaitingState state(at(100));
    EXPECT_TRUE(state.statuses().empty());
    // A wait that ends early is ignored: 119.999 is short of the deadline, while exactly 120
    // counts.
    state.reduce({K::waitEnded}, at(119.999));
    EXPECT_TRUE(state.statuses().empty());
    state.reduce({K::waitEnded}, at(120));
    EXPECT_EQ(state.statuses(), statuses({M::noComputerFound}));
    // Trying again counts twenty seconds from the new instant, not from the old deadline, and
    // withdraws the status.
    state.reduce({K::tryAgain}, at(130));
    EXPECT_EQ(state.waitDeadline, at(150));
    EXPECT_TRUE(state.statuses().empty());
}

TEST(MobileWaitingStateTest, SessionsStopAndRestartTheWait) {
    MobileWaitingState state(at(100));
    state.reduce({K::sessionsChanged, false}, at(105));
    EXPECT_EQ(state.waitDeadline, at(120)) << "no session before either: the first deadline stays";
    // A running session clears the deadline, and trying again must not start a wait while it
    // lasts.
    state.reduce({K::sessionsChanged, true}, at(106));
    state.reduce({K::tryAgain}, at(107));
    EXPECT_EQ(state.waitDeadline, std::nullopt);
    // Only the change from some session to none starts a new wait, here 200 + 20.
    state.reduce({K::sessionsChanged, false}, at(200));
    EXPECT_EQ(state.waitDeadline, at(220)) << "the last session went";
}

TEST(MobileWaitingStateTest, StatusOrderAndSaturation) {
    // Five nanoseconds below the top there is no room for twenty seconds, so the deadline stops at
    // the largest instant instead of wrapping into the past.
    MobileWaitingState state(MonotonicInstant(std::numeric_limits<std::uint64_t>::max() - 5));
    EXPECT_EQ(state.waitDeadline, MonotonicInstant(std::numeric_limits<std::uint64_t>::max()));
    // Wi-Fi is reported before the denial, yet the denial is listed first: the order of statuses
    // is fixed, not that of arrival.
    state.reduce({K::wifiAvailable, false}, at(1));
    state.reduce({K::advertisementDenied}, at(1));
    state.reduce({K::waitEnded}, MonotonicInstant(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(state.statuses(), statuses({M::localNetworkDenied, M::wifiOff, M::noComputerFound}));
    // Each obstacle is withdrawn by its own counterpart; the finished wait is separate and stays.
    state.reduce({K::advertisementSucceeded}, at(2));
    state.reduce({K::wifiAvailable, true}, at(2));
    EXPECT_EQ(state.statuses(), statuses({M::noComputerFound}));
}

using S = OnboardingStep;
using Steps = std::vector<OnboardingStep>;

TEST(OnboardingStepsTest, ListsPerRoleFlowAndConnection) {
    struct Case {
        OnboardingFlow flow;
        Role role;
        std::optional<ConnectionChoice> connection;
        std::optional<DisplayStartChoice> start;
        OnboardingEnvironment environment;
        ComputerSetupGoal goal;
        Steps steps;
    };
    using E = OnboardingEnvironment;
    using F = OnboardingFlow;
    // An empty list means the flow has nothing to show for that role or account. On a display, the
    // remote goal ends with the display account instead of cable and waiting, and an app that can
    // only be a display skips the role and start questions. On a computer, the remote goal
    // replaces the steps from connect to camera with remote access.
    const Case cases[] = {
        {F::firstRun, Role::display, std::nullopt, DisplayStartChoice::atPowerOn, E::displayAccount, ComputerSetupGoal::display, {}},
        {F::firstRun, Role::display, std::nullopt, std::nullopt, E::ordinary, ComputerSetupGoal::display,
         {S::welcome, S::role, S::displayStart, S::controlAndFiles, S::cable, S::waiting}},
        {F::firstRun, Role::display, std::nullopt, DisplayStartChoice::atPowerOn, E::ordinary, ComputerSetupGoal::remote,
         {S::welcome, S::role, S::displayStart, S::controlAndFiles, S::displayAccount}},
        {F::firstRun, Role::display, ConnectionChoice::network, std::nullopt, E::displayOnlyApp, ComputerSetupGoal::display,
         {S::welcome, S::controlAndFiles, S::cable, S::waiting}},
        {F::firstRun, Role::computer, ConnectionChoice::network, std::nullopt, E::ordinary, ComputerSetupGoal::display,
         {S::welcome, S::role, S::permissions, S::linkChoice, S::connect, S::speedTest, S::sound, S::camera, S::done}},
        {F::firstRun, Role::computer, std::nullopt, std::nullopt, E::displayAccount, ComputerSetupGoal::remote,
         {S::welcome, S::role, S::permissions, S::linkChoice, S::remoteAccess, S::done}},
        {F::addDisplay, Role::display, std::nullopt, std::nullopt, E::ordinary, ComputerSetupGoal::display, {}},
        {F::addDisplay, Role::computer, ConnectionChoice::cable, std::nullopt, E::ordinary, ComputerSetupGoal::display,
         OnboardingSteps::addDisplaySteps},
        {F::setUpDisplayAccount, Role::computer, std::nullopt, std::nullopt, E::ordinary, ComputerSetupGoal::display, {}},
        {F::setUpDisplayAccount, Role::display, std::nullopt, std::nullopt, E::ordinary, ComputerSetupGoal::display, {S::displayAccount}},
    };
    for (const auto& c : cases) {
        // Rows without a connection use the overload that takes none, so both entry points are
        // covered by one table.
        const auto steps = c.connection ? OnboardingSteps::steps(c.flow, c.role, *c.connection, c.start, c.environment, c.goal)
                                        : OnboardingSteps::steps(c.flow, c.role, c.start, c.environment, c.goal);
        EXPECT_EQ(steps, c.steps) << toToken(c.flow) << " " << toToken(c.role);
    }
    EXPECT_EQ(stored::read<OnboardingStep>(nlohmann::json("waiting")), S::waiting);
    EXPECT_EQ(toToken(S::controlAndFiles), "controlAndFiles");
    EXPECT_EQ(fromToken<OnboardingStep>("finish"), std::nullopt);
}

} // namespace
} // namespace ov::waiting_and_onboarding_test

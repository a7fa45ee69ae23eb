/*
 * Checks when the computer connects to a display by itself and, when it does not, which reason for
 * holding back is given. Most of the work is a table whose rows take a common set of facts, change
 * a few of them and name the expected decision at a given second. The launch is fixed at second
 * 100, so the time in a row also tells how long ago the launch was. The last test covers incoming
 * calls, the meeting of builds and the opening of the launch window.
 */
#include "ComputerSessionDriver.h"
#include "computer/core/session/AutomaticConnectionPolicy.h"

#include <gtest/gtest.h>

namespace ov::testing::automatic_connection_policy_test {
namespace {

using Hold = AutomaticConnectionHold;
using Reason = AutomaticConnectionReason;
using D = AutomaticConnectionDecision;
using P = ComputerSessionPhase;

// The base case is a remembered display and a session not yet started. Leaving out the earlier
// link means the display was absent before, so a cable given as the present link counts as newly
// appeared.
AutomaticConnectionFacts remembered(std::optional<LinkKind> now, std::optional<LinkKind> before = std::nullopt) {
    AutomaticConnectionFacts facts;
    facts.previousPresence = before ? DisplayPresence::dialable(*before) : DisplayPresence::absent();
    facts.presence = now ? DisplayPresence::dialable(*now) : DisplayPresence::absent();
    facts.phase = P::idle(IdleReason::notStarted());
    facts.isRemembered = true;
    facts.launchedAt = secondsAt(100);
    // An ordinary build, not a development one. The display's build stays unset, which stands for
    // an unknown one.
    facts.localBuild = testBuild().app;
    return facts;
}

template <class Change>
AutomaticConnectionFacts with(AutomaticConnectionFacts facts, Change change) {
    // The facts were taken by value, so the change touches a copy and a base shared by several
    // rows stays as it was.
    change(facts);
    return facts;
}

TEST(AutomaticConnectionPolicyTest, FirstRuleThatAppliesWins) {
    struct Row {
        std::string name;
        AutomaticConnectionFacts facts;
        // Seconds on the same clock as the launch: 105 means five seconds after it.
        double at;
        D expected;
    };
    // A network link connects just within a window after the launch: held as settling at 101
    // unless the link was expected, connected at 105, and held as too late at 112 unless
    // reconnecting after a stop. Second 99, before the launch, also counts as settling.
    const auto wifi = remembered(LinkKind::wifi);
    // Order is tested by giving the early rules an unreachable display: a rule checked after
    // reachability would answer notReachable instead. Newly appeared Thunderbolt or USB connects
    // even at 500 and without being remembered, whereas a device cable needs a remembered display.
    // A cable present before and after holds, unless a remembered display calls. A session that
    // ended or failed blocks another network attempt in this run, but one that was not found does
    // not, and a new cable connects regardless.
    const std::vector<Row> rows{
        {"disabled wins over reachability", with(remembered(std::nullopt), [](auto& f) { f.isDisabled = true; }), 105,
         D::holdBy(Hold::disabled)},
        {"listed", with(remembered(std::nullopt), [](auto& f) { f.isListedForChoice = true; }), 105, D::holdBy(Hold::listedForChoice)},
        {"opted out", with(remembered(std::nullopt), [](auto& f) { f.isOptedOut = true; }), 105, D::holdBy(Hold::optedOut)},
        {"development meets unknown build",
         with(remembered(std::nullopt), [](auto& f) { f.localBuild = testBuild(3, 1, true).app; }), 105,
         D::holdBy(Hold::otherBuildFlavour)},
        {"two development builds meet",
         with(wifi, [](auto& f) { f.localBuild = testBuild(3, 1, true).app; f.displayBuild = f.localBuild; }), 105,
         D::connect(Reason::launchWindow)},
        {"already trying", with(remembered(std::nullopt), [](auto& f) { f.phase = P::of(P::Kind::searching); }), 105,
         D::holdBy(Hold::alreadyTrying)},
        {"not reachable", remembered(std::nullopt), 105, D::holdBy(Hold::notReachable)},
        {"thunderbolt appeared, not remembered",
         with(remembered(LinkKind::thunderbolt, LinkKind::wifi), [](auto& f) { f.isRemembered = false; }), 500,
         D::connect(Reason::appearedOnThunderbolt)},
        {"usb appeared", with(remembered(LinkKind::usbNetwork), [](auto& f) { f.isRemembered = false; }), 500,
         D::connect(Reason::appearedOnUSB)},
        {"device cable, not remembered", with(remembered(LinkKind::deviceCable), [](auto& f) { f.isRemembered = false; }), 500,
         D::holdBy(Hold::notRemembered)},
        {"device cable, remembered", remembered(LinkKind::deviceCable), 500, D::connect(Reason::appearedOnDeviceCable)},
        {"same cable before and after", remembered(LinkKind::thunderbolt, LinkKind::thunderbolt), 105, D::holdBy(Hold::alreadyOnCable)},
        {"a call from a remembered display on an old cable",
         with(remembered(LinkKind::thunderbolt, LinkKind::thunderbolt), [](auto& f) { f.isCalled = true; }), 500,
         D::connect(Reason::calledByDisplay)},
        {"a call from an unknown display falls through",
         with(remembered(LinkKind::wifi), [](auto& f) { f.isCalled = true; f.isRemembered = false; }), 105,
         D::holdBy(Hold::notRemembered)},
        {"wifi at 1 s, not expected", wifi, 101, D::holdBy(Hold::launchSettling)},
        {"wifi at 1 s, expected", with(wifi, [](auto& f) { f.expectedLink = LinkKind::wifi; }), 101, D::connect(Reason::launchWindow)},
        {"wifi at 5 s", wifi, 105, D::connect(Reason::launchWindow)},
        {"wifi at 12 s", wifi, 112, D::holdBy(Hold::outsideLaunchWindow)},
        {"wifi at 12 s, reconnecting after a stop", with(wifi, [](auto& f) { f.reconnectsAfterStop = true; }), 112,
         D::connect(Reason::afterStopWhileShowing)},
        {"network, ended before", with(wifi, [](auto& f) { f.phase = P::idle(IdleReason::ended(SessionEndCause::displayQuit)); }), 105,
         D::holdBy(Hold::alreadyTriedThisRun)},
        {"network, failed before",
         with(wifi, [](auto& f) { f.phase = P::idle(IdleReason::startFailed(SessionFailure::encoderUnavailable)); }), 105,
         D::holdBy(Hold::alreadyTriedThisRun)},
        {"network, not found before", with(wifi, [](auto& f) { f.phase = P::idle(IdleReason::notFound()); }), 105,
         D::connect(Reason::launchWindow)},
        {"cable, ended before",
         with(remembered(LinkKind::usbNetwork), [](auto& f) { f.phase = P::idle(IdleReason::incompatible(UpdateRequirement::peer)); }),
         105, D::connect(Reason::appearedOnUSB)},
        {"a clock before the launch settles", wifi, 99, D::holdBy(Hold::launchSettling)},
    };
    for (const auto& row : rows) {
        // The row's name goes into the message because every row fails at this same line.
        EXPECT_EQ(AutomaticConnectionPolicy::decision(row.facts, secondsAt(row.at)), row.expected) << row.name;
    }
}

TEST(AutomaticConnectionPolicyTest, CallsBuildsAndTheLaunchWindow) {
    const auto facts = remembered(LinkKind::wifi);
    // The unchanged facts admit a call; each check below alters a single fact and that alone is
    // enough to refuse.
    EXPECT_FALSE(AutomaticConnectionPolicy::refusesCall(facts));
    EXPECT_TRUE(AutomaticConnectionPolicy::refusesCall(with(facts, [](auto& f) { f.isRemembered = false; })));
    EXPECT_TRUE(AutomaticConnectionPolicy::refusesCall(with(facts, [](auto& f) { f.isOptedOut = true; })));
    // A development display calls an ordinary build here; the mismatch counts even though the
    // display is remembered.
    EXPECT_TRUE(AutomaticConnectionPolicy::refusesCall(with(facts, [](auto& f) { f.displayBuild = testBuild(3, 1, true).app; })));

    // An unknown build is treated like an ordinary one: it may meet an ordinary build but not a
    // development build, while two development builds may meet.
    EXPECT_TRUE(AutomaticConnectionPolicy::admitsAutomaticSession(testBuild().app, std::nullopt));
    EXPECT_FALSE(AutomaticConnectionPolicy::admitsAutomaticSession(testBuild(3, 1, true).app, std::nullopt));
    EXPECT_TRUE(AutomaticConnectionPolicy::admitsAutomaticSession(testBuild(3, 1, true).app, testBuild(3, 1, true).app));

    // The window opens two seconds after the launch, 100 + 2 = 102. From that instant on there is
    // no opening left to wait for, so the next line gets no answer.
    EXPECT_EQ(AutomaticConnectionPolicy::launchWindowOpening(secondsAt(100), secondsAt(101)), secondsAt(102));
    EXPECT_EQ(AutomaticConnectionPolicy::launchWindowOpening(secondsAt(100), secondsAt(102)), std::nullopt);
}

} // namespace
} // namespace ov::testing::automatic_connection_policy_test

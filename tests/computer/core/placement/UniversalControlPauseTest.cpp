/*
 * Runs scripted event sequences against UniversalControlPause and checks the step it asks for
 * after each one. A picture over wifi asks for the switch to be turned off, and it is turned on
 * again once no wifi picture is left, provided the pause itself had turned it off. The object
 * remembers which displays have such pictures and how the pause began, so the events of a script
 * depend on each other and must run in order.
 */
#include "computer/core/placement/UniversalControlPause.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ov::computer::universal_control_pause_test {
namespace {

using Step = UniversalControlPause::Step;

// The two IDs differ only in their first digit, which is enough to make them separate displays.
const InstallationID pauseDisplayA = *InstallationID::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const InstallationID pauseDisplayB = *InstallationID::fromString("7F9619FF-8B86-D011-B42D-00C04FC964FF");

TEST(UniversalControlPause, ScriptedPauses) {
    struct Event {
        const char* what;
        // A function and not a plain value, so one event can make several calls. The failure case
        // reports turnOffFailed first and then checks the step for the next picture.
        std::function<Step(UniversalControlPause&)> call;
        Step expected;
    };
    // The final flag of picture and pictureEnded, and the one of endAll, tell whether the switch
    // is on at that moment. In the first script the pause outlasts display A, because B is still
    // on wifi, and ends when B moves to a cable. A switch found on during a pause means a person
    // changed it, so the pause lets go and starts no other until all pictures have ended. A failed
    // switch-off likewise blocks new pauses until then, and nothing is turned on at the end.
    const std::vector<std::vector<Event>> scripts{
        {
            {"wifi picture with the switch on", [](auto& p) { return p.picture(pauseDisplayA, LinkKind::wifi, true); }, Step::turnOff},
            {"second wifi picture", [](auto& p) { return p.picture(pauseDisplayB, LinkKind::wifi, false); }, Step::none},
            {"one ends", [](auto& p) { return p.pictureEnded(pauseDisplayA, false); }, Step::none},
            {"the other moves to a cable", [](auto& p) { return p.picture(pauseDisplayB, LinkKind::deviceCable, false); }, Step::turnOn},
        },
        {
            {"switch already off", [](auto& p) { return p.picture(pauseDisplayA, LinkKind::wifi, false); }, Step::none},
            {"ending leaves it off", [](auto& p) { return p.pictureEnded(pauseDisplayA, false); }, Step::none},
        },
        {
            {"paused", [](auto& p) { return p.picture(pauseDisplayA, LinkKind::wifi, true); }, Step::turnOff},
            {"a person switched it on", [](auto& p) { return p.picture(pauseDisplayA, LinkKind::wifi, true); }, Step::letGo},
            {"no second pause", [](auto& p) { return p.picture(pauseDisplayB, LinkKind::wifi, true); }, Step::none},
            {"all end", [](auto& p) { return p.endAll(true); }, Step::none},
            {"a new pause later", [](auto& p) { return p.picture(pauseDisplayA, LinkKind::wifi, true); }, Step::turnOff},
        },
        {
            {"paused", [](auto& p) { return p.picture(pauseDisplayA, LinkKind::wifi, true); }, Step::turnOff},
            {"no longer allowed", [](auto& p) { return p.allow(false, false); }, Step::turnOn},
            {"not allowed, no pause", [](auto& p) { return p.picture(pauseDisplayB, LinkKind::wifi, true); }, Step::none},
        },
        {
            {"paused", [](auto& p) { return p.picture(pauseDisplayA, LinkKind::wifi, true); }, Step::turnOff},
            {"switching off failed", [](auto& p) { p.turnOffFailed(); return p.picture(pauseDisplayB, LinkKind::wifi, true); }, Step::none},
            {"no switching on", [](auto& p) { return p.endAll(false); }, Step::none},
            {"free again", [](auto& p) { return p.picture(pauseDisplayA, LinkKind::wifi, true); }, Step::turnOff},
        },
    };
    for (const auto& script : scripts) {
        // Each script starts from a new object with pausing allowed. Otherwise a pause let go in
        // one script would change the steps of the next.
        UniversalControlPause pause(true);
        for (const auto& event : script) {
            // The event text is printed on failure, since the loop gives every event the same
            // source line.
            EXPECT_EQ(event.call(pause), event.expected) << event.what;
        }
    }
}

} // namespace
} // namespace ov::computer::universal_control_pause_test

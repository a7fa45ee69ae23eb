/*
 * Checks which actions the default output rule returns as displays, switches and the default
 * output change. The rule acts on nothing itself: a test passes in a snapshot of facts, compares
 * the returned actions, then passes a later snapshot showing their effect. The output to put back
 * is remembered only when a snapshot shows the display's device as default after another output
 * was seen, so the tests call observe twice to set it up.
 */
#include "computer/core/devices/SoundDefaultOutputRule.h"

#include <gtest/gtest.h>

namespace ov::sound_default_output_rule_test {
namespace {

using Action = SoundRouteAction;

// The character replaces the first digit of a fixed identifier, so it must be a hex digit for the
// text to parse. It also decides how the displays sort.
InstallationID routeDisplay(char first) {
    std::string text = "00000000-0000-0000-0000-0000000000AB";
    text[0] = first;
    return *InstallationID::fromString(text);
}

const InstallationID displayA = routeDisplay('1');
const InstallationID displayB = routeDisplay('E');
const SoundOutputIdentity speakers{"BuiltInSpeakerDevice", 1};
// Same device text as the speakers but another second value, so the two are told apart only if
// both parts are compared.
const SoundOutputIdentity headphones{"BuiltInSpeakerDevice", 2};

SoundOutput plainOutput(const SoundOutputIdentity& identity) {
    SoundOutputFacts facts;
    facts.identity = identity;
    return SoundOutput::output(facts);
}

SoundOutput displayOutput(const InstallationID& display) {
    SoundOutputFacts facts;
    facts.identity = {"app.orvane.sound." + display.uuidString(), std::nullopt};
    facts.display = display;
    return SoundOutput::output(facts);
}

/// Every listed display connected, present and kept.
SoundRouteFacts routeFacts(SoundOutput output, std::set<InstallationID> on, std::set<InstallationID> live) {
    // The one live set fills three separate fields, which lets a test clear presentDevices or
    // keptDevices alone afterwards.
    return {std::move(output), live, live, live, std::move(on)};
}

TEST(SoundDefaultOutputRuleTest, MovesOntoAUsableDisplayAndRemembersWhatToPutBack) {
    SoundDefaultOutputRule rule;
    EXPECT_EQ(rule.observe(routeFacts(plainOutput(speakers), {displayA}, {displayA})),
              SoundDefaultOutputRule::Actions{Action::makeDefault(displayA)});
    // Asking for the switch is not enough to remember the speakers; that waits until the display's
    // device is seen as default.
    EXPECT_EQ(rule.replaced(), std::nullopt);
    EXPECT_EQ(rule.observe(routeFacts(displayOutput(displayA), {displayA}, {displayA})),
              SoundDefaultOutputRule::Actions{});
    EXPECT_EQ(rule.replaced(), speakers);

    // Turning A off while its device plays puts the speakers back.
    EXPECT_EQ(rule.switchTurned(false, displayA, routeFacts(displayOutput(displayA), {displayA}, {displayA})),
              (SoundDefaultOutputRule::Actions{Action::store(displayA, false), Action::restore(speakers)}));
    // Restoring uses up the memory, so the speakers are not put back a second time.
    EXPECT_EQ(rule.replaced(), std::nullopt);
}

TEST(SoundDefaultOutputRuleTest, FirstCallOnADisplayDeviceKeepsOneSwitch) {
    SoundDefaultOutputRule rule;
    // Both switches are on, but the device already playing wins and the other switch is stored
    // off. No earlier output was seen, so there is nothing to put back.
    EXPECT_EQ(rule.observe(routeFacts(displayOutput(displayA), {displayA, displayB}, {displayA, displayB})),
              SoundDefaultOutputRule::Actions{Action::store(displayB, false)});
    EXPECT_EQ(rule.replaced(), std::nullopt);
}

TEST(SoundDefaultOutputRuleTest, TwoNewlyUsableDisplaysTakeTurnsByIdentifier) {
    SoundDefaultOutputRule rule;
    // Display A goes first because its identifier sorts lower, whatever the order of listing. Once
    // A is the default, B's switch is stored off instead of B taking over.
    EXPECT_EQ(rule.observe(routeFacts(plainOutput(speakers), {displayB, displayA}, {displayA, displayB})),
              SoundDefaultOutputRule::Actions{Action::makeDefault(displayA)});
    EXPECT_EQ(rule.observe(routeFacts(displayOutput(displayA), {displayA, displayB}, {displayA, displayB})),
              SoundDefaultOutputRule::Actions{Action::store(displayB, false)});
}

TEST(SoundDefaultOutputRuleTest, FollowsTheUserAndTheDevices) {
    SoundDefaultOutputRule rule;
    rule.observe(routeFacts(plainOutput(speakers), {displayA}, {displayA}));
    rule.observe(routeFacts(displayOutput(displayA), {displayA}, {displayA}));
    // The user picks headphones while A's device is still there.
    EXPECT_EQ(rule.observe(routeFacts(plainOutput(headphones), {displayA}, {displayA})),
              SoundDefaultOutputRule::Actions{Action::store(displayA, false)});
    EXPECT_EQ(rule.replaced(), std::nullopt);
    // The user's own choice ended the takeover and cleared the memory, so a release must not move
    // the output back to the speakers.
    EXPECT_EQ(rule.releaseAll(routeFacts(plainOutput(headphones), {}, {displayA})), SoundDefaultOutputRule::Actions{});

    SoundDefaultOutputRule vanishing;
    vanishing.observe(routeFacts(plainOutput(speakers), {displayA}, {displayA}));
    vanishing.observe(routeFacts(displayOutput(displayA), {displayA}, {displayA}));
    SoundRouteFacts gone = routeFacts(plainOutput(speakers), {displayA}, {displayA});
    gone.presentDevices.clear();
    // The default left A because its device vanished, not because the user chose. The switch
    // therefore stays on and the speakers stay remembered, and A is made default again when it
    // returns.
    EXPECT_EQ(vanishing.observe(gone), SoundDefaultOutputRule::Actions{});
    EXPECT_EQ(vanishing.replaced(), speakers);
    EXPECT_EQ(vanishing.observe(routeFacts(plainOutput(speakers), {displayA}, {displayA})),
              SoundDefaultOutputRule::Actions{Action::makeDefault(displayA)});

    SoundDefaultOutputRule dropped;
    dropped.observe(routeFacts(plainOutput(speakers), {displayA}, {displayA}));
    dropped.observe(routeFacts(displayOutput(displayA), {displayA}, {displayA}));
    SoundRouteFacts unkept = routeFacts(displayOutput(displayA), {displayA}, {displayA});
    unkept.keptDevices.clear();
    // A device that is no longer kept gives the output back while it is still default. The switch
    // is not stored off, unlike when the user turns it off.
    EXPECT_EQ(dropped.observe(unkept), SoundDefaultOutputRule::Actions{Action::restore(speakers)});
}

TEST(SoundDefaultOutputRuleTest, SwitchesAndReleases) {
    SoundDefaultOutputRule rule;
    // The order matters here: the other switch goes off before A's goes on, so two are not stored
    // on at once, and the default moves last.
    EXPECT_EQ(rule.switchTurned(true, displayA, routeFacts(plainOutput(speakers), {displayB}, {displayA, displayB})),
              (SoundDefaultOutputRule::Actions{Action::store(displayB, false), Action::store(displayA, true),
                                               Action::makeDefault(displayA)}));
    SoundRouteFacts absent = routeFacts(plainOutput(speakers), {}, {});
    // Without a live device the switch is still stored, but no move is asked for.
    EXPECT_EQ(rule.switchTurned(true, displayA, absent), SoundDefaultOutputRule::Actions{Action::store(displayA, true)});

    // With the speakers as default nothing is restored.
    SoundDefaultOutputRule idle;
    // The switches are stored off in identifier order, though neither display is live.
    EXPECT_EQ(idle.turnAllOff(routeFacts(plainOutput(speakers), {displayA, displayB}, {})),
              (SoundDefaultOutputRule::Actions{Action::store(displayA, false), Action::store(displayB, false)}));

    SoundDefaultOutputRule playing;
    playing.observe(routeFacts(plainOutput(speakers), {displayA}, {displayA}));
    playing.observe(routeFacts(displayOutput(displayA), {displayA}, {displayA}));
    // Releasing puts the speakers back but leaves the stored switch on. The second call gets the
    // same facts and returns nothing, because the memory is already used up.
    EXPECT_EQ(playing.releaseAll(routeFacts(displayOutput(displayA), {displayA}, {displayA})),
              SoundDefaultOutputRule::Actions{Action::restore(speakers)});
    EXPECT_EQ(playing.releaseAll(routeFacts(displayOutput(displayA), {displayA}, {displayA})),
              SoundDefaultOutputRule::Actions{});

    SoundDefaultOutputRule allOff;
    allOff.observe(routeFacts(plainOutput(speakers), {displayA}, {displayA}));
    allOff.observe(routeFacts(displayOutput(displayA), {displayA}, {displayA}));
    // Unlike a release, turning all off also stores the switch as off, and does so before the
    // restore.
    EXPECT_EQ(allOff.turnAllOff(routeFacts(displayOutput(displayA), {displayA}, {displayA})),
              (SoundDefaultOutputRule::Actions{Action::store(displayA, false), Action::restore(speakers)}));
}

} // namespace
} // namespace ov::sound_default_output_rule_test

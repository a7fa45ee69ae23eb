/*
 * Checks how many separate observations about one display's sound are reduced to the single fact
 * that is shown. SoundFact::from takes a SoundFactInputs and the first rule that applies wins, so
 * most cases set several conditions at once to prove which one takes precedence. The remaining
 * tests cover the switch position each fact implies and the version rules of SoundPlugInState that
 * the reduction relies on. All cases start from the same constants and from soundInputs, which
 * copies them, so changing one case cannot affect another.
 */
#include "core/sound/SoundFact.h"

#include <gtest/gtest.h>

namespace ov::sound_fact_test {
namespace {

// The last flag is the silent mark; neither constant sets it, so silence plays no part in these
// cases.
const DisplaySoundState readySound{DisplaySoundAvailability::ready, SoundOutputClass::other, false};
const DisplaySoundState noOutput{DisplaySoundAvailability::noOutput, SoundOutputClass::other, false};
// The first number is the version of the plug-in, the second that of its microphone hand-over.
// Both must be 1 for full use, so tooNew differs in the first alone.
const auto usable = SoundPlugInState::loaded({1}, SoundHandOverVersion{1});
const auto tooNew = SoundPlugInState::loaded({2}, SoundHandOverVersion{1});

// Gives a connected display that can play, a usable plug-in, no installation and all switches off,
// which yields off. A case changes only what it is about, so a new field needs a neutral value
// here.
SoundFactInputs soundInputs(SoundDisplayPresence presence = SoundDisplayPresence::connected) {
    SoundDisplayFacts display{InstallationID(), "Studio", presence, true, readySound, true};
    return SoundFactInputs{display, usable, std::nullopt, false, false, false};
}

TEST(SoundFactTest, RulesInOrderOfPrecedence) {
    struct Case {
        const char* name;
        SoundFactInputs inputs;
        SoundFact fact;
    };
    // Absence is set against a missing sound share and a failure, and must beat both. The switch
    // position is still carried in the fact, which is why absentOff yields a different one.
    auto absentButOn = soundInputs(SoundDisplayPresence::absent);
    absentButOn.isSwitchedOn = true;
    absentButOn.display.sharesSound = false;
    absentButOn.hasFailed = true;
    auto absentOff = soundInputs(SoundDisplayPresence::absent);
    // A display that shares no sound is unavailable even while it is the default output.
    auto silent = soundInputs();
    silent.display.sharesSound = false;
    silent.isDefaultOutput = true;
    auto cannotPlay = soundInputs();
    cannotPlay.display.soundState = noOutput;
    // A state not yet known is treated like a display without output, not as ready.
    auto unknownState = soundInputs();
    unknownState.display.soundState = std::nullopt;
    // A running installation hides the plug-in that is too new, since that plug-in may be the very
    // one being replaced.
    auto installing = soundInputs();
    installing.install = SoundInstallProgress::installing;
    installing.plugIn = tooNew;
    // Once the installation has failed, the version problem comes back to the front and is named
    // before the failure.
    auto failedAndTooNew = soundInputs();
    failedAndTooNew.install = SoundInstallProgress::failed;
    failedAndTooNew.plugIn = tooNew;
    // With both failures set, the failed installation is reported, not the general one.
    auto installFailed = soundInputs();
    installFailed.install = SoundInstallProgress::failed;
    installFailed.hasFailed = true;
    // A playing failure outranks the default output; otherwise the fact would read on although
    // nothing is heard.
    auto playFailed = soundInputs();
    playFailed.hasFailed = true;
    playFailed.isDefaultOutput = true;
    // Being the default output is enough for on, even with the switch off.
    auto defaultOutput = soundInputs();
    defaultOutput.isDefaultOutput = true;
    auto waiting = soundInputs(SoundDisplayPresence::reconnecting);
    waiting.isSwitchedOn = true;
    // Without an installed plug-in the switch has no effect and the fact falls through to off,
    // where isOn() is false.
    auto onWithoutPlugIn = soundInputs();
    onWithoutPlugIn.isSwitchedOn = true;
    onWithoutPlugIn.plugIn = SoundPlugInState::notInstalled();

    const Case cases[] = {
        {"absent, switch on", absentButOn, SoundFact::notConnected(true)},
        {"absent, switch off", absentOff, SoundFact::notConnected(false)},
        {"no sound shared", silent, SoundFact::unavailable(SoundUnavailableReason::displayNeedsUpdate)},
        {"no output", cannotPlay, SoundFact::unavailable(SoundUnavailableReason::displayCannotPlay)},
        {"state unknown", unknownState, SoundFact::unavailable(SoundUnavailableReason::displayCannotPlay)},
        {"installing", installing, SoundFact::starting(SoundStartStep::installing)},
        {"install failed, plug-in too new", failedAndTooNew,
         SoundFact::unavailable(SoundUnavailableReason::deviceNeedsUpdate)},
        {"install failed", installFailed, SoundFact::unavailable(SoundUnavailableReason::installFailed)},
        {"playing failed", playFailed, SoundFact::unavailable(SoundUnavailableReason::failed)},
        {"default output, switch off", defaultOutput, SoundFact::on()},
        {"reconnecting, switched on", waiting, SoundFact::starting(SoundStartStep::waitingForDevice)},
        {"switched on without a plug-in", onWithoutPlugIn, SoundFact::off()},
        {"switched off", soundInputs(), SoundFact::off()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundFact::from(c.inputs), c.fact) << c.name;
    }
}

// Starting already shows the switch as on, while unavailable shows it as off. Only notConnected
// keeps the stored position, so its two forms must also compare as different.
TEST(SoundFactTest, SwitchPositionShown) {
    EXPECT_TRUE(SoundFact::notConnected(true).isOn());
    EXPECT_FALSE(SoundFact::notConnected(false).isOn());
    EXPECT_TRUE(SoundFact::starting(SoundStartStep::installing).isOn());
    EXPECT_TRUE(SoundFact::on().isOn());
    EXPECT_FALSE(SoundFact::off().isOn());
    EXPECT_FALSE(SoundFact::unavailable(SoundUnavailableReason::failed).isOn());
    EXPECT_NE(SoundFact::notConnected(true), SoundFact::notConnected(false));
    // Equal facts must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<SoundFact>{}(SoundFact::on()), std::hash<SoundFact>{}(SoundFact::on()));
}

TEST(SoundFactTest, PlugInVersions) {
    struct Case {
        const char* name;
        SoundPlugInState state;
        // This member hides the constant of the same name only inside the struct; the first row
        // below still means the constant.
        bool usable;
        bool needsUpdate;
        bool microphone;
        bool microphoneNeedsUpdate;
    };
    // Only version 1 is usable, and both 0 and 2 ask for an update. The microphone needs a usable
    // plug-in and hand-over version 1, so a missing or different hand-over leaves sound working
    // but marks the microphone for an update. With nothing installed there is nothing to update,
    // so all four answers are false.
    const Case cases[] = {
        {"current with microphone", usable, true, false, true, false},
        {"version 2", tooNew, false, true, false, true},
        {"version 1 without microphone", SoundPlugInState::loaded({1}, std::nullopt), true, false, false, true},
        {"microphone version 2", SoundPlugInState::loaded({1}, SoundHandOverVersion{2}), true, false, false, true},
        {"version 0", SoundPlugInState::loaded({0}, SoundHandOverVersion{1}), false, true, false, true},
        {"not installed", SoundPlugInState::notInstalled(), false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.isUsable(), c.usable) << c.name;
        EXPECT_EQ(c.state.needsUpdate(), c.needsUpdate) << c.name;
        EXPECT_EQ(c.state.canUseMicrophone(), c.microphone) << c.name;
        EXPECT_EQ(c.state.microphoneNeedsUpdate(), c.microphoneNeedsUpdate) << c.name;
    }
    // The constants and rows above are written with literal numbers, so raising the current
    // version fails here first to say they need another look.
    EXPECT_EQ(SoundHandOverVersion::current.number, 1);
    EXPECT_EQ(toToken(SoundUnavailableReason::displayCannotPlay), "displayCannotPlay");
    EXPECT_EQ(fromToken<SoundDisplayPresence>("reconnecting"), SoundDisplayPresence::reconnecting);
}

} // namespace
} // namespace ov::sound_fact_test

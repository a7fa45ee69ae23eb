/*
 * Checks how the state shown for a display's microphone is worked out from facts about the
 * display, the plug-in, the device and the switch. The first test starts from inputs in which
 * nothing stands in the way, changes one or two of them and compares the resulting fact; rows that
 * change two show which rule comes first. The second test takes finished facts and checks whether
 * the switch reads as on and whether the microphone can be chosen.
 */
#include "core/sound/MicrophoneFact.h"

#include <gtest/gtest.h>

namespace ov::microphone_fact_test {
namespace {

// Shared by all rows as the sound state of a display that can play. One row clears it to show that
// an unknown state counts like a display that cannot play.
const DisplaySoundState ready{DisplaySoundAvailability::ready, SoundOutputClass::other, false};

// The baseline: a connected display that shares sound and microphone, a loaded plug-in with a
// hand-over version, no install or update under way, the switch on, not the default input and no
// failure. Each row describes only its difference from this, so changing a value here changes the
// meaning of all rows.
MicrophoneFactInputs inputs() {
    SoundDisplayFacts display{InstallationID(), "Studio", SoundDisplayPresence::connected, true, ready, true};
    return MicrophoneFactInputs{display, DisplayMicrophoneAvailability::ready,
                                SoundPlugInState::loaded({1}, SoundHandOverVersion{1}), std::nullopt, true, false,
                                false};
}

TEST(MicrophoneFactTest, RulesInOrderOfPrecedence) {
    using Reason = MicrophoneUnavailableReason;
    // The change is a plain function pointer, so the lambdas in the table cannot capture anything
    // and work only on the inputs they are given.
    struct Case {
        const char* name;
        void (*change)(MicrophoneFactInputs&);
        MicrophoneFact fact;
    };
    // Read together, the rows with two changes give the order: absence comes before a missing
    // microphone, an install before no input, no input before a failure, a failure before being
    // the default input, and that before the switch. Denied access and unknown availability block
    // nothing, so both end at waiting for the device. A plug-in without a hand-over version gives
    // off even though the switch is on.
    const Case cases[] = {
        {"absent", [](MicrophoneFactInputs& i) { i.display.presence = SoundDisplayPresence::absent; i.display.sharesMicrophone = false; },
         MicrophoneFact::notConnected(true)},
        {"sound but no microphone shared", [](MicrophoneFactInputs& i) { i.display.sharesMicrophone = false; },
         MicrophoneFact::unavailable(Reason::displayNeedsUpdate)},
        {"no sound shared", [](MicrophoneFactInputs& i) { i.display.sharesSound = false; },
         MicrophoneFact::unavailable(Reason::displayCannotPlay)},
        {"sound state unknown", [](MicrophoneFactInputs& i) { i.display.soundState.reset(); },
         MicrophoneFact::unavailable(Reason::displayCannotPlay)},
        {"installing beats no input",
         [](MicrophoneFactInputs& i) {
             i.progress = MicrophoneDeviceProgress::installing;
             i.availability = DisplayMicrophoneAvailability::noInput;
         },
         MicrophoneFact::starting(MicrophoneStartStep::installing)},
        {"updating", [](MicrophoneFactInputs& i) { i.progress = MicrophoneDeviceProgress::updating; },
         MicrophoneFact::starting(MicrophoneStartStep::updating)},
        {"install failed", [](MicrophoneFactInputs& i) { i.progress = MicrophoneDeviceProgress::installFailed; },
         MicrophoneFact::unavailable(Reason::installFailed)},
        {"update failed", [](MicrophoneFactInputs& i) { i.progress = MicrophoneDeviceProgress::updateFailed; },
         MicrophoneFact::unavailable(Reason::updateFailed)},
        {"no input beats failure",
         [](MicrophoneFactInputs& i) {
             i.availability = DisplayMicrophoneAvailability::noInput;
             i.hasFailed = true;
         },
         MicrophoneFact::unavailable(Reason::noInput)},
        {"display's microphone failed",
         [](MicrophoneFactInputs& i) { i.availability = DisplayMicrophoneAvailability::failed; },
         MicrophoneFact::unavailable(Reason::failed)},
        {"capture failed", [](MicrophoneFactInputs& i) { i.hasFailed = true; i.isDefaultInput = true; },
         MicrophoneFact::unavailable(Reason::failed)},
        {"default input, switch off", [](MicrophoneFactInputs& i) { i.isSwitchedOn = false; i.isDefaultInput = true; },
         MicrophoneFact::on()},
        {"denied does not decide",
         [](MicrophoneFactInputs& i) { i.availability = DisplayMicrophoneAvailability::denied; },
         MicrophoneFact::starting(MicrophoneStartStep::waitingForDevice)},
        {"availability unknown", [](MicrophoneFactInputs& i) { i.availability.reset(); },
         MicrophoneFact::starting(MicrophoneStartStep::waitingForDevice)},
        {"plug-in without a microphone version",
         [](MicrophoneFactInputs& i) { i.plugIn = SoundPlugInState::loaded({1}, std::nullopt); },
         MicrophoneFact::off()},
        {"switched off", [](MicrophoneFactInputs& i) { i.isSwitchedOn = false; }, MicrophoneFact::off()},
    };
    for (const auto& c : cases) {
        // Every row starts from fresh inputs, so no change leaks into the next one.
        MicrophoneFactInputs changed = inputs();
        c.change(changed);
        EXPECT_EQ(MicrophoneFact::from(changed), c.fact) << c.name;
    }
}

TEST(MicrophoneFactTest, SwitchPositionAndChoice) {
    using Reason = MicrophoneUnavailableReason;
    struct Case {
        MicrophoneFact fact;
        bool isOn;
        bool canBeChosen;
    };
    // Starting already reads as on, and a display that is not connected keeps the position it was
    // given. The unavailable rows all read as off but split in two: a display that needs an
    // update, cannot play or has no input cannot be chosen, while a failed install, update or
    // capture can be, which leaves room for another try.
    const Case cases[] = {
        {MicrophoneFact::notConnected(true), true, false},
        {MicrophoneFact::notConnected(false), false, false},
        {MicrophoneFact::off(), false, true},
        {MicrophoneFact::starting(MicrophoneStartStep::updating), true, true},
        {MicrophoneFact::on(), true, true},
        {MicrophoneFact::unavailable(Reason::displayNeedsUpdate), false, false},
        {MicrophoneFact::unavailable(Reason::displayCannotPlay), false, false},
        {MicrophoneFact::unavailable(Reason::noInput), false, false},
        {MicrophoneFact::unavailable(Reason::installFailed), false, true},
        {MicrophoneFact::unavailable(Reason::updateFailed), false, true},
        {MicrophoneFact::unavailable(Reason::failed), false, true},
    };
    for (const auto& c : cases) {
        // Several rows share a kind, so the reason is printed as well to tell them apart.
        EXPECT_EQ(c.fact.isOn(), c.isOn) << static_cast<int>(c.fact.kind) << " " << static_cast<int>(c.fact.reason);
        EXPECT_EQ(c.fact.canBeChosen(), c.canBeChosen)
            << static_cast<int>(c.fact.kind) << " " << static_cast<int>(c.fact.reason);
    }
    EXPECT_EQ(MicrophoneVoiceRule::switchBackDelay, TimeSpan::seconds(2L));
}

} // namespace
} // namespace ov::microphone_fact_test

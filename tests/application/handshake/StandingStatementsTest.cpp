/*
 * Checks which messages a display sends to tell a computer about its present state, and in what
 * order. standingStatements() combines the current facts with the handshake, which knows the
 * agreed features and remembers what was told before. Calls on the same handshake therefore depend
 * on each other: a repeat leaves out most of what has not changed. Nothing is sent until the
 * handshake has both agreed and stated.
 */
#include "application/handshake/HandshakeFixtures.h"
#include "application/handshake/StandingStatements.h"

#include <gtest/gtest.h>

namespace ov::standing_statements_test {
namespace {

using namespace handshake_test;

// Reduces messages to their kinds so that a test can compare order and presence without spelling
// out contents.
std::vector<wire::MessageKind> statementKinds(const std::vector<wire::ControlMessage>& messages) {
    std::vector<wire::MessageKind> kinds;
    for (const auto& m : messages) {
        kinds.push_back(m.kind());
    }
    return kinds;
}

// Gives every fact a value that leads to a message on a fully agreed handshake. Absence can be a
// fact too: noCamera still produces a camera state.
StandingFacts everyStandingFact() {
    StandingFacts facts;
    facts.isScreenLocked = true;
    facts.brightness = PanelBrightness(400'000);
    facts.sound = DisplaySoundState{DisplaySoundAvailability::ready, SoundOutputClass::builtIn, false};
    facts.volume = DisplayVolumeReport{DisplayOutputVolume{SoundVolume(800'000, false), true, true}};
    facts.microphone = StandingFacts::Microphone{DisplayMicrophoneAvailability::ready, false};
    facts.camera = StandingFacts::Camera{DisplayCameraAvailability::of(DisplayCameraAvailability::Kind::noCamera), false};
    facts.filesSharing = true;
    facts.isSteppedAway = true;
    facts.wake = StandingFacts::Wake{{HardwareAddress({0x00, 0x1c, 0x42, 0, 0, 1})}, 9};
    facts.placement = StagePlacement::pictureInPicture;
    return facts;
}

TEST(StandingStatements, ComeInTheirFixedOrder) {
    DisplayHandshake h = statedHandshake();
    const auto statements = standingStatements(h, everyStandingFact());
    using K = wire::MessageKind;
    EXPECT_EQ(statementKinds(statements),
              (std::vector<K>{K::lockState, K::brightnessState, K::soundState, K::soundVolumeState, K::microphoneState,
                              K::cameraState, K::filesSharingState, K::sleepNotice, K::wakeAddresses,
                              K::stagePresentationState}));
    // Stepping away has no message of its own; it travels as a sleep notice with the reason away.
    EXPECT_EQ(statements[7], wire::ControlMessage(wire::SleepNotice{wire::WireSleepReason::away}));
    EXPECT_EQ(statements[1], wire::ControlMessage(wire::BrightnessState{400'000}));
    // Told again with nothing changed: only the facts the handshake does not keep.
    EXPECT_EQ(statementKinds(standingStatements(h, everyStandingFact())),
              (std::vector<K>{K::lockState, K::brightnessState, K::sleepNotice}));
}

TEST(StandingStatements, AnUnlockedMacWithoutPowerOrPorts) {
    DisplayHandshake h = offeringEverything();
    // Agrees on sound and picture in picture alone, so facts of other features must not be told.
    h.agree(computerGreeting({"sound", "pictureInPicture"}));
    h.statement(landscapePanel(), {hevcOffer()}, std::nullopt);
    StandingFacts facts;
    facts.brightness = PanelBrightness(1'000'000);
    // The wake fact is filled in, yet no wakeAddresses message is expected below: having a fact is
    // not enough without the agreement.
    facts.wake = StandingFacts::Wake{{HardwareAddress({2, 0, 0, 0, 0, 1})}, 9};
    using K = wire::MessageKind;
    // Sound, volume and stage states are told although the facts leave them at their defaults. An
    // unlocked screen, in contrast, produces no lock state.
    EXPECT_EQ(statementKinds(standingStatements(h, facts)),
              (std::vector<K>{K::brightnessState, K::soundState, K::soundVolumeState, K::stagePresentationState}));
    EXPECT_EQ(standingStatements(h, facts).size(), 1u) << "brightness is told every time";

    // Agreed but never stated, so even a full set of facts yields an empty list.
    DisplayHandshake notStated = offeringEverything();
    notStated.agree(computerGreeting(everyComputerFeature()));
    EXPECT_TRUE(standingStatements(notStated, everyStandingFact()).empty()) << "nothing before the greeting";

    EXPECT_TRUE(StandingFacts::countsAsLocked(false, false)) << "off the console counts as locked";
    EXPECT_FALSE(StandingFacts::countsAsLocked(true, false));
}

} // namespace
} // namespace ov::standing_statements_test

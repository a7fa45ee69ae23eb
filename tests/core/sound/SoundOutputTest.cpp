/*
 * Checks the display's side of sound output: what it reports about its output device, how devices
 * are named and identified, and how volume is split between device and player. SoundOutput wraps
 * the facts of the current device or stands for none, and the state, the volume report and the
 * player gain are all derived from it. DisplayVolumeKeeper alone holds state between calls, namely
 * the part of a requested volume the device cannot take, and it must be told when the output
 * changes. The closing tests cover stored tokens and buffer sizes.
 */
#include "core/sound/DisplaySoundState.h"
#include "core/sound/DisplayVolumeKeeper.h"
#include "core/sound/SoundDeviceNames.h"
#include "core/sound/SoundDeviceUID.h"

#include <gtest/gtest.h>

namespace ov::sound_output_test {
namespace {

constexpr const char* uuidText = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// The level of 0.5 and the slider level of 0.6 differ on purpose, so a test can tell which one was
// used. The identity is the same on every call; only the two abilities vary unless a test edits
// the copy.
SoundOutputFacts speakers(bool canSetLevel = true, bool canSetMute = true) {
    SoundOutputFacts facts;
    facts.identity = {"BuiltInSpeakerDevice", 1'769'173'099U};
    facts.outputClass = SoundOutputClass::builtIn;
    facts.latency = TimeSpan::milliseconds(std::int64_t{10});
    facts.level = SoundLevel(0.5, -12);
    facts.sliderLevel = 0.6;
    facts.canSetLevel = canSetLevel;
    facts.canSetMute = canSetMute;
    return facts;
}

TEST(DisplaySoundStateTest, CondensesTheOutputForTheComputer) {
    struct Case {
        SoundOutput output;
        bool playerFailed;
        DisplaySoundState state;
        const char* why;
    };
    // Silence has two sources, a level of 0 and the mute, and each is tested without the other.
    auto silentSpeakers = speakers();
    silentSpeakers.level = SoundLevel(0, -96);
    auto ours = speakers();
    ours.outputClass = SoundOutputClass::ours;
    auto muted = speakers();
    muted.isMuted = true;
    // Without an output the failed player is ignored, as the first row sets both. Our own device
    // is passed on as other, so its class does not reach the computer.
    const Case cases[] = {
        {SoundOutput::none(), true, {DisplaySoundAvailability::noOutput, SoundOutputClass::other, false}, "no output"},
        {SoundOutput::output(speakers()), false, {DisplaySoundAvailability::ready, SoundOutputClass::builtIn, false}, "ready"},
        {SoundOutput::output(speakers()), true, {DisplaySoundAvailability::failed, SoundOutputClass::builtIn, false}, "failed"},
        {SoundOutput::output(silentSpeakers), false, {DisplaySoundAvailability::ready, SoundOutputClass::builtIn, true}, "level 0"},
        {SoundOutput::output(ours), false, {DisplaySoundAvailability::ready, SoundOutputClass::other, false}, "our device"},
        {SoundOutput::output(muted), false, {DisplaySoundAvailability::ready, SoundOutputClass::builtIn, true}, "muted"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplaySoundState::from(c.output, c.playerFailed), c.state) << c.why;
    }
    EXPECT_EQ(toToken(DisplaySoundAvailability::turnedOff), "turnedOff");
}

// Only the scalar is held to 0 through 1, with NaN read as 0; the decibels are kept as given.
// Silence is judged after clamping, so -0.2 counts as silent.
TEST(SoundLevelTest, ClampsTheScalar) {
    EXPECT_EQ(SoundLevel(1.5, 3).scalar(), 1);
    EXPECT_EQ(SoundLevel(-0.2, 3).scalar(), 0);
    EXPECT_TRUE(SoundLevel(-0.2, 3).isSilent());
    EXPECT_EQ(SoundLevel(std::nan(""), 3).scalar(), 0);
    EXPECT_EQ(SoundLevel(0.5, -7).decibels(), -7);
}

TEST(SoundDeviceUIDTest, DisplayIsReadOnlyUnderTheMatchingPrefix) {
    const std::string release = std::string("app.orvane.sound.") + uuidText;
    const auto id = SoundDeviceUID::display(release, SoundDeviceKind::output, BuildFlavour::release);
    // The ID is dereferenced below, so the test has to stop here if it is empty.
    ASSERT_TRUE(id);
    EXPECT_EQ(id->uuidString(), uuidText);
    // The same text must not be read under another flavour or kind. Otherwise a development build
    // would take a release device for its own, or an output would pass for a microphone.
    EXPECT_EQ(SoundDeviceUID::display(release, SoundDeviceKind::output, BuildFlavour::development), std::nullopt);
    EXPECT_EQ(SoundDeviceUID::display(release, SoundDeviceKind::microphone, BuildFlavour::release), std::nullopt);
    // A matching prefix is not enough; the rest must parse as a UUID.
    EXPECT_EQ(SoundDeviceUID::display("app.orvane.sound.not-a-uuid", SoundDeviceKind::output, BuildFlavour::release),
              std::nullopt);
    EXPECT_EQ(SoundDeviceUID(*id, SoundDeviceKind::microphone, BuildFlavour::development).rawValue,
              std::string("app.orvane.dev.microphone.") + uuidText);
}

// Flavours differ in file name and bundle identifier, so both devices can be installed side by
// side. The embedded path takes no flavour.
TEST(SoundDeviceNamesTest, PathsPerFlavour) {
    EXPECT_EQ(SoundDeviceNames::installedPath(BuildFlavour::development), "/Library/Audio/Plug-Ins/HAL/OrvaneSound Dev.driver");
    EXPECT_EQ(SoundDeviceNames::stagingPath(BuildFlavour::release), "/Library/Audio/Plug-Ins/HAL/OrvaneSound.driver.staging");
    EXPECT_EQ(SoundDeviceNames::embeddedPath("/Applications/Orvane.app"),
              "/Applications/Orvane.app/Contents/Library/Audio/OrvaneSound.driver");
    EXPECT_EQ(SoundDeviceNames::bundleIdentifier(BuildFlavour::development), "app.orvane.Orvane.dev.SoundDevice");
}

TEST(SoundOutputTest, DefaultInputDescription) {
    EXPECT_EQ(SoundOutput::defaultInput(std::nullopt, BuildFlavour::release), SoundOutput::none());
    // The input is known by its UID alone. When that carries our microphone prefix, the display is
    // read back from it; any other name, such as "Mic", still gives an input but no display.
    const auto input = SoundOutput::defaultInput(std::string("app.orvane.microphone.") + uuidText, BuildFlavour::release);
    ASSERT_TRUE(input.facts());
    EXPECT_EQ(input.display()->uuidString(), uuidText);
    EXPECT_FALSE(input.facts()->canSetLevel);
    EXPECT_TRUE(input.isDevice(*input.display()));
    EXPECT_FALSE(SoundOutput::defaultInput(std::string("Mic"), BuildFlavour::release).display());
}

TEST(SoundVolumeTest, ScalarsLevelsMatchingAndText) {
    EXPECT_EQ(SoundVolume::fromScalar(1.2, false).levelMillionths(), 1'000'000U);
    // Scalars are rounded, not cut off: 0.0000005 is half a millionth and becomes 1.
    EXPECT_EQ(SoundVolume::fromScalar(0.0000005, false).levelMillionths(), 1U);
    EXPECT_EQ(SoundVolume::fromScalar(-1, true), SoundVolume(0, true));
    EXPECT_EQ(SoundVolume::fromScalar(std::nan(""), false).levelMillionths(), 0U);
    // The constructor clamps as well, so no path yields more than 1,000,000 millionths.
    EXPECT_EQ(SoundVolume(2'000'000, false).levelMillionths(), 1'000'000U);
    EXPECT_EQ(SoundVolume(750'000, true).description(), "75 %, muted");
    EXPECT_EQ(SoundVolume(1'000'000, false).description(), "100 %");
    // Levels match when they differ by less than 31,250 millionths, which is 1/32 of the range:
    // 31,249 passes and 31,250 does not, in either direction. A different mute never matches, even
    // at equal levels.
    EXPECT_TRUE(SoundVolume(500'000, false).matches(SoundVolume(531'249, false)));
    EXPECT_FALSE(SoundVolume(500'000, false).matches(SoundVolume(531'250, false)));
    EXPECT_FALSE(SoundVolume(531'250, false).matches(SoundVolume(500'000, false)));
    EXPECT_FALSE(SoundVolume(500'000, true).matches(SoundVolume(500'000, false)));
}

TEST(DisplayVolumeKeeperTest, OwnVolumeBelongsToOneDeviceAndDataSource) {
    DisplayVolumeKeeper keeper;
    const auto fixed = SoundOutput::output(speakers(false, false));
    // False means the device has nothing to apply, as it can set neither level nor mute. The whole
    // request is then kept in own for the player.
    EXPECT_FALSE(keeper.request(SoundVolume(400'000, true), fixed));
    EXPECT_EQ(keeper.own, SoundVolume(400'000, true));
    keeper.outputChanged(fixed);
    EXPECT_EQ(keeper.own, SoundVolume(400'000, true)) << "the same device keeps it";

    auto headphones = speakers(false, false);
    // Only the data source changes here, while the device stays the same. That alone must drop the
    // kept volume, or a level chosen for one would carry over to the other.
    headphones.identity.dataSource = 1'751'412'846U;
    keeper.outputChanged(SoundOutput::output(headphones));
    EXPECT_EQ(keeper.own, SoundVolume::full);

    keeper.request(SoundVolume(400'000, true), SoundOutput::output(headphones));
    // Losing the output clears the remembered device too, so the keeper equals a new one.
    keeper.outputChanged(SoundOutput::none());
    EXPECT_EQ(keeper, DisplayVolumeKeeper{});
    // With no output there is no device to tie a volume to, so the request is refused and leaves
    // no trace.
    EXPECT_FALSE(keeper.request(SoundVolume(10, false), SoundOutput::none()));
    EXPECT_EQ(keeper, DisplayVolumeKeeper{});
}

TEST(DisplayVolumeKeeperTest, RequestsGoToTheDeviceWhereItCan) {
    DisplayVolumeKeeper keeper;
    EXPECT_TRUE(keeper.request(SoundVolume(400'000, false), SoundOutput::output(speakers(true, true))));
    // The device takes both parts, so own stays at full and the player does not lower the sound a
    // second time.
    EXPECT_EQ(keeper.own, SoundVolume::full);
    // The request is split: the level goes to the device, and the mute it cannot set stays here.
    // The kept level is full, not 400,000, since the player would otherwise apply it again.
    EXPECT_TRUE(keeper.request(SoundVolume(400'000, true), SoundOutput::output(speakers(true, false))));
    EXPECT_EQ(keeper.own, SoundVolume(1'000'000, true)) << "only the mute is kept here";
}

TEST(DisplayVolumeKeeperTest, ReportAndPlayerGain) {
    DisplayVolumeKeeper keeper;
    const auto fixed = SoundOutput::output(speakers(false, false));
    keeper.request(SoundVolume(400'000, true), fixed);
    // The player gain and the report agree for a fixed device, because the kept volume is the one
    // that is heard. The two false flags tell that the device itself can set neither part.
    EXPECT_EQ(keeper.playerVolume(fixed), SoundVolume(400'000, true));
    EXPECT_EQ(keeper.report(fixed), (DisplayVolumeReport{DisplayOutputVolume{SoundVolume(400'000, true), false, false}}));

    // This has the same identity as the fixed output, and the keeper still holds 400,000 with
    // mute. The full gain therefore follows from what the device can set, not from a change of
    // device.
    const auto settable = SoundOutput::output(speakers(true, true));
    EXPECT_EQ(keeper.playerVolume(settable), SoundVolume::full);
    EXPECT_EQ(keeper.report(settable), (DisplayVolumeReport{DisplayOutputVolume{SoundVolume(600'000, false), true, true}}))
        << "the slider level is preferred to the level";

    // With neither a slider level nor a level to read, the report falls back to full volume while
    // still saying that the level can be set.
    auto noLevels = speakers(true, false);
    noLevels.level.reset();
    noLevels.sliderLevel.reset();
    DisplayVolumeKeeper fresh;
    EXPECT_EQ(fresh.report(SoundOutput::output(noLevels)),
              (DisplayVolumeReport{DisplayOutputVolume{SoundVolume::full, true, false}}));
    // No output is a report of its own without a volume, so it cannot be mistaken for level 0. The
    // player gain stays at full.
    EXPECT_EQ(fresh.report(SoundOutput::none()), DisplayVolumeReport::noOutput());
    EXPECT_EQ(fresh.playerVolume(SoundOutput::none()), SoundVolume::full);
    EXPECT_EQ(DisplayVolumeReport::noOutput().volume(), std::nullopt);
}

} // namespace
} // namespace ov::sound_output_test

#include "core/common/StoredForm.h"
#include "core/sound/SoundCoding.h"
#include "core/sound/SoundOutputBuffer.h"

namespace ov::sound_output_test {
namespace {

TEST(SoundStoredFormsTest, EnumerationsAreStoredAsTheirTokens) {
    // The stored token is "pcm", not the enumerator's name, so renaming one must leave the other
    // alone or stored data would no longer be read.
    nlohmann::json json = SoundCoding::pcm16;
    EXPECT_EQ(json, "pcm");
    EXPECT_EQ(stored::read<SoundOutputClass>(nlohmann::json("displayCable")), SoundOutputClass::displayCable);
    EXPECT_EQ(stored::read<DisplaySoundAvailability>(nlohmann::json("noOutput")), DisplaySoundAvailability::noOutput);
    // An unknown token throws and is not turned into other.
    EXPECT_ANY_THROW(stored::read<SoundOutputClass>(nlohmann::json("speaker")));
}

// Intel gets four times as many frames per buffer, so code that sizes buffers must ask for the
// architecture and not assume one number.
TEST(SoundOutputBufferTest, FramesPerArchitecture) {
    EXPECT_EQ(SoundOutputBuffer::frames(ProcessorArchitecture::appleSilicon), 256);
    EXPECT_EQ(SoundOutputBuffer::frames(ProcessorArchitecture::intel), 1024);
}

} // namespace
} // namespace ov::sound_output_test

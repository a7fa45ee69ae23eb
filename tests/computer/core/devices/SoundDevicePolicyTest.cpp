/*
 * Checks which displays get an output or microphone device, what those are called and when sound
 * streams. Display facts go in together with the console flag, the plug-in state and the build
 * flavour, and device lists come out in identifier order. Names are cleaned first and then
 * numbered, so two that become equal still end up distinct. The policy calls are static, so no
 * state passes from one check to the next.
 */
#include "computer/core/devices/DeviceDisplayName.h"
#include "computer/core/devices/SoundDevicePolicy.h"

#include <gtest/gtest.h>

namespace ov::sound_device_policy_test {
namespace {

InstallationID soundDisplay(char first) {
    std::string text = "00000000-0000-0000-0000-000000000001";
    text[0] = first;
    return *InstallationID::fromString(text);
}

// The defaults describe a display that is connected, ready and sharing both sound and microphone,
// so a test row names only what differs from that. The character must be a hex digit, as it
// becomes part of the identifier.
SoundDisplayFacts soundFacts(char first, std::string name,
                             SoundDisplayPresence presence = SoundDisplayPresence::connected, bool sharesSound = true,
                             bool sharesMicrophone = true,
                             DisplaySoundAvailability availability = DisplaySoundAvailability::ready) {
    return {soundDisplay(first), std::move(name), presence, sharesSound,
            DisplaySoundState{availability, SoundOutputClass::other, false}, sharesMicrophone};
}

const SoundPlugInState withMicrophone =
    SoundPlugInState::loaded(SoundHandOverVersion::current, SoundHandOverVersion::microphone);
// The plug-in is loaded but has no microphone version, which must remove the microphones and leave
// the outputs alone.
const SoundPlugInState withoutMicrophone = SoundPlugInState::loaded(SoundHandOverVersion::current, std::nullopt);

TEST(SoundDevicePolicyTest, PredicatesByPresenceSharingAndReadiness) {
    using P = SoundDisplayPresence;
    // Wanting a device is weaker than streaming: a display that is reconnecting, or whose device
    // is not running, keeps its device but streams nothing. Sharing no sound stops the microphone
    // as well, while sharing no microphone leaves the sound streaming. An absent display, or one
    // with no output or a failed one, gets no device.
    const struct {
        SoundDisplayFacts facts;
        bool running, wants, streams, microphone;
    } rows[]{
        {soundFacts('1', "A"), true, true, true, true},
        {soundFacts('1', "A"), false, true, false, false},
        {soundFacts('1', "A", P::reconnecting), true, true, false, false},
        {soundFacts('1', "A", P::absent), true, false, false, false},
        {soundFacts('1', "A", P::connected, false), true, false, false, false},
        {soundFacts('1', "A", P::connected, true, false), true, true, true, false},
        {soundFacts('1', "A", P::connected, true, true, DisplaySoundAvailability::noOutput), true, false, false, false},
        {soundFacts('1', "A", P::connected, true, true, DisplaySoundAvailability::failed), true, false, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SoundDevicePolicy::wantsDevice(row.facts), row.wants);
        EXPECT_EQ(SoundDevicePolicy::streams(row.facts, row.running), row.streams);
        EXPECT_EQ(SoundDevicePolicy::streamsMicrophone(row.facts, row.running), row.microphone);
    }
    SoundDisplayFacts unknown = soundFacts('1', "A");
    // A display whose sound state is not yet known gets no device, although it is connected and
    // shares its sound.
    unknown.soundState.reset();
    EXPECT_FALSE(SoundDevicePolicy::wantsDevice(unknown));
}

TEST(SoundDevicePolicyTest, PublishesDevicesInIdentifierOrderWithNumberedNames) {
    // The list is out of order on purpose to show the sorting. Displays 0, 5 and F are all named
    // Studio; 0 is absent, 5 shares no microphone, and A shares no sound.
    const std::vector<SoundDisplayFacts> displays{
        soundFacts('F', "Studio"), soundFacts('0', "Studio", SoundDisplayPresence::absent),
        soundFacts('0' + 5, "Studio", SoundDisplayPresence::connected, true, false), soundFacts('A', "Desk", SoundDisplayPresence::connected, false)};
    const auto outputs = SoundDevicePolicy::devices(displays, true, withMicrophone, BuildFlavour::release);
    ASSERT_EQ(outputs.size(), 2U);
    EXPECT_EQ(outputs[0].display, soundDisplay('5'));
    // Numbers are given before displays are filtered out. The absent display 0 keeps the plain
    // name, so 5 is the second and F the third, and their names do not depend on whether 0 is
    // connected.
    EXPECT_EQ(outputs[0].name, "Studio (2)");
    EXPECT_EQ(outputs[0].uid.rawValue, "app.orvane.sound.50000000-0000-0000-0000-000000000001");
    EXPECT_EQ(outputs[0].uid.kind, SoundDeviceKind::output);
    EXPECT_EQ(outputs[1].display, soundDisplay('F'));
    EXPECT_EQ(outputs[1].name, "Studio (3)");

    const auto microphones = SoundDevicePolicy::microphones(displays, true, withMicrophone, BuildFlavour::development);
    // Display 5 drops out for not sharing its microphone, yet F keeps the number 3, so its
    // microphone and its output carry the same name.
    ASSERT_EQ(microphones.size(), 1U);
    EXPECT_EQ(microphones[0].uid.rawValue, "app.orvane.dev.microphone.F0000000-0000-0000-0000-000000000001");
    EXPECT_EQ(microphones[0].uid.kind, SoundDeviceKind::microphone);
    EXPECT_EQ(microphones[0].name, "Studio (3)");
    // The flavour is part of the identifier text, so a development build and a release build do
    // not claim the same device for one display.
    EXPECT_EQ(SoundDevicePolicy::devices(displays, true, withMicrophone, BuildFlavour::development)[0].uid.rawValue,
              "app.orvane.dev.sound.50000000-0000-0000-0000-000000000001");
    EXPECT_EQ(SoundDevicePolicy::microphones(displays, true, withMicrophone, BuildFlavour::release)[0].uid.rawValue,
              "app.orvane.microphone.F0000000-0000-0000-0000-000000000001");

    // Off the console, without a usable plug-in or without its microphone version.
    EXPECT_TRUE(SoundDevicePolicy::devices(displays, false, withMicrophone, BuildFlavour::release).empty());
    EXPECT_TRUE(SoundDevicePolicy::microphones(displays, false, withMicrophone, BuildFlavour::release).empty());
    EXPECT_TRUE(SoundDevicePolicy::devices(displays, true, SoundPlugInState::notInstalled(), BuildFlavour::release).empty());
    // Both outputs remain, since they need only the sound version of the plug-in.
    EXPECT_EQ(SoundDevicePolicy::devices(displays, true, withoutMicrophone, BuildFlavour::release).size(), 2U);
    EXPECT_TRUE(SoundDevicePolicy::microphones(displays, true, withoutMicrophone, BuildFlavour::release).empty());
    // Sharing the microphone but not the sound gives neither device.
    const std::vector<SoundDisplayFacts> microphoneOnly{
        soundFacts('1', "Mic", SoundDisplayPresence::connected, false, true)};
    EXPECT_TRUE(SoundDevicePolicy::microphones(microphoneOnly, true, withMicrophone, BuildFlavour::release).empty());
}

TEST(SoundDevicePolicyTest, NamesFromDisplaysAreCleanedAndCapped) {
    // A display's name becomes a device name: no control characters and a bounded length.
    const std::string longName(200, 'x');
    std::string wide; // 64 four-byte characters: within the character cap, over the byte cap
    for (int i = 0; i < 64; ++i) {
        wide += "\xf0\x9f\x8e\xb5";
    }
    // Two caps apply: 200 letters are cut to 64 characters, while the wide name has 64 characters
    // but 64 * 4 = 256 bytes and is cut to 128, which is 32 whole characters. Control characters
    // vanish without a space in their place, and a name of blanks alone becomes empty. The split
    // literal keeps the letter B from being read as part of the hex escape before it.
    const struct {
        std::string name;
        std::string expected;
    } rows[]{{"Studio", "Studio"},
             {"Stu\ndio\x7f\t", "Studio"},
             {"A\xe2\x80\xae" "B", "AB"},
             {"Caf\xc3\xa9", "Caf\xc3\xa9"},
             {longName, std::string(64, 'x')},
             {wide, wide.substr(0, 128)},
             {" \t", ""},
             {"", ""}};
    for (const auto& row : rows) {
        EXPECT_EQ(DeviceDisplayName::clean(row.name), row.expected);
    }
    // Names that differ only in what cleaning removed are numbered apart.
    const auto names = SoundDevicePolicy::deviceNames(
        std::vector<std::pair<InstallationID, std::string>>{{soundDisplay('2'), "Stu\ndio"}, {soundDisplay('1'), "Studio"}});
    // Display 1 comes second in the list but first by identifier, so it keeps the plain name. The
    // other one cleans to the same text and gets the number.
    EXPECT_EQ(names.at(soundDisplay('1')), "Studio");
    EXPECT_EQ(names.at(soundDisplay('2')), "Studio (2)");
}

} // namespace
} // namespace ov::sound_device_policy_test

/*
 * Checks how a requested volume is split between the output device and the players, and when that
 * volume is forgotten. Tests describe an output through outputChanged, make a request, then
 * compare the resulting state with what reached a recording volume control. The control reports
 * nothing back, so a device's facts change only when a test announces an output again.
 */
#include "application/devices/DisplaySoundVolume.h"

#include "ports/sound/SoundPorts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ov::display_sound_volume_test {
namespace {

class VolumeControlDouble final : public SoundOutputVolumeControl {
public:
    void setVolume(const SoundVolume& volume) override { set.push_back(volume); }
    std::vector<SoundVolume> set;
};

// The level is the same for every output built here, so differences between cases come from the
// two abilities and from the identity, which is the uid together with the data source.
SoundOutput volumeOutput(std::string uid, bool canSetLevel, bool canSetMute, std::optional<std::uint32_t> source = {}) {
    SoundOutputFacts facts;
    facts.identity = SoundOutputIdentity{std::move(uid), source};
    facts.level = SoundLevel(0.5, -6);
    facts.canSetLevel = canSetLevel;
    facts.canSetMute = canSetMute;
    return SoundOutput::output(std::move(facts));
}

class DisplaySoundVolumeTest : public ::testing::Test {
protected:
    std::shared_ptr<VolumeControlDouble> control = std::make_shared<VolumeControlDouble>();
    DisplaySoundVolume volume{control};
};

TEST_F(DisplaySoundVolumeTest, WithoutAnOutputRequestsChangeNothing) {
    EXPECT_EQ(volume.state(), DisplaySoundVolumeState::silentOutput());
    // With no output the request is neither sent to a device nor kept for later.
    volume.request(SoundVolume(300'000, true));
    EXPECT_EQ(volume.state(), DisplaySoundVolumeState::silentOutput());
    EXPECT_TRUE(control->set.empty());
}

TEST_F(DisplaySoundVolumeTest, ARequestGoesToTheDeviceForWhatItCanSetAndToThePlayersOtherwise) {
    struct Case {
        bool canSetLevel;
        bool canSetMute;
        SoundVolume player;
        std::size_t controlCalls;
    };
    const SoundVolume asked(400'000, true);
    // Levels are in millionths. What the device can set stays neutral at the players: with a
    // settable level but no settable mute, the player keeps 1'000'000 and carries only the mute.
    const Case cases[] = {
        {false, false, SoundVolume(400'000, true), 0},
        {true, true, SoundVolume::full, 1},
        {true, false, SoundVolume(1'000'000, true), 1},
    };
    for (const auto& c : cases) {
        // A fresh control for each case, hiding the fixture's, so the call count starts at zero.
        auto control = std::make_shared<VolumeControlDouble>();
        DisplaySoundVolume subject(control);
        subject.outputChanged(volumeOutput("speakers", c.canSetLevel, c.canSetMute));
        subject.request(asked);
        EXPECT_EQ(subject.state().player, c.player);
        ASSERT_EQ(control->set.size(), c.controlCalls);
        if (c.controlCalls > 0) {
            EXPECT_EQ(control->set[0], asked);  // the whole request, unchanged
        }
    }
}

TEST_F(DisplaySoundVolumeTest, TheOwnVolumeBelongsToOneDeviceAndDataSource) {
    volume.outputChanged(volumeOutput("speakers", false, false, 1));
    volume.request(SoundVolume(250'000, false));
    // The same uid and source announced again keeps the 250'000; the next announcement changes
    // only the source, from 1 to 2, and the player is back at full.
    volume.outputChanged(volumeOutput("speakers", false, false, 1));
    EXPECT_EQ(volume.state().player.levelMillionths(), 250'000u);
    volume.outputChanged(volumeOutput("speakers", false, false, 2));
    EXPECT_EQ(volume.state().player, SoundVolume::full);
    volume.request(SoundVolume(250'000, false));
    volume.outputChanged(SoundOutput::none());
    EXPECT_EQ(volume.state(), DisplaySoundVolumeState::silentOutput());
}

TEST_F(DisplaySoundVolumeTest, AnUnchangedStateReachesNoStream) {
    volume.outputChanged(volumeOutput("speakers", false, false));
    auto stream = volume.states();  // starts with the latest
    volume.outputChanged(volumeOutput("speakers", false, false));
    // Full and unmuted is already the player's state, so this request changes nothing either. The
    // one buffered element is the state the stream began with.
    volume.request(SoundVolume(1'000'000, false));
    EXPECT_EQ(stream.bufferedCount(), 1u);
}

} // namespace
} // namespace ov::display_sound_volume_test

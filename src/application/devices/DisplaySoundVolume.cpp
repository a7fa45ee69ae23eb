#include "application/devices/DisplaySoundVolume.h"

#include "ports/sound/SoundPorts.h"

#include <utility>

namespace ov {

DisplaySoundVolume::DisplaySoundVolume(std::shared_ptr<SoundOutputVolumeControl> control)
    : states_(Broadcast<DisplaySoundVolumeState>::withLatest(DisplaySoundVolumeState::silentOutput(),
                                                             StreamBuffering::bufferingNewest(1))),
      control_(std::move(control)), working_(Working{}) {}

DisplaySoundVolumeState DisplaySoundVolume::state() const { return *states_.latest(); }

AsyncQueue<DisplaySoundVolumeState> DisplaySoundVolume::states() { return states_.makeStream(); }

void DisplaySoundVolume::outputChanged(const SoundOutput& output) {
    working_.withLock([&](Working& working) {
        working.output = output;
        working.keeper.outputChanged(output);
        publish(working);
    });
}

void DisplaySoundVolume::request(const SoundVolume& volume) {
    const bool toDevice = working_.withLock([&](Working& working) {
        const bool answer = working.output.facts() && working.keeper.request(volume, working.output);
        publish(working);
        return answer;
    });
    if (toDevice) {
        control_->setVolume(volume);
    }
}

void DisplaySoundVolume::publish(const Working& working) {
    states_.publishIfChanged(
        DisplaySoundVolumeState{working.keeper.report(working.output), working.keeper.playerVolume(working.output)});
}

} // namespace ov

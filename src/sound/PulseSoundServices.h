#pragma once

#include "ports/sound/SoundPorts.h"
#include "sound/PulseSoundSettings.h"

#include <memory>
#include <optional>

namespace ov::sound {

/// The sound engine's ports for the composition root: one player factory, and one object that
/// follows the default output device and sets its volume.
struct PulseSoundServices {
    std::shared_ptr<SoundPlayerFactory> players;
    std::shared_ptr<SoundOutputMonitor> outputMonitor;
    std::shared_ptr<SoundOutputVolumeControl> outputVolume;
};

/// Connects to the sound server; none, with the reason logged as a warning, when no sound
/// server is reachable (the display then plays no sound).
std::optional<PulseSoundServices> makePulseSoundServices(PulseSoundSettings settings);

} // namespace ov::sound

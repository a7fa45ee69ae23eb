#pragma once

#include "ports/sound/MicrophonePorts.h"
#include "ports/sound/SoundPorts.h"
#include "sound/PulseSoundSettings.h"

#include <memory>
#include <optional>

namespace ov::sound {

/// The sound engine's ports for the composition root: one player factory, one object that
/// follows the default output device and sets its volume, and one that follows whether there is a
/// microphone (none when it could not be followed).
struct PulseSoundServices {
    std::shared_ptr<SoundPlayerFactory> players;
    std::shared_ptr<SoundOutputMonitor> outputMonitor;
    std::shared_ptr<SoundOutputVolumeControl> outputVolume;
    std::shared_ptr<MicrophonePresence> microphonePresence;
};

/// Connects to the sound server; none, with the reason logged as a warning, when no sound
/// server is reachable (the display then plays no sound).
std::optional<PulseSoundServices> makePulseSoundServices(PulseSoundSettings settings);

} // namespace ov::sound

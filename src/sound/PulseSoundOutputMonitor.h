#pragma once

#include "ports/sound/SoundPorts.h"
#include "sound/PulseSoundSettings.h"

#include <memory>
#include <optional>
#include <string>

namespace ov::sound {

/// Follows the sound server's default output device (its name, kind, latency, volume and mute)
/// and sets its volume, on a thread of its own ("Sound output").
///
/// Promises: every stream from `outputUpdates` first gets the latest facts, then each change,
/// never the same facts twice in a row; `setVolume` returns at once and the server applies it.
/// Volumes map to the server's slider (100 % is the device's normal volume). Lost servers read
/// as no output until this object ends.
class PulseSoundOutputMonitor final : public SoundOutputMonitor, public SoundOutputVolumeControl {
public:
    /// Connects and reads the first facts; throws `std::runtime_error` with the server's reason
    /// when no sound server is reachable.
    explicit PulseSoundOutputMonitor(PulseSoundSettings settings);
    ~PulseSoundOutputMonitor() override;

    AsyncQueue<SoundOutput> outputUpdates() override;
    void setVolume(const SoundVolume& volume) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace ov::sound

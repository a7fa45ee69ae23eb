#pragma once

#include "ports/sound/MicrophonePorts.h"
#include "sound/PulseSoundSettings.h"

#include <memory>

namespace ov::sound {

/// Follows whether the sound server has a microphone, on a thread of its own ("Microphone
/// presence"): its default source, unless that is the monitor of an output, as the microphone's
/// capture counts it.
///
/// Promises: every stream from `presenceUpdates` first gets the latest answer, then each change,
/// never the same answer twice in a row. A lost server reads as no microphone until this object
/// ends.
class PulseMicrophonePresence final : public MicrophonePresence {
public:
    /// Connects and reads the first answer; throws `std::runtime_error` with the server's reason
    /// when no sound server is reachable.
    explicit PulseMicrophonePresence(PulseSoundSettings settings);
    ~PulseMicrophonePresence() override;

    AsyncQueue<bool> presenceUpdates() override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace ov::sound

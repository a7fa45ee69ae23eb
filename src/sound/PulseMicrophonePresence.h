#pragma once

#include "ports/sound/MicrophonePorts.h"
#include "sound/PulseSoundSettings.h"

#include <chrono>
#include <memory>

namespace ov::sound {

/// Follows whether the sound server has a microphone, on a thread of its own ("Microphone
/// presence"): its default source, unless that is the monitor of an output, as the microphone's
/// capture counts it.
///
/// Promises: every stream from `presenceUpdates` first gets the latest answer, then each change,
/// never the same answer twice in a row. A server that cannot be reached, or went away, reads as
/// no microphone (nothing can be captured from it), and is asked again every `retryAfter` until it
/// answers, as a restarted server does under its address: then its microphone is followed again.
class PulseMicrophonePresence final : public MicrophonePresence {
public:
    static constexpr std::chrono::milliseconds retryAfter{1000};

    /// Connects and reads the first answer (no microphone where no server answers); throws
    /// `std::runtime_error` only when its thread cannot be made.
    explicit PulseMicrophonePresence(PulseSoundSettings settings);
    ~PulseMicrophonePresence() override;

    AsyncQueue<bool> presenceUpdates() override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace ov::sound

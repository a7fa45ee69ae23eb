#pragma once

#include "ports/sound/MicrophonePorts.h"
#include "sound/PulseSoundSettings.h"

#include <memory>

namespace ov::sound {

/// This machine's default microphone captured from the sound server as 48 kHz mono, on a
/// thread of its own ("Sound capture").
///
/// Promises: the capture thread only copies into a lock-free ring (frames that find it full
/// are counted as overruns and reported with the next chunk); `drain` hands out at most the
/// asked frames as one chunk on the caller's thread, with the instant its first frame was
/// captured. A monitor of an output is not a microphone: with only those, `prepare` throws
/// `noInputDevice`. A capture that fails while running is reported once, on the queue given
/// to `prepare`.
class PulseMicrophoneSource final : public MicrophoneSource {
public:
    explicit PulseMicrophoneSource(PulseSoundSettings settings);
    ~PulseMicrophoneSource() override;

    TimeSpan inputLatency() const override;
    void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<MicrophoneSourceOutput> output) override;
    std::int64_t drain(std::int64_t maximumFrames) override;
    void stop() override;

    struct Capture;

private:
    PulseSoundSettings settings_;
    std::unique_ptr<Capture> capture_;
};

} // namespace ov::sound

#pragma once

#include "ports/sound/SoundPorts.h"
#include "sound/PulseSoundSettings.h"

#include <atomic>
#include <memory>

namespace ov::sound {

/// One computer's sound played as a stream of the PulseAudio-compatible server, on a playback
/// thread of its own ("Sound playback").
///
/// Promises: `write`, `markSilence`, `apply`, `flush` and `setVolume` hand their work to the
/// render callback through a lock-free queue and atomics; the render callback takes no lock of
/// ours and allocates nothing. Rate corrections resample with speexdsp; the render point says
/// which stream position the server plays after its own latency, and there is none until the
/// server takes frames from the started output (a suspended sink takes none). A stream moved to
/// another device is reported as `reconfigured`, a stream or server that fails as `failed`, on
/// the queue given to `prepare`, and never after `close`.
class PulseSoundPlayer final : public SoundPlayer {
public:
    explicit PulseSoundPlayer(PulseSoundSettings settings);
    ~PulseSoundPlayer() override;

    void prepare(const SoundFormat& format, asio::any_io_executor deliveringOn,
                 std::shared_ptr<SoundPlayerOutput> output) override;
    std::int64_t write(std::span<const std::uint8_t> samples, std::int64_t frames, std::int64_t at) override;
    void markSilence() override;
    void apply(const SoundCorrection& correction) override;
    void flush() override;
    void setVolume(const SoundVolume& volume) override;
    void startOutput() override;
    void stopOutput() override;
    SoundPlayerReading reading() override;
    void close() override;

    /// How often the sound server ran out of this stream's frames while it played (counted among
    /// the reading's underruns too): a starved playback thread, not a queue that ran dry.
    std::int64_t serverStarvations();

    struct Output;

private:
    PulseSoundSettings settings_;
    SoundVolume volume_ = SoundVolume::full;
    std::unique_ptr<Output> output_;
};

/// Makes `PulseSoundPlayer`s that share one set of settings.
class PulseSoundPlayerFactory final : public SoundPlayerFactory {
public:
    explicit PulseSoundPlayerFactory(PulseSoundSettings settings) : settings_(std::move(settings)) {}
    std::unique_ptr<SoundPlayer> makePlayer() const override { return std::make_unique<PulseSoundPlayer>(settings_); }

private:
    PulseSoundSettings settings_;
};

} // namespace ov::sound

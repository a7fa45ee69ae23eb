#pragma once

#include "ports/sound/SoundPorts.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

/// A sound player that keeps a transcript of its calls ("prepare", "write 4800+960", "silence",
/// "apply 0ppm trim 480", "flush", "start", "stop", "close"), answers the reading the test sets,
/// fails when told and reports what the test says on the queue it was prepared with.
class FakeSoundPlayer final : public SoundPlayer {
public:
    void prepare(const SoundFormat& format, asio::any_io_executor deliveringOn,
                 std::shared_ptr<SoundPlayerOutput> output) override;
    std::int64_t write(std::span<const std::uint8_t> samples, std::int64_t frames, std::int64_t at) override;
    void markSilence() override { note("silence"); }
    void apply(const SoundCorrection& correction) override;
    void flush() override { note("flush"); }
    void setVolume(const SoundVolume& volume) override;
    void startOutput() override;
    void stopOutput() override { note("stop"); }
    SoundPlayerReading reading() override;
    void close() override { note("close"); }

    // The test's side.
    void failPreparation(std::optional<SoundPlayerFailure> failure);
    void failStart(std::optional<SoundPlayerFailure> failure);
    void setReading(SoundPlayerReading reading);
    bool report(SoundPlayerEvent event);

    std::vector<std::string> transcript() const;
    /// Transcript lines since the last call.
    std::vector<std::string> takeTranscript();
    /// The bytes of every write, in order.
    std::vector<std::uint8_t> written() const;
    std::size_t readings() const;
    std::optional<SoundVolume> volume() const;

private:
    void note(std::string line);

    mutable std::mutex mutex_;
    std::vector<std::string> transcript_;
    std::size_t taken_ = 0;
    std::vector<std::uint8_t> written_;
    std::optional<SoundPlayerFailure> preparationFailure_;
    std::optional<SoundPlayerFailure> startFailure_;
    SoundPlayerReading reading_;
    std::size_t readings_ = 0;
    std::optional<SoundVolume> volume_;
    asio::any_io_executor queue_;
    std::shared_ptr<SoundPlayerOutput> output_;
};

} // namespace ov::testing

#pragma once

#include "application/session/SoundPipeline.h"
#include "pipeline/environment/PipelineEnvironment.h"
#include "pipeline/sound/DisplaySoundFlowState.h"
#include "ports/sound/SoundPorts.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov {

struct PipelineMakerEnvironment;

class DisplaySoundPipeline;

/// What a session hears of a sound pipeline's event.
session::SoundReport soundReport(const DisplaySoundPipelineEvent& event);

/// The session's sound pipeline over one `DisplaySoundPipeline`.
class DisplaySessionSound final : public session::SoundPipeline {
public:
    /// `environmentOwner` keeps alive what the pipeline's environment points at.
    DisplaySessionSound(std::shared_ptr<DisplaySoundPipeline> pipeline, std::shared_ptr<const void> environmentOwner);

    void start() override;
    void stop() override;
    void pause(bool paused) override;
    void updateLinkJitter(std::optional<TimeSpan> jitter) override;
    void updateClockOffset(std::optional<ClockOffsetEstimate> offset) override;
    void updatePictureLatency(std::optional<TimeSpan> latency) override;
    std::optional<DisplaySoundStatistics> closeStatisticsWindow() override;
    void setVolume(const SoundVolume& volume) override;
    std::optional<SoundPlayoutMargin> playoutMargin() const override;

private:
    std::shared_ptr<DisplaySoundPipeline> pipeline_;
    std::shared_ptr<const void> environmentOwner_;
};

/// Makes the sound pipelines of every session: a new player of the factory and an Opus decoder (used
/// only for Opus packets) for each sound connection, on the playout margin the session chose. Works
/// with any sound player port; without a player factory the display plays no sound and no maker is made.
class DisplaySoundPipelineMaker final : public session::SoundPipelineMaker {
public:
    using MakeDecoder = std::function<std::unique_ptr<SoundDecoder>()>;

    /// `makeDecoder` absent: libopus. `timers` absent: Asio steady timers on each pipeline's queue,
    /// the maker's own; given, it outlives the maker and every pipeline it builds.
    DisplaySoundPipelineMaker(std::shared_ptr<SoundPlayerFactory> players, std::shared_ptr<ClockService> clock,
                              std::shared_ptr<LogSink> log, MakeDecoder makeDecoder = nullptr,
                              PipelineTimerFactory* timers = nullptr);

    std::shared_ptr<session::SoundPipeline> make(std::shared_ptr<SoundReceiver> receiver, SoundPlayoutMargin margin,
                                                 std::function<void(session::SoundReport)> report) override;

private:
    std::shared_ptr<SoundPlayerFactory> players_;
    MakeDecoder makeDecoder_;
    std::shared_ptr<PipelineMakerEnvironment> shared_;
};

} // namespace ov

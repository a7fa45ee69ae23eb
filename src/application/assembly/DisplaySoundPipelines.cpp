/*
 * Gives each sound connection a pipeline and puts it behind the session's own interface. `make`
 * takes a new player from the shared factory and a decoder, builds the pipeline on them and wraps
 * it in a `DisplaySessionSound`, which passes the session's calls straight through. Events come
 * back the other way: a relay turns each one into a session report and calls the function the
 * session gave. The pipelines of one maker share its clock, log and timers, which each wrapper
 * keeps alive.
 */
#include "application/assembly/DisplaySoundPipelines.h"
#include "application/assembly/PipelineMakerEnvironment.h"

#include "pipeline/sound/DisplaySoundPipeline.h"
#include "pipeline/sound/OpusSoundDecoder.h"

#include <string>

namespace ov {

namespace {
namespace S = session::SoundReports;
using SoundEvent = DisplaySoundPipelineEvent;

// The status goes into the text only for a failure other than an unsupported format: a status of 7
// gives "the output failed (status 7)".
std::string failureText(const SoundPlayerFailure& failure) {
    if (failure.which == SoundPlayerFailure::Case::unsupportedFormat) {
        return "the output cannot play the stream's format";
    }
    return "the output failed (status " + std::to_string(failure.status) + ")";
}

/// Hands a sound pipeline's events to its session, on the pipeline's queue.
class SoundReportRelay final : public DisplaySoundPipelineOutput {
public:
    explicit SoundReportRelay(std::function<void(session::SoundReport)> report) : report_(std::move(report)) {}
    void displaySoundPipelineDidReport(const DisplaySoundPipelineEvent& event) override { report_(soundReport(event)); }

private:
    std::function<void(session::SoundReport)> report_;
};
} // namespace

session::SoundReport soundReport(const DisplaySoundPipelineEvent& event) {
    return std::visit(
        [](const auto& value) -> session::SoundReport {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, SoundEvent::PlayerFailed>) {
                return S::PlayerFailed{failureText(value.failure)};
            } else if constexpr (std::is_same_v<T, SoundEvent::StreamEnded>) {
                return S::StreamEnded{value.cause};
            } else {
                // A further kind of event stops the build here; without the assertion it would
                // reach the session as a reconfigured player.
                static_assert(std::is_same_v<T, SoundEvent::PlayerReconfigured>);
                return S::PlayerReconfigured{};
            }
        },
        event.value);
}

DisplaySessionSound::DisplaySessionSound(std::shared_ptr<DisplaySoundPipeline> pipeline,
                                         std::shared_ptr<const void> environmentOwner)
    : pipeline_(std::move(pipeline)), environmentOwner_(std::move(environmentOwner)) {}

void DisplaySessionSound::start() { pipeline_->start(); }
void DisplaySessionSound::stop() { pipeline_->stop(); }
void DisplaySessionSound::pause(bool paused) { pipeline_->pause(paused); }
void DisplaySessionSound::updateLinkJitter(std::optional<TimeSpan> jitter) { pipeline_->updateLinkJitter(jitter); }
void DisplaySessionSound::updateClockOffset(std::optional<ClockOffsetEstimate> offset) {
    pipeline_->updateClockOffset(offset);
}
void DisplaySessionSound::setVolume(const SoundVolume& volume) { pipeline_->setVolume(volume); }

void DisplaySessionSound::updatePictureLatency(std::optional<TimeSpan> latency) {
    pipeline_->updatePictureLatency(latency);
}

std::optional<DisplaySoundStatistics> DisplaySessionSound::closeStatisticsWindow() {
    return pipeline_->closeStatisticsWindow();
}

std::optional<SoundPlayoutMargin> DisplaySessionSound::playoutMargin() const { return pipeline_->playoutMargin(); }

// An empty `makeDecoder` is replaced here once, so `make` can call it without a check. The
// `players` factory has no such fallback and is dereferenced in `make`, so it must not be null.
DisplaySoundPipelineMaker::DisplaySoundPipelineMaker(std::shared_ptr<SoundPlayerFactory> players,
                                                     std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                                     MakeDecoder makeDecoder, PipelineTimerFactory* timers)
    : players_(std::move(players)),
      makeDecoder_(makeDecoder ? std::move(makeDecoder)
                               : MakeDecoder([] { return std::make_unique<OpusSoundDecoder>(); })),
      shared_(std::make_shared<PipelineMakerEnvironment>(std::move(clock), std::move(log), timers)) {}

std::shared_ptr<session::SoundPipeline> DisplaySoundPipelineMaker::make(std::shared_ptr<SoundReceiver> receiver,
                                                                        SoundPlayoutMargin margin,
                                                                        std::function<void(session::SoundReport)> report) {
    std::unique_ptr<SoundPlayer> player = players_->makePlayer();
    // The environment carries plain pointers to the clock, log and timers, so it keeps none of
    // them alive by itself.
    auto pipeline = DisplaySoundPipeline::make(std::move(receiver), std::move(player), std::move(margin),
                                               makeDecoder_(), shared_->environment(),
                                               std::make_unique<SoundReportRelay>(std::move(report)));
    // Passing `shared_` along lets the pipeline be used after the maker is gone. Timers given from
    // outside are not owned by it and must still outlive the pipeline.
    return std::make_shared<DisplaySessionSound>(std::move(pipeline), shared_);
}

} // namespace ov

/*
 * Wraps the display's microphone pipeline in the interface the hub works with. Commands pass
 * straight through to the inner pipeline, while its reports come back through an output object
 * that translates each one into the hub's event type. The maker builds one shared block, holding
 * the environment and the source maker, and every pipeline made from it holds that block twice: in
 * the wrapper and in the output.
 */
#include "application/devices/LiveMicrophonePipeline.h"

#include "application/devices/LivePipelineEnvironment.h"
#include "pipeline/microphone/DisplayMicrophonePipeline.h"
#include "pipeline/microphone/LinearSoundEncoder.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace ov {

// Held as const by the maker's function, by each wrapper and by each HubReports, so it is freed
// only after the last of them is gone.
struct LiveMicrophonePipeline::Shared {
    LivePipelineEnvironment environment;
    MakeSource makeSource;
};

namespace {

MicrophonePipelineEvent hubEventOf(const DisplayMicrophonePipelineEvent& event) {
    using Event = DisplayMicrophonePipelineEvent;
    return std::visit(
        [](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            MicrophonePipelineEvent translated;
            if constexpr (std::is_same_v<T, Event::CaptureFailed>) {
                translated.kind = MicrophonePipelineEvent::Kind::captureFailed;
                translated.captureFailure = value.failure;
            } else if constexpr (std::is_same_v<T, Event::CaptureStarted>) {
                translated.kind = MicrophonePipelineEvent::Kind::captureStarted;
            } else if constexpr (std::is_same_v<T, Event::EncoderFailed>) {
                translated.kind = MicrophonePipelineEvent::Kind::encoderFailed;
                // The hub gets this fixed text; nothing is read from the event's own value.
                translated.encoderFailure = "the 16-bit encoder refused the microphone's format";
            } else {
                // The last branch names its type, so a new alternative in the event's variant
                // stops the build here instead of being reported as a refused send.
                static_assert(std::is_same_v<T, Event::SendRefused>);
                translated.kind = MicrophonePipelineEvent::Kind::sendRefused;
            }
            return translated;
        },
        event.value);
}

/// Passes the pipeline's reports on to the hub, in the order the pipeline made them.
class HubReports final : public DisplayMicrophonePipelineOutput {
public:
    // The owner is taken as a pointer to void because only its lifetime matters here; the shared
    // pointer still destroys the real object correctly.
    HubReports(MicrophonePipeline::Output output, std::shared_ptr<const void> environmentOwner)
        : output_(std::move(output)), environmentOwner_(std::move(environmentOwner)) {}
    void displayMicrophonePipelineDidReport(const DisplayMicrophonePipelineEvent& event) override {
        output_(hubEventOf(event));
    }

private:
    MicrophonePipeline::Output output_;
    // The pipeline keeps its output as long as it runs, and with it what its environment points to.
    std::shared_ptr<const void> environmentOwner_;
};

} // namespace

MicrophonePipeline::Maker LiveMicrophonePipeline::maker(asio::any_io_executor executor, MakeSource makeSource,
                                                        std::shared_ptr<ClockService> clock,
                                                        std::shared_ptr<LogSink> log,
                                                        std::shared_ptr<PipelineTimerFactory> timers) {
    auto shared = std::make_shared<const Shared>(Shared{
        LivePipelineEnvironment::make(std::move(executor), std::move(clock), std::move(log), std::move(timers)),
        std::move(makeSource)});
    // The output gets a copy of the shared pointer, since view() hands the inner pipeline plain
    // pointers into that block and the inner pipeline is itself shared, so it may outlive the
    // wrapper.
    return [shared](Output output) -> std::unique_ptr<MicrophonePipeline> {
        auto pipeline = DisplayMicrophonePipeline::make(shared->environment.executor, shared->makeSource(),
                                                        std::make_unique<LinearSoundEncoder>(), shared->environment.view(),
                                                        std::make_unique<HubReports>(std::move(output), shared));
        return std::make_unique<LiveMicrophonePipeline>(shared, std::move(pipeline));
    };
}

LiveMicrophonePipeline::LiveMicrophonePipeline(std::shared_ptr<const Shared> shared,
                                               std::shared_ptr<DisplayMicrophonePipeline> pipeline)
    : shared_(std::move(shared)), pipeline_(std::move(pipeline)) {}

// Covers a hub that drops the pipeline without closing it. After an explicit close the inner
// pipeline is closed a second time here, so its close must bear repetition.
LiveMicrophonePipeline::~LiveMicrophonePipeline() { pipeline_->close(); }

void LiveMicrophonePipeline::add(std::shared_ptr<MicrophoneSender> sender, bool away) {
    pipeline_->add(std::move(sender), away);
}

void LiveMicrophonePipeline::setAway(const std::shared_ptr<MicrophoneSender>& sender, bool away) {
    pipeline_->setAway(sender, away);
}

bool LiveMicrophonePipeline::awaitsCapture() const { return pipeline_->awaitsCapture(); }

void LiveMicrophonePipeline::restartCapture() { pipeline_->restartCapture(); }

void LiveMicrophonePipeline::close() { pipeline_->close(); }

DisplayMicrophoneStatistics LiveMicrophonePipeline::closeStatisticsWindow() { return pipeline_->closeStatisticsWindow(); }

} // namespace ov

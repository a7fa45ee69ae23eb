/*
 * Puts a DisplayCameraPipeline behind the CameraPipeline interface the hub uses. maker() gathers
 * the environment and the two factories into one shared record and returns a function that builds
 * a pipeline from it on each call. Commands pass straight down to the inner pipeline, while its
 * reports come back through CameraHubReports, which translates each one and hands it to the hub's
 * output. The wrapper, the report object and the maker function all hold the shared record, so the
 * environment lives as long as the last of them.
 */
#include "application/devices/LiveCameraPipeline.h"

#include "application/devices/LivePipelineEnvironment.h"
#include "pipeline/camera/DisplayCameraPipeline.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace ov {

struct LiveCameraPipeline::Shared {
    LivePipelineEnvironment environment;
    MakeSource makeSource;
    MakeEncoder makeEncoder;
};

namespace {

// Flattens the variant into one struct with a kind. Fields that do not belong to that kind keep
// their defaults, so a reader has to look at the kind first.
CameraPipelineEvent hubEventOf(const DisplayCameraPipelineEvent& event) {
    using Event = DisplayCameraPipelineEvent;
    return std::visit(
        [](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            CameraPipelineEvent translated;
            if constexpr (std::is_same_v<T, Event::CaptureStarted>) {
                translated.kind = CameraPipelineEvent::Kind::captureStarted;
            } else if constexpr (std::is_same_v<T, Event::CaptureFailed>) {
                translated.kind = CameraPipelineEvent::Kind::captureFailed;
                translated.captureFailure = value.failure;
            } else if constexpr (std::is_same_v<T, Event::EncoderFailed>) {
                translated.kind = CameraPipelineEvent::Kind::encoderFailed;
                // Missing hardware gets a flag of its own, so the hub can tell this case apart
                // without reading the failure text.
                translated.encoderHasNoHardware = value.failure.which() == FrameEncoderFailure::Case::hardwareUnavailable;
                translated.failure = value.failure.what();
                // The status number is added to the text for a rejected configuration alone; other
                // encoder failures carry just their message.
                if (value.failure.which() == FrameEncoderFailure::Case::configurationRejected) {
                    translated.failure += "(status: " + std::to_string(value.failure.status()) + ")";
                }
            } else if constexpr (std::is_same_v<T, Event::ListenerClosed>) {
                translated.kind = CameraPipelineEvent::Kind::listenerClosed;
                translated.computer = value.computer;
                translated.connection = value.sender;
                translated.failure = value.connection.description();
            } else {
                // The last branch takes whatever is left, so this assertion stops the build if the
                // variant gains an alternative that is not translated here, instead of letting it
                // pass as a refused send.
                static_assert(std::is_same_v<T, Event::SendRefused>);
                translated.kind = CameraPipelineEvent::Kind::sendRefused;
            }
            return translated;
        },
        event.value);
}

/// Passes the pipeline's reports on to the hub, in the order the pipeline made them.
class CameraHubReports final : public DisplayCameraPipelineOutput {
public:
    CameraHubReports(CameraPipeline::Output output, std::shared_ptr<const void> environmentOwner)
        : output_(std::move(output)), environmentOwner_(std::move(environmentOwner)) {}
    // The hub's output runs inside the pipeline's own call, so the pipeline waits until it
    // returns.
    void displayCameraPipelineDidReport(const DisplayCameraPipelineEvent& event) override { output_(hubEventOf(event)); }

private:
    CameraPipeline::Output output_;
    // The pipeline keeps its output as long as it runs, and with it what its environment points to.
    std::shared_ptr<const void> environmentOwner_;
};

} // namespace

CameraPipeline::Maker LiveCameraPipeline::maker(asio::any_io_executor executor, MakeSource makeSource,
                                                MakeEncoder makeEncoder, std::shared_ptr<ClockService> clock,
                                                std::shared_ptr<LogSink> log, std::shared_ptr<PipelineTimerFactory> timers) {
    // Built once per maker and const from then on, so every pipeline made from it uses the same
    // environment and factories.
    auto shared = std::make_shared<const Shared>(
        Shared{LivePipelineEnvironment::make(std::move(executor), std::move(clock), std::move(log), std::move(timers)),
               std::move(makeSource), std::move(makeEncoder)});
    return [shared](Output output) -> std::unique_ptr<CameraPipeline> {
        // Each pipeline gets a source and an encoder of its own. C++ leaves the order of these two
        // factory calls open, so neither may rely on the other having run.
        auto pipeline = DisplayCameraPipeline::make(shared->environment.executor, shared->makeSource(),
                                                    shared->makeEncoder(), shared->environment.view(),
                                                    std::make_unique<CameraHubReports>(std::move(output), shared));
        return std::make_unique<LiveCameraPipeline>(shared, std::move(pipeline));
    };
}

LiveCameraPipeline::LiveCameraPipeline(std::shared_ptr<const Shared> shared, std::shared_ptr<DisplayCameraPipeline> pipeline)
    : shared_(std::move(shared)), pipeline_(std::move(pipeline)) {}

// The inner pipeline is held by a shared_ptr and could outlive this wrapper, so it is closed
// explicitly and not just released. After an earlier close() this is a second call on the same
// pipeline.
LiveCameraPipeline::~LiveCameraPipeline() { pipeline_->close(); }

void LiveCameraPipeline::add(std::shared_ptr<CameraSender> sender, InstallationID computer, PixelSize capturing) {
    pipeline_->add(std::move(sender), computer, capturing);
}

bool LiveCameraPipeline::awaitsCapture() const { return pipeline_->awaitsCapture(); }

void LiveCameraPipeline::capture(PixelSize raster) { pipeline_->capture(raster); }

void LiveCameraPipeline::limitRate(std::optional<BitRate> rate) { pipeline_->limitRate(rate); }

void LiveCameraPipeline::pauseCapture() { pipeline_->pauseCapture(); }

void LiveCameraPipeline::restartCapture() { pipeline_->restartCapture(); }

void LiveCameraPipeline::requestPicture(InstallationID computer) { pipeline_->requestPicture(computer); }

void LiveCameraPipeline::close() { pipeline_->close(); }

DisplayCameraStatistics LiveCameraPipeline::closeStatisticsWindow() { return pipeline_->closeStatisticsWindow(); }

} // namespace ov

/*
 * Fits the display pipeline to what a session expects: it maps pipeline events to session reports,
 * wraps a pipeline as a session picture pipeline, and builds new ones for announced streams.
 * `make` decodes the number that `maker` gives, so the two must agree on the numbering and on an
 * unchanged count of assembler makers. Events go up through a relay to the session's callback,
 * while configuration, clock offsets and cursor samples are passed straight down.
 */
#include "application/assembly/DisplayPicturePipelines.h"
#include "application/assembly/PipelineMakerEnvironment.h"

#include "application/handshake/StatisticsFigures.h"

#include "pipeline/picture/DisplayPipeline.h"
#include "ports/stage/StageSurface.h"
#include "ports/tiles/BlockTileSurface.h"
#include "ports/tiles/TileAssembler.h"

#include <stdexcept>
#include <string>

namespace ov {

namespace {
namespace P = session::PictureReports;
using PictureEvent = DisplayPipelineEvent;

// Status 0 adds nothing; a status of 5 appends " (status 5)" to the failure's own text.
std::string failureText(const FrameAssemblyFailure& failure) {
    std::string text = failure.what();
    if (failure.status() != 0) {
        text += " (status " + std::to_string(failure.status()) + ")";
    }
    return text;
}
} // namespace

std::optional<session::PictureReport> pictureReport(const DisplayPipelineEvent& event) {
    return std::visit(
        [](const auto& value) -> std::optional<session::PictureReport> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, PictureEvent::FirstFrameShown>) {
                return P::FirstFrameShown{value.generation, value.sequence};
            } else if constexpr (std::is_same_v<T, PictureEvent::PictureNeeded>) {
                return P::PictureNeeded{value.reason};
            } else if constexpr (std::is_same_v<T, PictureEvent::AssemblerRejected>) {
                return P::AssemblerRejected{failureText(value.failure)};
            } else if constexpr (std::is_same_v<T, PictureEvent::StreamClosed>) {
                return P::StreamClosed{value.cause};
            } else if constexpr (std::is_same_v<T, PictureEvent::PictureFailed>) {
                return P::PictureFailed{};
            } else {
                // The last branch is no catch-all: a new event type without a branch of its own
                // fails to compile here and can't pass as tiles.
                static_assert(std::is_same_v<T, PictureEvent::TilesReceived>);
                return P::TilesReceived{value.generation, value.sequence};
            }
        },
        event.value);
}

namespace {
/// Hands a pipeline's events to its session, on the pipeline's queue.
class PictureReportRelay final : public DisplayPipelineOutput {
public:
    explicit PictureReportRelay(std::function<void(session::PictureReport)> report) : report_(std::move(report)) {}
    void displayPipelineDidReport(const DisplayPipelineEvent& event) override {
        if (auto report = pictureReport(event)) {
            report_(std::move(*report));
        }
    }

private:
    std::function<void(session::PictureReport)> report_;
};
} // namespace

DisplayPicturePipeline::DisplayPicturePipeline(std::shared_ptr<DisplayPipeline> pipeline,
                                               std::shared_ptr<StageSurface> surface,
                                               std::shared_ptr<const void> environmentOwner)
    : pipeline_(std::move(pipeline)), surface_(std::move(surface)), environmentOwner_(std::move(environmentOwner)) {}

DisplayPicturePipeline::~DisplayPicturePipeline() = default;

void DisplayPicturePipeline::configure(const session::AnnouncedStream& stream) {
    pipeline_->configure(stream.profile, stream.generation);
}

void DisplayPicturePipeline::resizeOverlay(PixelSize toStageTile) {
    // A pipeline without tiles has no overlay to resize, so the size is dropped.
    if (pipeline_->hasTiles()) {
        pipeline_->resizeOverlay(toStageTile);
    }
}

void DisplayPicturePipeline::stop(session::PicturePipeline* handingOverTo) {
    // A null `handingOverTo` casts to null as well, so having no successor and having a foreign
    // one end the same way. A matching successor passes on its inner pipeline, the type the inner
    // `stop` takes.
    const auto* successor = dynamic_cast<DisplayPicturePipeline*>(handingOverTo);
    pipeline_->stop(successor ? successor->pipeline_ : nullptr);
}

void DisplayPicturePipeline::removePicture() { pipeline_->removePicture(); }

void DisplayPicturePipeline::updateClockOffset(std::optional<ClockOffsetEstimate> offset) {
    pipeline_->updateClockOffset(offset);
}

void DisplayPicturePipeline::recordCursor(const CursorSample& sample) { pipeline_->recordCursor(sample); }

// The clock and log move into a shared environment that each built pipeline also holds, so a
// pipeline can outlive the maker. An empty `makeTileAssembler` turns tiles off for every stream.
DisplayPicturePipelineMaker::DisplayPicturePipelineMaker(std::shared_ptr<const FrameAssemblerFactory> assemblers,
                                                         std::shared_ptr<ClockService> clock,
                                                         std::shared_ptr<LogSink> log, PipelineTimerFactory* timers,
                                                         std::function<std::shared_ptr<TileAssembler>()> makeTileAssembler)
    : assemblers_(std::move(assemblers)),
      shared_(std::make_shared<PipelineMakerEnvironment>(std::move(clock), std::move(log), timers)),
      makeTileAssembler_(std::move(makeTileAssembler)) {}

OfferedFormat DisplayPicturePipelineMaker::offeredFormat(const StreamProfile& profile) noexcept {
    if (const auto* compressed = profile.encoding.compressedEncoding()) {
        return OfferedFormat::compressed(compressed->codec);
    }
    return OfferedFormat::raw(profile.encoding.pixelLayout());
}

std::optional<session::PictureStatisticsWindow> DisplayPicturePipeline::closeStatisticsWindow(
    LinkKind link, const ProcessResources& resources) {
    // The picture window closes first because the report is computed from it; it is moved into the
    // result only after that.
    auto window = pipeline_->closeStatisticsWindow(link, resources);
    auto report = figures::statisticsReport(window, pipeline_->closeTallyWindow());
    // The tile figures close with the same window, so the block-video judgement sees the period the
    // picture's figures describe.
    return session::PictureStatisticsWindow{std::move(window), std::move(report), pipeline_->closeTileWindow()};
}

bool DisplayPicturePipelineMaker::carriesTiles(const session::AnnouncedStream& stream) const {
    // Must stay the same test as in `maker`, or a stream would be said to carry tiles while its
    // number says otherwise.
    return makeTileAssembler_ && stream.profile.tileLayer.has_value();
}

std::optional<int> DisplayPicturePipelineMaker::maker(const session::AnnouncedStream& stream) const {
    if (!assemblers_) {
        return std::nullopt;
    }
    // With three assembler makers, index 1 gives 1 for a stream without tiles and 4 for one with
    // them, so the two kinds never share a number. An empty result means the factory names no
    // maker for the format.
    if (const auto index = assemblers_->maker(offeredFormat(stream.profile))) {
        const bool tiles = makeTileAssembler_ && stream.profile.tileLayer.has_value();
        const std::size_t count = assemblers_->makers().size();
        return static_cast<int>(tiles ? *index + count : *index);
    }
    return std::nullopt;
}

std::shared_ptr<session::PicturePipeline>
DisplayPicturePipelineMaker::make(int maker, std::shared_ptr<FrameReceiver> stream, std::shared_ptr<StageSurface> surface,
                                  std::function<void(session::PictureReport)> report) {
    const std::size_t count = assemblers_ ? assemblers_->makers().size() : 0;
    // Reverses the numbering of `maker`: with three assembler makers, 4 means tiles and index 1,
    // while 7 gives index 4 and is refused below. The sign is tested first, since a negative
    // number cast to `size_t` becomes huge and would pass for tiles.
    const bool tiles = maker >= 0 && static_cast<std::size_t>(maker) >= count;
    const std::size_t index = tiles ? static_cast<std::size_t>(maker) - count : static_cast<std::size_t>(maker);
    // Bad input is refused before anything is built. Without a factory the count is 0 and there is
    // nothing to index, and `makers()[index]` below relies on the range tested here.
    if (!assemblers_ || maker < 0 || index >= count || !surface || (tiles && !makeTileAssembler_)) {
        throw std::invalid_argument("a picture pipeline needs a maker the factory has and a surface");
    }
    auto assembler = assemblers_->makers()[index].make();
    std::optional<DisplayTileParts> tileParts;
    if (tiles) {
        // The overlay presenter lives as long as its surface, like the frame presenter.
        std::shared_ptr<OverlayPresenter> overlay(surface, &surface->overlayPresenter());
        // Drawn at the stage tile its session gives before the stream is configured.
        auto tileAssembler = makeTileAssembler_();
        // A surface that draws blocks itself takes them from the composer instead of pixels.
        if (tileAssembler) {
            tileAssembler->drawOn(surface->blockTileSurface());
        }
        // The 1 by 1 size is only a start value until `resizeOverlay` brings the stage tile.
        tileParts = DisplayTileParts{std::move(tileAssembler), std::move(overlay), PixelSize{1, 1}};
    }
    // The presenter lives as long as its surface: the pipeline's share of it holds the surface.
    std::shared_ptr<FramePresenter> presenter(surface, &surface->presenter());
    auto output = std::make_unique<PictureReportRelay>(std::move(report));
    auto pipeline = DisplayPipeline::make(std::move(stream), std::move(assembler), std::move(presenter),
                                          shared_->environment(), std::move(output), std::move(tileParts));
    // The surface is moved last, after the presenters have taken their shares of it. `shared_`
    // goes along as the owner of what the pipeline's environment points at.
    return std::make_shared<DisplayPicturePipeline>(std::move(pipeline), std::move(surface), shared_);
}

} // namespace ov

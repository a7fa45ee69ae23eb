#pragma once

#include "application/handshake/FrameAssemblerFactory.h"
#include "application/session/PicturePipeline.h"
#include "pipeline/environment/PipelineEnvironment.h"
#include "pipeline/picture/DisplayPipelineEvent.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov {

struct PipelineMakerEnvironment;

class DisplayPipeline;
class TileAssembler;

/// What a session hears of a picture pipeline's event.
std::optional<session::PictureReport> pictureReport(const DisplayPipelineEvent& event);

/// The session's picture pipeline over one `DisplayPipeline`. Keeps the stage surface whose
/// presenter the pipeline shows on, so the presenter outlives every call the pipeline makes.
class DisplayPicturePipeline final : public session::PicturePipeline {
public:
    /// `environmentOwner` keeps alive what the pipeline's environment points at.
    DisplayPicturePipeline(std::shared_ptr<DisplayPipeline> pipeline, std::shared_ptr<StageSurface> surface,
                           std::shared_ptr<const void> environmentOwner);
    ~DisplayPicturePipeline() override;

    void configure(const session::AnnouncedStream& stream) override;
    /// A successor that is not a `DisplayPicturePipeline` is treated as none.
    void stop(session::PicturePipeline* handingOverTo) override;
    void removePicture() override;
    void resizeOverlay(PixelSize toStageTile) override;
    void updateClockOffset(std::optional<ClockOffsetEstimate> offset) override;
    void recordCursor(const CursorSample& sample) override;
    std::optional<session::PictureStatisticsWindow> closeStatisticsWindow(LinkKind link,
                                                                          const ProcessResources& resources) override;

private:
    std::shared_ptr<DisplayPipeline> pipeline_;
    std::shared_ptr<StageSurface> surface_;
    std::shared_ptr<const void> environmentOwner_;
};

/// Makes the picture pipelines of every session: the frame assembler maker is the one the
/// assembler factory names for the announced format, and each pipeline is built from the stream,
/// a new assembler of that maker and the surface's presenter. When tile assemblers can be made, a
/// stream that announces tiles gets a pipeline with tile parts: a new tile assembler and the
/// surface's overlay presenter. Its maker number tells the two kinds apart (the assembler maker's
/// index, raised by the number of assembler makers with tiles), so a session keeps a pipeline only
/// for a stream of the same kind.
///
/// Promises: the clock, log and timer factory the pipelines' environment points at live as long as
/// the maker or any session pipeline it built.
class DisplayPicturePipelineMaker final : public session::PicturePipelineMaker {
public:
    /// `timers` absent: Asio steady timers on each pipeline's queue, the maker's own; given, it
    /// outlives the maker and every pipeline it builds.
    DisplayPicturePipelineMaker(std::shared_ptr<const FrameAssemblerFactory> assemblers,
                                std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                PipelineTimerFactory* timers = nullptr,
                                std::function<std::shared_ptr<TileAssembler>()> makeTileAssembler = nullptr);

    std::optional<int> maker(const session::AnnouncedStream& stream) const override;
    bool carriesTiles(const session::AnnouncedStream& stream) const override;
    std::shared_ptr<session::PicturePipeline> make(int maker, std::shared_ptr<FrameReceiver> stream,
                                                   std::shared_ptr<StageSurface> surface,
                                                   std::function<void(session::PictureReport)> report) override;

    /// The offered format a profile's encoding names: its raw layout, or its codec.
    static OfferedFormat offeredFormat(const StreamProfile& profile) noexcept;

private:
    std::shared_ptr<const FrameAssemblerFactory> assemblers_;
    std::shared_ptr<PipelineMakerEnvironment> shared_;
    std::function<std::shared_ptr<TileAssembler>()> makeTileAssembler_;
};

} // namespace ov

#pragma once

#include "core/concurrency/LockedValue.h"
#include "pipeline/environment/PipelineEnvironment.h"
#include "pipeline/picture/DisplayFlowState.h"
#include "ports/frame/FramePath.h"
#include "ports/stage/StageSurface.h"
#include "ports/tiles/TileAssembler.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// Carries one video stream of one computer from its connection to the screen: the frame receiver
/// delivers headers and bodies, the frame assembler turns bodies into samples, the assembler's
/// decoder (when it has one) decodes compressed samples, and the presenter shows them; with tile
/// parts it also drives a tile assembler and an overlay presenter, pairing each video frame with its
/// tile overlay. Every decision is made by `DisplayFlowState` behind a lock; the pipeline reads the
/// clock, calls ports in the order the effects ask, drives two timers and reports events to its
/// output.
///
/// Promises: every port callback and timer handler runs on `queue()`, the receiver's delivery queue;
/// `configure`, `removePicture`, `stop` and `resizeOverlay` hop onto it and run in call order; the
/// state lock is never held while a port, the output, the log or the tap is called. Nothing reaches
/// the pipeline before its first configuration attaches it. The pipeline is itself the output of its
/// receiver, presenter, decoder and tile assembler; each holds it weakly (and locks it once per
/// callback), so no port keeps a released pipeline alive, no cycle runs through the decoder or the
/// presenter, and releasing it (after `stop`) ends it; once halted (stopped, or its stream closed) it holds its
/// receiver, assembler and tile assembler no more. A compressed sample always goes through the assembler's
/// decoder before it is shown, with or without tile parts. Steady picture flow allocates nothing in
/// the pipeline itself: effects are recycled and the tile body tap is reused. Each frame event (a
/// video frame's or a tile update's header, its end, a presented report) takes the state lock once:
/// a header records the frame as accepted before the assembler answers (a refusal takes that back
/// under a second lock), and a video frame's end decides whether the sample must be noted as a
/// first frame (a second lock only until its generation's first frame is confirmed). A tile-paired
/// header that releases a held frame takes it once more: the held frame is finished before the new
/// one is weighed.
class DisplayPipeline final : public FrameReceiverOutput,
                              public FramePresenterOutput,
                              public FrameDecoderOutput,
                              public TileAssemblerOutput,
                              public std::enable_shared_from_this<DisplayPipeline> {
public:
    static std::shared_ptr<DisplayPipeline> make(std::shared_ptr<FrameReceiver> receiver,
                                                 std::shared_ptr<FrameAssembler> assembler,
                                                 std::shared_ptr<FramePresenter> presenter,
                                                 PipelineEnvironment environment,
                                                 std::unique_ptr<DisplayPipelineOutput> output,
                                                 std::optional<DisplayTileParts> tiles = std::nullopt);
    ~DisplayPipeline();
    DisplayPipeline(const DisplayPipeline&) = delete;
    DisplayPipeline& operator=(const DisplayPipeline&) = delete;

    const asio::any_io_executor& queue() const noexcept { return queue_; }
    bool hasTiles() const noexcept { return hasTiles_; }

    // Queued on `queue()`, in call order.
    /// Applies a stream announcement.
    void configure(const StreamProfile& profile, CaptureGeneration generation);
    /// Takes the picture off the surface.
    void removePicture();
    /// Halts the pipeline; a successor takes over a generation refused ahead of its announcement.
    void stop(std::shared_ptr<DisplayPipeline> handingOverTo = nullptr);
    void resizeOverlay(PixelSize toStageTile);

    // On the caller's thread, under the state lock only.
    void updateClockOffset(const std::optional<ClockOffsetEstimate>& estimate);
    void recordCursor(const CursorSample& sample);
    DisplayStatistics closeStatisticsWindow(LinkKind link, const ProcessResources& resources);
    ReceivedFrameTally closeTallyWindow();
    /// None without tile parts.
    std::optional<DisplayTileStatistics> closeTileWindow();
    DisplayFlowState::Phase phase() const;

private:
    struct Private {};

public:
    DisplayPipeline(Private, std::shared_ptr<FrameReceiver> receiver, std::shared_ptr<FrameAssembler> assembler,
                    std::shared_ptr<FramePresenter> presenter, PipelineEnvironment environment,
                    std::unique_ptr<DisplayPipelineOutput> output, std::optional<DisplayTileParts> tiles);

private:
    /// Recycled effects: one per nesting level of a perform, kept for the next frame.
    class EffectsLease;
    EffectsLease leaseEffects();

    void start();
    void applyConfiguration(const StreamProfile& profile, CaptureGeneration generation);
    void perform(DisplayFlowEffects& effects);
    void performSteps(DisplayTileSteps& steps);
    void performStep(DisplayTileStep& step);
    void presentFrame(const FrameInProgress& frame, FrameAssembler& assembler, std::optional<OverlayPicture> change,
                      bool notesFirstFrame);
    void show(DisplaySample sample, std::optional<OverlayPicture> change);
    void refuse(const FrameAssemblyFailure& failure, std::optional<OverlayPicture> change);
    void recordOverlayTap(const std::optional<OverlayPicture>& picture);
    void report(const DisplayPipelineEvent& event);
    void pictureCheckFired();
    void holdTimerFired();
    void halt(const std::shared_ptr<DisplayPipeline>& successor, bool stopping);
    MonotonicInstant now() const { return environment_.clock->now(); }

    // The ports' outputs, on `queue()`: reached only through the ports the pipeline attached to.
    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver& receiver,
                                                            const wire::FrameHeader& header) override;
    void frameReceiverDidEnd(FrameReceiver& receiver, const wire::FrameHeader& header, FrameEnd end) override;
    void frameReceiverDidClose(FrameReceiver& receiver, const ConnectionClosureCause& cause) override;
    void framePresenterDidPresent(FramePresenter& presenter, const PresentedFrame& frame) override;
    void framePresenterNeedsFreshPicture(FramePresenter& presenter, PresenterRecovery recovery) override;
    void frameDecoderDidFinish(FrameDecoder& decoder, FrameAssemblyResult result,
                               std::optional<OverlayPicture> pairedWith) override;
    void tileAssemblerDidCompose(TileAssembler& assembler, const OverlayPicture& overlay) override;
    void tileAssemblerDidPrepare(TileAssembler& assembler, const OverlayPicture& overlay,
                                 FrameSequenceNumber forVideo) override;
    void tileAssemblerDidFail(TileAssembler& assembler, const TileAssemblyFailure& failure) override;

    std::shared_ptr<FrameBodySink> tileSinkFor(const wire::FrameHeader& header);
    void tiledVideoEnded(const wire::FrameHeader& header, FrameEnd end, MonotonicInstant at);
    void tileEnded(const wire::FrameHeader& header, FrameEnd end);

    asio::any_io_executor queue_;
    /// The receiver's own posted reports keep it too.
    std::shared_ptr<FrameReceiver> receiver_;
    /// The body sink it lends keeps it while the receiver reads a frame, past a halt.
    std::shared_ptr<FrameAssembler> assembler_;
    /// Shares of the surface they draw on.
    std::shared_ptr<FramePresenter> presenter_;
    std::shared_ptr<OverlayPresenter> overlay_;
    /// The tile tap keeps it while the receiver reads an update, past a halt.
    std::shared_ptr<TileAssembler> tileAssembler_;
    PipelineEnvironment environment_;
    std::unique_ptr<DisplayPipelineOutput> output_;
    LockedValue<DisplayFlowState> state_;
    const bool hasTiles_;
    /// Made by `make` before the pipeline is handed out and never replaced: read without a lock. The
    /// hold timer only with tile parts.
    std::unique_ptr<PipelineTimer> pictureCheck_;
    std::unique_ptr<PipelineTimer> holdTimer_;
    std::unique_ptr<LockedValue<OverlayTapRecord>> overlayTap_;
    /// Handed out for every tile update; the receiver delivers one frame at a time. Let go of at a
    /// halt, so that a receiver inside an update is the tap's (and its tile assembler's) last holder.
    std::shared_ptr<TileBodyTap> tileTap_;
    /// Leased by every perform, and every perform runs on `queue()` (a configuration's, a halt's and
    /// every port callback's and timer's): reached there only, so it takes no lock.
    std::vector<DisplayFlowEffects> spareEffects_;
};

} // namespace ov

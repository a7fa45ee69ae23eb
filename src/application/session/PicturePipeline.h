#pragma once

#include "application/session/SessionHandshake.h"
#include "core/display/PixelSize.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/input/CursorSample.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/ProcessResources.h"
#include "pipeline/tiles/DisplayTileState.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "wire/control/PictureControl.h"
#include "wire/control/StatisticsReport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ov {
class FrameReceiver;
class StageSurface;
} // namespace ov

namespace ov::session {

/// What a picture pipeline reports to its session. The pipeline module's own `DisplayPipelineEvent`
/// carries the same cases; both exist because the session reaches pictures only through this port
/// and never includes the pipeline module (its tests run on fakes of the port), and because the
/// session keeps an assembler's refusal as the text it logs rather than the pipeline's failure
/// value. The assembly's `pictureReport` is the one place that maps the one onto the other.
namespace PictureReports {
struct FirstFrameShown { CaptureGeneration generation; FrameSequenceNumber sequence; };
struct PictureNeeded { wire::WirePictureRequestReason reason = wire::WirePictureRequestReason::needsStandAlone; };
struct AssemblerRejected { std::string failure; };
struct StreamClosed { ConnectionClosureCause cause; };
struct PictureFailed {};
/// A tile update that asked for a receipt has arrived; the computer hears of it.
struct TilesReceived { CaptureGeneration generation; FrameSequenceNumber sequence; };
} // namespace PictureReports

using PictureReport = std::variant<PictureReports::FirstFrameShown, PictureReports::PictureNeeded,
                                   PictureReports::AssemblerRejected, PictureReports::StreamClosed,
                                   PictureReports::PictureFailed, PictureReports::TilesReceived>;

/// One closed statistics window of a picture: its figures, the report they make for the computer
/// (the frames it did not show counted in), and the tile figures of a picture drawn with tiles.
struct PictureStatisticsWindow {
    DisplayStatistics window;
    wire::StatisticsReport report;
    /// None for a picture without a tile overlay.
    std::optional<DisplayTileStatistics> tiles;
};

/// One computer connection's picture: reads stream 0, assembles and presents its frames on the
/// stage surface, and reports through the function it was made with (from any thread).
class PicturePipeline {
public:
    virtual ~PicturePipeline() = default;
    virtual void configure(const AnnouncedStream& stream) = 0;
    /// Stops for good; with a successor, the picture on screen stays until the successor's first.
    virtual void stop(PicturePipeline* handingOverTo) = 0;
    virtual void removePicture() = 0;
    /// Draws the tile overlay (when the pipeline has one) at this stage tile size from now on.
    virtual void resizeOverlay(PixelSize) {}
    virtual void updateClockOffset(std::optional<ClockOffsetEstimate> offset) = 0;
    /// The computer's cursor as it was when the picture being assembled was taken.
    virtual void recordCursor(const CursorSample& sample) = 0;
    /// Closes the statistics window over `link`; none from a pipeline that keeps no statistics.
    virtual std::optional<PictureStatisticsWindow> closeStatisticsWindow(LinkKind, const ProcessResources&) {
        return std::nullopt;
    }
};

/// Makes picture pipelines: the assembler makers that take each announced format.
class PicturePipelineMaker {
public:
    virtual ~PicturePipelineMaker() = default;
    /// The index of the maker that takes the stream's format; none when no maker does.
    virtual std::optional<int> maker(const AnnouncedStream& stream) const = 0;
    /// Whether the stream's pipeline is built with a tile overlay.
    virtual bool carriesTiles(const AnnouncedStream&) const { return false; }
    /// The pipeline may keep the surface (its presenters) for as long as it runs.
    virtual std::shared_ptr<PicturePipeline> make(int maker, std::shared_ptr<FrameReceiver> stream,
                                                  std::shared_ptr<StageSurface> surface,
                                                  std::function<void(PictureReport)> report) = 0;
};

} // namespace ov::session

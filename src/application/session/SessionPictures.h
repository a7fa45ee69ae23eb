#pragma once

#include "application/devices/DeviceAnalytics.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/DisplaySessionMailbox.h"
#include "application/session/PicturePipeline.h"
#include "application/session/VideoStreamRouter.h"
#include "core/analytics/BlockVideoAnalytics.h"
#include "core/display/DisplayPanel.h"
#include "core/display/PixelSize.h"
#include "core/identity/Identifier.h"
#include "core/input/CursorSample.h"
#include "core/logging/LogSink.h"
#include "core/session/ClockOffsetEstimate.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace ov {

class StageSurface;
struct DisplaySessionConnection;

namespace wire {
class ControlMessage;
} // namespace wire

/// What a session's pictures ask of the session they serve.
class SessionPicturesHost {
public:
    /// The adopted connection; none once it is forgotten. The pictures read its handshake, its
    /// announced and configured streams and its frame limit, and set the configured stream.
    virtual DisplaySessionConnection* pictureConnection(const ConnectionID& connection) = 0;
    /// The stage surface while the session has one open, and its panel once read.
    virtual const std::shared_ptr<StageSurface>& pictureSurface() const = 0;
    virtual const std::optional<DisplayPanel>& picturePanel() const = 0;
    /// What the session has learnt of the computer's clock, for every new pipeline.
    virtual std::optional<ClockOffsetEstimate> pictureClockOffset() const = 0;
    virtual void sendForPicture(const wire::ControlMessage& message, const ConnectionID& connection) = 0;
    /// The picture of `connection` showed its first frame of `generation`.
    virtual asio::awaitable<void> firstFrameShown(const ConnectionID& connection, CaptureGeneration generation) = 0;
    /// The picture of `connection` cannot be shown, not even from a frame that stands alone.
    virtual asio::awaitable<void> pictureFailed(const ConnectionID& connection) = 0;
    /// A newer video stream with `index` replaces the one the connection had: a speed test timing
    /// the old one ends with what it timed.
    virtual void videoStreamReplaced(const ConnectionID& connection, std::uint8_t index) = 0;
    /// Video stream `index` of the connection is routed: a speed test waiting for it begins.
    virtual void videoStreamRouted(const ConnectionID& connection, std::uint8_t index) = 0;

protected:
    ~SessionPicturesHost() = default;
};

/// The pictures of one session: each connection's video streams (one router each), the picture
/// pipeline built for stream 0 while the session has a surface, which pipeline's picture is on
/// that surface, and the first frame each connection showed. Builds, reconfigures, hands over and
/// stops pipelines as streams are announced and configured, keeps the streams' frame and tile
/// limits, answers what the pipelines report, and tells the block-video coordinator whether the
/// session's pictures carry tiles.
///
/// Promises: a pipeline's report is heard only while it is its connection's current pipeline; a
/// pipeline replaced by another of the same connection hands its picture over to it (the picture
/// stays until the successor's first); a forgotten connection's streams are closed and its
/// pipeline stopped. Not thread-safe: the session calls it on its strand, and the host outlives it.
class SessionPictures {
public:
    struct Environment {
        /// None on a display that offers no picture format: no pipeline is built, and no stream
        /// is refused for want of one.
        std::shared_ptr<session::PicturePipelineMaker> makers;
        /// Empty where the display composes no block video.
        std::function<void(InstallationID computer, bool carriesTiles, bool runsFull)> tileStreams;
        /// Empty where the display composes no block video.
        std::function<asio::awaitable<BC7FailureCause>()> bc7FailureCause;
        /// Where a pipeline's first overlay failure is recorded; empty records nothing.
        DeviceAnalytics analytics;
        /// Shared: every stream's router keeps the clock, and the routers' and pipelines' reports,
        /// made on the receivers' and pipelines' threads, keep the mailbox.
        std::shared_ptr<ClockService> clock;
        LogSink& log;
        std::shared_ptr<DisplaySessionMailbox> mailbox;
        InstallationID computer;
    };

    /// The picture built for stream 0 while the surface is open.
    struct Picture {
        std::shared_ptr<session::PicturePipeline> pipeline;
        int number = 0;
        int maker = 0;
        session::AnnouncedStream stream;
        /// Built with a tile overlay.
        bool hasTiles = false;
    };
    struct FirstPicture {
        CaptureGeneration generation;
        FrameSequenceNumber sequence;
    };

    SessionPictures(Environment environment, SessionPicturesHost& host);

    /// The session's inputs that are the pictures' alone: a video stream arriving, a pipeline's
    /// report, a frame no pipeline listened to; returns the step the session awaits.
    asio::awaitable<void> handle(SessionInputs::VideoStream& input);
    asio::awaitable<void> handle(const SessionInputs::Pipeline& input);
    asio::awaitable<void> handle(const SessionInputs::PictureMissed& input);

    // Streams.
    void streamArrived(std::shared_ptr<FrameReceiver> receiver, const ConnectionID& connection);
    /// The router of the connection's stream `index`; none when it has none.
    session::VideoStreamRouter* stream(const ConnectionID& connection, std::uint8_t index);
    /// Keeps the frame limit in step with what the connection's last statement offered.
    void restateFrameLimit(const ConnectionID& connection);
    /// Lets the connection's video streams carry tiles as large as this display has offered there.
    void admitTiles(const ConnectionID& connection);
    /// Closes every stream's routes and receiver (the session stops); the pictures keep their records.
    void closeStreams();

    // Pipelines.
    /// The announced stream of `generation` is configured: the connection's picture follows it.
    void configureReceiver(const ConnectionID& connection, CaptureGeneration generation);
    void startPicture(const ConnectionID& connection);
    /// Stops every connection's pipeline (the surface closes).
    void stopPictures();
    /// Stops the connection's pipeline and closes its streams.
    void forget(const ConnectionID& connection);
    asio::awaitable<void> pipelineReported(const session::PictureReport& report, int number,
                                           const ConnectionID& connection);
    /// A picture frame arrived while no pipeline listened: the computer is asked for a stand-alone one.
    void pictureMissed(const ConnectionID& connection);
    /// Sends the refusal of a stream this display does not take, and says why in the log.
    void refuseStream(const session::AnnouncedStream& stream, const ConnectionID& connection);
    void removePicture();
    /// The panel changed: tile overlays are drawn at its size from now on.
    void panelChanged();
    void updateClockOffset(const std::optional<ClockOffsetEstimate>& offset);
    void recordCursor(const ConnectionID& connection, const CursorSample& sample);
    /// Tells the block-video coordinator whether the pictures carry tiles, when that changed.
    void syncTileStream();

    // What the session reads.
    bool hasPicture(const ConnectionID& connection) const;
    /// The stream the connection's picture shows; none without a picture.
    const session::AnnouncedStream* pictureStream(const ConnectionID& connection) const;
    const std::optional<FirstPicture>& firstPicture(const ConnectionID& connection) const;
    std::optional<session::PictureStatisticsWindow> closeStatisticsWindow(const ConnectionID& connection, LinkKind link,
                                                                          const ProcessResources& resources);

private:
    struct OfConnection {
        std::optional<Picture> picture;
        std::optional<FirstPicture> firstPicture;
        std::map<std::uint8_t, std::shared_ptr<session::VideoStreamRouter>> streams;
    };

    OfConnection* of(const ConnectionID& connection);
    const OfConnection* of(const ConnectionID& connection) const;
    void stopPicture(OfConnection& pictures);
    void limitFrames(OfConnection& pictures, std::uint32_t limit);
    /// The size a tile overlay is drawn at: the panel's surface, else the stream's raster.
    PixelSize stageTile(const session::AnnouncedStream& stream) const;
    LogSink& log() const { return environment_.log; }

    const Environment environment_;
    SessionPicturesHost& host_;
    std::map<ConnectionID, OfConnection> connections_;
    /// The pipeline whose picture is on the surface: one of the connections' pictures, which own
    /// it; none once that picture stops or is replaced.
    session::PicturePipeline* owner_ = nullptr;
    int nextPipeline_ = 0;
    /// What the block-video coordinator was last told of this computer's pictures.
    bool reportsTileStream_ = false;
    bool reportsFullStream_ = false;
    /// The pipelines whose tile overlay has failed once; each failure is recorded only once.
    std::set<int> failedPipelines_;
};

} // namespace ov

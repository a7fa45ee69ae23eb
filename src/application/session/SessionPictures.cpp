/*
 * Turns the video streams of a session's connections into pictures on the stage surface. A picture
 * needs an open surface, an adopted connection with a configured stream, and a routed stream 0.
 * Arrival and configuration may come in either order, since both end in startPicture, which
 * returns quietly until the last piece is there. Routers and pipelines report through the mailbox,
 * and those reports come back in through the handle overloads. The per-connection records and the
 * raw owner_ pointer are shared by all of it without a lock, so calls must stay on the session's
 * strand.
 */
#include "application/session/SessionPictures.h"

#include "application/session/DisplaySession.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/common/EnumTokens.h"
#include "core/format/TileLayerProfile.h"
#include "ports/stage/StageSurface.h"

namespace ov {

namespace {
namespace I = SessionInputs;
namespace P = session::PictureReports;

/// "raw", "h264" or "hevc": what a stream is encoded with, as the session's log lines name it.
std::string streamCodecName(const StreamProfile& profile) {
    if (const auto* compressed = profile.encoding.compressedEncoding()) {
        return std::string(toToken(compressed->codec));
    }
    return "raw";
}

/// "codec WxH", the stream as the session's log lines describe it.
std::string streamDescription(const StreamProfile& profile) {
    return streamCodecName(profile) + " " + std::to_string(profile.raster.width) + "x" +
           std::to_string(profile.raster.height);
}

/// Closes a stream's routes and then its receiver, which the router holds.
void closeStream(session::VideoStreamRouter& stream) {
    // closeRoutes may hand back no receiver, and then there is nothing left to close. Routes go
    // first, so the receiver is closed only after the router has let go of it.
    if (auto receiver = stream.closeRoutes()) {
        receiver->close();
    }
}
} // namespace

SessionPictures::SessionPictures(Environment environment, SessionPicturesHost& host)
    : environment_(std::move(environment)), host_(host) {}

// Null for a connection without a record; unlike operator[] on the map, looking it up never
// creates one. The pointer stays valid while other connections are added and ends when forget
// erases this one.
SessionPictures::OfConnection* SessionPictures::of(const ConnectionID& connection) {
    const auto found = connections_.find(connection);
    return found == connections_.end() ? nullptr : &found->second;
}

const SessionPictures::OfConnection* SessionPictures::of(const ConnectionID& connection) const {
    const auto found = connections_.find(connection);
    return found == connections_.end() ? nullptr : &found->second;
}

// MARK: streams

asio::awaitable<void> SessionPictures::handle(SessionInputs::VideoStream& input) {
    streamArrived(std::move(input.receiver), input.connection);
    co_return;
}

asio::awaitable<void> SessionPictures::handle(const SessionInputs::Pipeline& input) {
    // Hands back the inner coroutine instead of awaiting it here. An asio awaitable starts only
    // when awaited, and pipelineReported takes its report and connection by reference, so the
    // input has to live until the returned step has finished.
    return pipelineReported(input.report, input.pipeline, input.connection);
}

asio::awaitable<void> SessionPictures::handle(const SessionInputs::PictureMissed& input) {
    pictureMissed(input.connection);
    co_return;
}

void SessionPictures::streamArrived(std::shared_ptr<FrameReceiver> receiver, const ConnectionID& connection) {
    // Checked before connections_[connection] below, which would otherwise create a record for a
    // connection the session does not hold. The receiver is closed since no router will take it.
    auto* adopted = host_.pictureConnection(connection);
    if (!adopted) {
        receiver->close();
        return;
    }
    auto& pictures = connections_[connection];
    const std::uint8_t index = receiver->streamIndex();
    // A second stream with the same index replaces the first. The host hears of it while the old
    // router is still open, and the old entry has to be erased because emplace below would leave
    // an existing one in place and drop the new router.
    if (const auto earlier = pictures.streams.find(index); earlier != pictures.streams.end()) {
        host_.videoStreamReplaced(connection, index);
        closeStream(*earlier->second);
        pictures.streams.erase(earlier);
        // Only stream 0 feeds a picture, so replacing stream 1, say, leaves the pipeline running.
        // For stream 0 the old pipeline was made with the old router and cannot go on;
        // startPicture below builds another if it can.
        if (index == 0 && pictures.picture) {
            stopPicture(pictures);
        }
    }
    // The callback captures copies of the mailbox pointer and the connection, not this object. It
    // only posts an input, so the missed frame is dealt with later by handle rather than on the
    // thread that noticed it.
    auto stream = std::make_shared<session::VideoStreamRouter>(
        std::move(receiver), environment_.clock,
        [mailbox = environment_.mailbox, connection] { mailbox->yield(I::PictureMissed{connection}); });
    pictures.streams.emplace(index, stream);
    // limitFrames and admitTiles reach only the streams present when they run, so a stream
    // arriving later is given the current limits here, before it is reported as routed.
    if (const auto applied = adopted->frameLimit.applied) {
        stream->limitFrames(*applied);
    }
    if (const auto limits = adopted->handshake->tileLimits()) {
        stream->admitTiles(*limits);
    }
    host_.videoStreamRouted(connection, index);
    if (index == 0) {
        startPicture(connection);
    }
}

session::VideoStreamRouter* SessionPictures::stream(const ConnectionID& connection, std::uint8_t index) {
    auto* pictures = of(connection);
    if (!pictures) {
        return nullptr;
    }
    const auto found = pictures->streams.find(index);
    return found == pictures->streams.end() ? nullptr : found->second.get();
}

void SessionPictures::restateFrameLimit(const ConnectionID& connection) {
    auto* adopted = host_.pictureConnection(connection);
    if (!adopted) {
        return;
    }
    const auto stated = adopted->handshake->statedFrameLimit();
    if (!stated) {
        return;
    }
    // The limit is weighed against the generation announced at this moment, or none before the
    // first announcement. Streams are touched only when frameLimit answers with a limit to apply.
    const auto announced = adopted->announced ? std::optional(adopted->announced->generation) : std::nullopt;
    if (const auto applied = adopted->frameLimit.stated(*stated, announced)) {
        if (auto* pictures = of(connection)) {
            limitFrames(*pictures, *applied);
        }
    }
}

void SessionPictures::limitFrames(OfConnection& pictures, std::uint32_t limit) {
    for (auto& [index, stream] : pictures.streams) {
        stream->limitFrames(limit);
    }
}

void SessionPictures::admitTiles(const ConnectionID& connection) {
    auto* adopted = host_.pictureConnection(connection);
    auto* pictures = of(connection);
    if (!adopted || !pictures) {
        return;
    }
    if (const auto limits = adopted->handshake->tileLimits()) {
        for (auto& [index, stream] : pictures->streams) {
            stream->admitTiles(*limits);
        }
    }
}

// Closes the routers but leaves them in the maps, and leaves pipelines running; stopPictures and
// forget are what end those.
void SessionPictures::closeStreams() {
    for (auto& [id, pictures] : connections_) {
        for (auto& [index, stream] : pictures.streams) {
            closeStream(*stream);
        }
    }
}

// MARK: pipelines

void SessionPictures::configureReceiver(const ConnectionID& connection, CaptureGeneration generation) {
    auto* adopted = host_.pictureConnection(connection);
    // A configuration for anything but the latest announcement is ignored. With generation 5
    // announced, a late call for 4 changes nothing, and the picture does not go back to an older
    // stream.
    if (!adopted || !adopted->announced || adopted->announced->generation != generation) {
        return;
    }
    adopted->configured = adopted->announced;
    const StreamProfile& profile = adopted->configured->profile;
    std::string suffix;
    // The log suffix stays empty while the panel is unknown or runs in its native mode; only a
    // scaled mode raises the question of sharpness.
    if (const auto& panel = host_.picturePanel(); panel && !panel->isNativeModeActive) {
        suffix = panel->losesSharpnessToScaledMode(profile.raster) ? ", not pixel-exact in the scaled mode"
                                                                   : ", 1:1 onto the scaled mode's backing store";
    }
    log().info(LogCategory::displaySession, "stream " + std::to_string(generation.value()) + " on " +
                                                connection.uuidString() + ": " + streamDescription(profile) + " at " +
                                                std::string(toToken(profile.level)) + suffix);
    startPicture(connection);
}

void SessionPictures::startPicture(const ConnectionID& connection) {
    const auto& surface = host_.pictureSurface();
    auto* adopted = host_.pictureConnection(connection);
    auto* pictures = of(connection);
    // Each of these may still be on its way, so a missing one is no error. Without makers nothing
    // is refused either, which is why that test comes before the maker is asked.
    if (!surface || !adopted || !pictures || !adopted->configured || !environment_.makers) {
        return;
    }
    const auto stream = pictures->streams.find(0);
    if (stream == pictures->streams.end()) {
        return;
    }
    const session::AnnouncedStream configured = *adopted->configured;
    const auto maker = environment_.makers->maker(configured);
    // No maker for the stream means it is refused. A picture already running on the connection is
    // left as it was.
    if (!maker) {
        refuseStream(configured, connection);
        return;
    }
    const bool hasTiles = environment_.makers->carriesTiles(configured);
    // Same maker and same use of tiles: the running pipeline is reconfigured and keeps its number,
    // so its reports are still heard. If either differs, for example when tiles are added to a
    // stream that had none, a new pipeline is built.
    if (pictures->picture && pictures->picture->maker == *maker && pictures->picture->hasTiles == hasTiles) {
        pictures->picture->stream = configured;
        pictures->picture->pipeline->configure(configured);
        owner_ = pictures->picture->pipeline.get();
        return;
    }
    // Numbers count up across all connections and are never reused. If pipeline 1 is replaced by
    // 2, a report from 1 still waiting in the mailbox fails the number check in pipelineReported
    // and is dropped.
    const int number = ++nextPipeline_;
    auto pipeline = environment_.makers->make(
        *maker, stream->second, surface,
        [mailbox = environment_.mailbox, connection, number](session::PictureReport report) {
            mailbox->yield(I::Pipeline{connection, number, std::move(report)});
        });
    if (pictures->picture) {
        // The old pipeline is told its successor while both exist; it is released only by the
        // assignment to pictures->picture at the end.
        pictures->picture->pipeline->stop(pipeline.get());
    }
    // updateClockOffset reaches only pipelines that already exist, so a new one is given the known
    // offset here. The offset and the overlay size are both set before configure.
    pipeline->updateClockOffset(host_.pictureClockOffset());
    if (hasTiles) {
        pipeline->resizeOverlay(stageTile(configured));
    }
    pipeline->configure(configured);
    // The newest picture started takes the surface, even from another connection. The raw pointer
    // stays good after the move below, which passes on ownership without moving the pipeline
    // itself.
    owner_ = pipeline.get();
    pictures->picture = Picture{std::move(pipeline), number, *maker, configured, hasTiles};
}

// The caller must have checked that there is a picture. The null successor says that no other
// pipeline takes over.
void SessionPictures::stopPicture(OfConnection& pictures) {
    pictures.picture->pipeline->stop(nullptr);
    // A stopped pipeline has nothing left to show: it is not kept for a later removal of the
    // picture, which the surface's own presenter does.
    if (owner_ == pictures.picture->pipeline.get()) {
        // Cleared only if this pipeline is the owner, so stopping one connection's picture does
        // not disown another's. It has to happen before the reset, which may destroy the pipeline.
        owner_ = nullptr;
    }
    pictures.picture.reset();
}

// Streams, first-picture records and the connections' configured streams are kept, so startPicture
// can build the pictures again once a surface is open.
void SessionPictures::stopPictures() {
    for (auto& [id, pictures] : connections_) {
        if (pictures.picture) {
            stopPicture(pictures);
        }
    }
    owner_ = nullptr;
}

void SessionPictures::forget(const ConnectionID& connection) {
    const auto found = connections_.find(connection);
    if (found == connections_.end()) {
        return;
    }
    // The pipeline is stopped before the streams that feed it are closed, and the record goes last
    // because both steps read it.
    if (found->second.picture) {
        stopPicture(found->second);
    }
    for (auto& [index, stream] : found->second.streams) {
        closeStream(*stream);
    }
    connections_.erase(found);
}

PixelSize SessionPictures::stageTile(const session::AnnouncedStream& stream) const {
    const auto& panel = host_.picturePanel();
    // Both sides must be at least 1 pixel. A panel read as 2560x0 counts as unknown, and the
    // stream's raster is used instead.
    if (panel && panel->surfacePixelSize.width >= 1 && panel->surfacePixelSize.height >= 1) {
        return panel->surfacePixelSize;
    }
    return stream.profile.raster;
}

void SessionPictures::refuseStream(const session::AnnouncedStream& stream, const ConnectionID& connection) {
    auto* adopted = host_.pictureConnection(connection);
    if (!adopted) {
        return;
    }
    host_.sendForPicture(adopted->handshake->unsupportedStreamRefusal(), connection);
    log().warning(LogCategory::displaySession, "stream " + std::to_string(stream.generation.value()) + " refused on " +
                                                   connection.uuidString() + ": " + streamDescription(stream.profile) +
                                                   " is not offered or exceeds this panel");
}

asio::awaitable<void> SessionPictures::pipelineReported(const session::PictureReport& report, int number,
                                                        const ConnectionID& connection) {
    auto* adopted = host_.pictureConnection(connection);
    auto* pictures = of(connection);
    // By the time a report is handled its connection may be gone or its pipeline stopped or
    // replaced; such a report is dropped whole.
    if (!adopted || !pictures || !pictures->picture || pictures->picture->number != number) {
        co_return;
    }
    if (const auto* shown = std::get_if<P::FirstFrameShown>(&report)) {
        pictures->firstPicture = FirstPicture{shown->generation, shown->sequence};
        adopted->handshake->pictureShown(shown->generation);
        // The first frame may release a limit that was held back until then, and every stream of
        // the connection is given it.
        if (const auto lower = adopted->frameLimit.firstFrameShown(shown->generation)) {
            limitFrames(*pictures, *lower);
        }
        // The record and the limits are settled before this await. The session may forget the
        // connection while it waits, so `pictures` and `adopted` must not be used afterwards.
        co_await host_.firstFrameShown(connection, shown->generation);
    } else if (const auto* needed = std::get_if<P::PictureNeeded>(&report)) {
        host_.sendForPicture(wire::PictureRequest{needed->reason}, connection);
        // The insert comes last in the condition, so a number is marked only for an overlay reset
        // that can be recorded. It succeeds once per pipeline: a second reset of pipeline 3 still
        // sends its request but records nothing more.
        if (needed->reason == wire::WirePictureRequestReason::overlayReset && environment_.bc7FailureCause &&
            failedPipelines_.insert(number).second) {
            // Read after the request went, so the computer is not kept waiting on the coordinator.
            const BC7FailureCause cause = co_await environment_.bc7FailureCause();
            if (environment_.analytics) {
                environment_.analytics(AnalyticsEvent::bc7Failed(cause));
            }
        }
    } else if (const auto* rejected = std::get_if<P::AssemblerRejected>(&report)) {
        log().error(LogCategory::displaySession,
                    "the announced stream cannot be shown on " + connection.uuidString() + ": " + rejected->failure);
        host_.sendForPicture(adopted->handshake->unsupportedStreamRefusal(), connection);
    } else if (const auto* closed = std::get_if<P::StreamClosed>(&report)) {
        // Here the pipeline is dropped without a stop call, as it reported the end of its stream
        // itself. The owner is compared first, while the pointer is still held, and stream 0 is
        // then closed and removed so that a new one can arrive.
        if (owner_ == pictures->picture->pipeline.get()) {
            owner_ = nullptr;
        }
        pictures->picture.reset();
        if (const auto stream = pictures->streams.find(0); stream != pictures->streams.end()) {
            closeStream(*stream->second);
            pictures->streams.erase(stream);
        }
        log().info(LogCategory::displaySession,
                   "picture stream of " + connection.uuidString() + " closed: " + closed->cause.description());
    } else if (const auto* tiles = std::get_if<P::TilesReceived>(&report)) {
        wire::TilesReceived received;
        received.generation = static_cast<std::uint32_t>(tiles->generation.value());
        received.sequence = tiles->sequence.value();
        host_.sendForPicture(received, connection);
    } else if (std::holds_alternative<P::PictureFailed>(report)) {
        log().error(LogCategory::displaySession, "the picture of " + connection.uuidString() +
                                                     " cannot be shown, not even from a frame that stands alone");
        co_await host_.pictureFailed(connection);
    }
}

void SessionPictures::pictureMissed(const ConnectionID& connection) {
    // Without a picture no stand-alone frame is asked for.
    if (hasPicture(connection)) {
        host_.sendForPicture(wire::PictureRequest{wire::WirePictureRequestReason::needsStandAlone}, connection);
    }
}

void SessionPictures::removePicture() {
    // The owner removes its own picture. With no owner, what a stopped pipeline left behind is
    // flushed through the surface's presenter, and without a surface nothing happens.
    if (owner_) {
        owner_->removePicture();
    } else if (const auto& surface = host_.pictureSurface()) {
        surface->presenter().flush(true);
    }
}

void SessionPictures::panelChanged() {
    for (auto& [id, pictures] : connections_) {
        if (pictures.picture && pictures.picture->hasTiles) {
            pictures.picture->pipeline->resizeOverlay(stageTile(pictures.picture->stream));
        }
    }
}

void SessionPictures::updateClockOffset(const std::optional<ClockOffsetEstimate>& offset) {
    for (auto& [id, pictures] : connections_) {
        if (pictures.picture) {
            pictures.picture->pipeline->updateClockOffset(offset);
        }
    }
}

void SessionPictures::recordCursor(const ConnectionID& connection, const CursorSample& sample) {
    if (auto* pictures = of(connection); pictures && pictures->picture) {
        pictures->picture->pipeline->recordCursor(sample);
    }
}

// Starting or stopping a picture does not call this, so the session has to call it after such
// changes.
void SessionPictures::syncTileStream() {
    if (!environment_.tileStreams) {
        return;
    }
    bool carriesTiles = false;
    bool runsFull = false;
    for (const auto& [id, pictures] : connections_) {
        if (!pictures.picture) {
            continue;
        }
        if (const auto& layer = pictures.picture->stream.profile.tileLayer) {
            carriesTiles = true;
            // One full layer among the pictures is enough. With one tiled picture in full mode and
            // one in another mode, both flags are true.
            runsFull = runsFull || layer->mode() == TileLayerMode::full;
        }
    }
    // Both remembered flags start false, so a session that never shows tiles reports nothing. When
    // the last tiled picture goes, the change back to false is reported once.
    if (carriesTiles == reportsTileStream_ && runsFull == reportsFullStream_) {
        return;
    }
    // Stored before the callback runs, so a nested call would compare with the new values and not
    // report them again.
    reportsTileStream_ = carriesTiles;
    reportsFullStream_ = runsFull;
    environment_.tileStreams(environment_.computer, carriesTiles, runsFull);
}

// MARK: what the session reads

bool SessionPictures::hasPicture(const ConnectionID& connection) const {
    const auto* pictures = of(connection);
    return pictures && pictures->picture;
}

const session::AnnouncedStream* SessionPictures::pictureStream(const ConnectionID& connection) const {
    const auto* pictures = of(connection);
    return pictures && pictures->picture ? &pictures->picture->stream : nullptr;
}

const std::optional<SessionPictures::FirstPicture>& SessionPictures::firstPicture(const ConnectionID& connection) const {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::optional<FirstPicture> none;
    const auto* pictures = of(connection);
    // The record outlives its picture: stopping a pipeline does not clear it, a later first frame
    // overwrites it, and forget ends it together with the reference returned here.
    return pictures ? pictures->firstPicture : none;
}

std::optional<session::PictureStatisticsWindow> SessionPictures::closeStatisticsWindow(const ConnectionID& connection,
                                                                                       LinkKind link,
                                                                                       const ProcessResources& resources) {
    auto* pictures = of(connection);
    if (!pictures || !pictures->picture) {
        return std::nullopt;
    }
    return pictures->picture->pipeline->closeStatisticsWindow(link, resources);
}

} // namespace ov

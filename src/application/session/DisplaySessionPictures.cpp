#include "application/session/DisplaySession.h"

#include "core/common/EnumTokens.h"
#include "core/format/TileLayerProfile.h"
#include "ports/stage/StageSurface.h"

namespace ov {

namespace {
namespace I = SessionInputs;
namespace E = SessionEvents;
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
} // namespace

void DisplaySession::streamArrived(std::shared_ptr<FrameReceiver> receiver, const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        receiver->close();
        return;
    }
    const std::uint8_t index = receiver->streamIndex();
    if (const auto earlier = adopted->streams.find(index); earlier != adopted->streams.end()) {
        speedTest_.streamReplaced(connection, index);
        if (auto old = earlier->second->close()) {
            old->close();
        }
        adopted->streams.erase(earlier);
        if (index == 0 && adopted->picture) {
            stopPicture(*adopted);
        }
    }
    auto stream = std::make_shared<session::IncomingVideoStream>(
        std::move(receiver), environment_.clock,
        [mailbox = mailbox_, connection] { mailbox->yield(I::PictureMissed{connection}); });
    adopted->streams.emplace(index, stream);
    if (const auto applied = adopted->frameLimit.applied) {
        stream->limitFrames(*applied);
    }
    if (const auto limits = adopted->handshake->tileLimits()) {
        stream->admitTiles(*limits);
    }
    speedTest_.streamArrived(connection, index);
    if (index == 0) {
        startPicture(connection);
    }
}

void DisplaySession::startPicture(const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!surface_ || !adopted || !adopted->configured || !environment_.pictures) {
        return;
    }
    const auto stream = adopted->streams.find(0);
    if (stream == adopted->streams.end()) {
        return;
    }
    const session::AnnouncedStream configured = *adopted->configured;
    const auto maker = environment_.pictures->maker(configured);
    if (!maker) {
        refuseStream(configured, connection);
        return;
    }
    const bool hasTiles = environment_.pictures->carriesTiles(configured);
    if (adopted->picture && adopted->picture->maker == *maker && adopted->picture->hasTiles == hasTiles) {
        adopted->picture->stream = configured;
        adopted->picture->pipeline->configure(configured);
        pictureOwner_ = adopted->picture->pipeline;
        return;
    }
    const int number = ++nextPipeline_;
    auto pipeline = environment_.pictures->make(
        *maker, stream->second->lease(), surface_,
        [mailbox = mailbox_, connection, number](session::PictureReport report) {
            mailbox->yield(I::Pipeline{connection, number, std::move(report)});
        });
    if (adopted->picture) {
        adopted->picture->pipeline->stop(pipeline.get());
    }
    pipeline->updateClockOffset(clockOffsets_.estimate());
    if (hasTiles) {
        pipeline->resizeOverlay(stageTile(configured));
    }
    pipeline->configure(configured);
    adopted->picture = DisplaySessionConnection::Picture{pipeline, number, *maker, configured, hasTiles};
    pictureOwner_ = std::move(pipeline);
}

void DisplaySession::stopPicture(DisplaySessionConnection& connection) {
    connection.picture->pipeline->stop(nullptr);
    // A stopped pipeline has nothing left to show: it is not kept for a later removal of the
    // picture, which the surface's own presenter does.
    if (pictureOwner_ == connection.picture->pipeline) {
        pictureOwner_.reset();
    }
    connection.picture.reset();
}

PixelSize DisplaySession::stageTile(const session::AnnouncedStream& stream) const {
    if (panel_ && panel_->surfacePixelSize.width >= 1 && panel_->surfacePixelSize.height >= 1) {
        return panel_->surfacePixelSize;
    }
    return stream.profile.raster;
}

void DisplaySession::refuseStream(const session::AnnouncedStream& stream, const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    send(adopted->handshake->unsupportedStreamRefusal(), connection);
    log().warning(LogCategory::displaySession, "stream " + std::to_string(stream.generation.value()) + " refused on " +
                                                   connection.uuidString() + ": " + streamDescription(stream.profile) +
                                                   " is not offered or exceeds this panel");
}

void DisplaySession::restateFrameLimit(DisplaySessionConnection& connection) {
    const auto stated = connection.handshake->statedFrameLimit();
    if (!stated) {
        return;
    }
    const auto announced = connection.announced ? std::optional(connection.announced->generation) : std::nullopt;
    if (const auto applied = connection.frameLimit.stated(*stated, announced)) {
        limitFrames(connection, *applied);
    }
}

void DisplaySession::limitFrames(DisplaySessionConnection& connection, std::uint32_t limit) {
    for (auto& [index, stream] : connection.streams) {
        stream->limitFrames(limit);
    }
}

asio::awaitable<void> DisplaySession::pipelineReported(const session::PictureReport& report, int number,
                                                       const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted || !adopted->picture || adopted->picture->number != number) {
        co_return;
    }
    if (const auto* shown = std::get_if<P::FirstFrameShown>(&report)) {
        awaitsFirstFrame_ = false;
        adopted->firstPicture = DisplaySessionConnection::FirstPicture{shown->generation, shown->sequence};
        if (const auto lower = adopted->frameLimit.firstFrameShown(shown->generation)) {
            limitFrames(*adopted, *lower);
        }
        co_await reduce(E::FirstFrameShown{connection, shown->generation});
    } else if (const auto* needed = std::get_if<P::PictureNeeded>(&report)) {
        send(wire::PictureRequest{needed->reason}, connection);
    } else if (const auto* rejected = std::get_if<P::AssemblerRejected>(&report)) {
        log().error(LogCategory::displaySession,
                    "the announced stream cannot be shown on " + connection.uuidString() + ": " + rejected->failure);
        send(adopted->handshake->unsupportedStreamRefusal(), connection);
    } else if (const auto* closed = std::get_if<P::StreamClosed>(&report)) {
        if (pictureOwner_ == adopted->picture->pipeline) {
            pictureOwner_.reset();
        }
        adopted->picture.reset();
        if (const auto stream = adopted->streams.find(0); stream != adopted->streams.end()) {
            if (auto receiver = stream->second->close()) {
                receiver->close();
            }
            adopted->streams.erase(stream);
        }
        log().info(LogCategory::displaySession,
                   "picture stream of " + connection.uuidString() + " closed: " + closed->cause.description());
    } else if (const auto* tiles = std::get_if<P::TilesReceived>(&report)) {
        wire::TilesReceived received;
        received.generation = static_cast<std::uint32_t>(tiles->generation.value());
        received.sequence = tiles->sequence.value();
        send(received, connection);
    } else if (std::holds_alternative<P::PictureFailed>(report)) {
        log().error(LogCategory::displaySession, "the picture of " + connection.uuidString() +
                                                     " cannot be shown, not even from a frame that stands alone");
        co_await reduce(E::PictureFailed{connection});
    }
}

void DisplaySession::configureReceiver(const ConnectionID& connection, CaptureGeneration generation) {
    auto* adopted = find(connection);
    if (!adopted || !adopted->announced || adopted->announced->generation != generation) {
        return;
    }
    adopted->configured = adopted->announced;
    const StreamProfile& profile = adopted->configured->profile;
    std::string suffix;
    if (panel_ && !panel_->isNativeModeActive) {
        suffix = panel_->losesSharpnessToScaledMode(profile.raster) ? ", not pixel-exact in the scaled mode"
                                                                    : ", 1:1 onto the scaled mode's backing store";
    }
    log().info(LogCategory::displaySession, "stream " + std::to_string(generation.value()) + " on " +
                                                connection.uuidString() + ": " + streamDescription(profile) + " at " +
                                                std::string(toToken(profile.level)) + suffix);
    startPicture(connection);
}

void DisplaySession::confirmFrameAccepted(const ConnectionID& connection, CaptureGeneration generation) {
    const auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    const FrameSequenceNumber sequence = adopted->firstPicture && adopted->firstPicture->generation == generation
                                             ? adopted->firstPicture->sequence
                                             : FrameSequenceNumber::first();
    wire::FrameAccepted accepted;
    accepted.generation = static_cast<std::uint32_t>(generation.value());
    accepted.sequence = sequence.value();
    send(accepted, connection);
    const auto views = adopted->handshake->linkViews();
    const auto profile = adopted->picture ? std::optional(adopted->picture->stream.profile) : std::nullopt;
    summary_.confirmFirstFrame(clock().now(), views ? views->first : LinkKind::unknown,
                               views ? std::optional(views->second) : std::nullopt, profile,
                               adopted->connection->securityMode() == ConnectionSecurityMode::sealed);
    log().info(LogCategory::displaySession, "first frame " + std::to_string(sequence.value()) + " of generation " +
                                                std::to_string(generation.value()) + " accepted on " +
                                                connection.uuidString());
}

void DisplaySession::removePicture() {
    if (pictureOwner_) {
        pictureOwner_->removePicture();
    } else if (surface_) {
        surface_->presenter().flush(true);
    }
}

void DisplaySession::panelChanged(const std::optional<DisplayPanel>& panel) {
    panel_ = panel;
    for (const auto& id : connectionIDs()) {
        stateFacts(id);
    }
    for (auto& [id, connection] : connections_) {
        if (connection.picture && connection.picture->hasTiles) {
            connection.picture->pipeline->resizeOverlay(stageTile(connection.picture->stream));
        }
    }
}

void DisplaySession::syncTileStream() {
    if (!environment_.tileStreams) {
        return;
    }
    bool carriesTiles = false;
    bool runsFull = false;
    for (const auto& [id, connection] : connections_) {
        if (!connection.picture) {
            continue;
        }
        if (const auto& layer = connection.picture->stream.profile.tileLayer) {
            carriesTiles = true;
            runsFull = runsFull || layer->mode() == TileLayerMode::full;
        }
    }
    if (carriesTiles == reportsTileStream_ && runsFull == reportsFullStream_) {
        return;
    }
    reportsTileStream_ = carriesTiles;
    reportsFullStream_ = runsFull;
    environment_.tileStreams(computer_, carriesTiles, runsFull);
}

} // namespace ov

#include "application/session/DisplaySession.h"

#include "ports/stage/StageSurface.h"

namespace ov {

namespace {
namespace I = SessionInputs;
namespace E = SessionEvents;
namespace P = session::PictureReports;
} // namespace

void DisplaySession::streamArrived(std::shared_ptr<FrameReceiver> receiver, const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        receiver->close();
        return;
    }
    const std::uint8_t index = receiver->streamIndex();
    if (const auto earlier = adopted->streams.find(index); earlier != adopted->streams.end()) {
        if (speedTest_ && speedTest_->connection == connection && speedTest_->start.stream == index &&
            speedTest_->recorder) {
            // The bursts' stream was replaced: what it timed is all the test gets.
            finishSpeedTest(wire::WireSpeedTestOutcome::cancelled, speedTest_->recorder->stop());
        }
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
    if (const auto limits = adopted->handshake->tileLimits()) {
        stream->admitTiles(*limits);
    }
    if (speedTest_ && speedTest_->connection == connection && speedTest_->start.stream == index &&
        !speedTest_->recorder) {
        beginBursts();
    }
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
        send(adopted->handshake->unsupportedStreamRefusal(), connection);
        log().warning(LogCategory::displaySession, "stream " + std::to_string(configured.generation.value()) +
                                                       " refused on " + connection.uuidString() +
                                                       ": it is not offered or exceeds this panel");
        return;
    }
    if (adopted->picture && adopted->picture->maker == *maker) {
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
    pipeline->configure(configured);
    adopted->picture = DisplaySessionConnection::Picture{pipeline, number, *maker, configured};
    pictureOwner_ = std::move(pipeline);
}

void DisplaySession::stopPicture(DisplaySessionConnection& connection) {
    connection.picture->pipeline->stop(nullptr);
    connection.picture.reset();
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
        co_await reduce(E::FirstFrameShown{connection, shown->generation});
    } else if (const auto* needed = std::get_if<P::PictureNeeded>(&report)) {
        send(wire::PictureRequest{needed->reason}, connection);
    } else if (const auto* rejected = std::get_if<P::AssemblerRejected>(&report)) {
        log().error(LogCategory::displaySession,
                    "the announced stream cannot be shown on " + connection.uuidString() + ": " + rejected->failure);
        send(adopted->handshake->unsupportedStreamRefusal(), connection);
    } else if (const auto* closed = std::get_if<P::StreamClosed>(&report)) {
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
    log().info(LogCategory::displaySession,
               "stream " + std::to_string(generation.value()) + " on " + connection.uuidString() + " configured");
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
}

} // namespace ov

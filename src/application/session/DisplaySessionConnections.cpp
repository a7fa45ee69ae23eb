#include "application/session/DisplaySession.h"

#include "core/analytics/AnalyticsEvent.h"
#include "core/common/EnumTokens.h"
#include "ports/frame/FramePath.h"
#include "ports/camera/CameraSender.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "ports/files/FilesConnection.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/sound/SoundPorts.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {

namespace {
namespace I = SessionInputs;
namespace E = SessionEvents;

/// Forwards each element of one of the peer connection's incoming streams to the mailbox until
/// the stream ends or the task is cancelled.
template <class Port, class MakeInput>
asio::awaitable<void> forwardIncoming(AsyncQueue<std::shared_ptr<Port>>& incoming,
                                      std::shared_ptr<DisplayPeerConnection> keepAlive,
                                      std::shared_ptr<DisplaySessionMailbox> mailbox, MakeInput makeInput) {
    for (;;) {
        std::error_code error;
        auto next = co_await incoming.next(asio::redirect_error(asio::use_awaitable, error));
        if (error || !next) {
            co_return;
        }
        mailbox->yield(makeInput(std::move(*next)));
    }
    (void)keepAlive;
}
} // namespace

// GCC 12 at -O2 pairs the coroutine frame's sized delete (asio's own operator delete) with the
// wrong allocation function after inlining this coroutine: a false alarm of that compiler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<void> DisplaySession::adopt(GreetedConnection& greeted) {
    if (state_.isEnded()) {
        beginLifetime();
    }
    const ConnectionID id = greeted.id;
    DisplaySessionConnection connection;
    connection.connection = greeted.connection;
    connection.handshake = std::move(greeted.handshake);
    connection.lastHeard = std::move(greeted.lastHeard);
    auto& peer = *greeted.connection;
    connection.intake = spawnTask(strand(), [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
        co_await forwardIncoming(peer->incomingVideoStreams(), peer, mailbox, [id](std::shared_ptr<FrameReceiver> r) {
            return DisplaySessionInput(I::VideoStream{id, std::move(r)});
        });
    });
    connection.microphoneIntake =
        spawnTask(strand(), [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingMicrophoneConnections(), peer, mailbox,
                                     [id](std::shared_ptr<MicrophoneSender> s) {
                                         return DisplaySessionInput(I::MicrophoneConnection{id, std::move(s)});
                                     });
        });
    connection.soundIntake =
        spawnTask(strand(), [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingSoundConnections(), peer, mailbox,
                                     [id](std::shared_ptr<SoundReceiver> r) {
                                         return DisplaySessionInput(I::SoundConnection{id, std::move(r)});
                                     });
        });
    connection.cameraIntake =
        spawnTask(strand(), [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingCameraConnections(), peer, mailbox,
                                     [id](std::shared_ptr<CameraSender> s) {
                                         return DisplaySessionInput(I::Camera{id, std::move(s)});
                                     });
        });
    connection.filesIntake =
        spawnTask(strand(), [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingFilesConnections(), peer, mailbox,
                                     [id](std::shared_ptr<FilesConnection> f) {
                                         return DisplaySessionInput(I::Files{id, std::move(f)});
                                     });
        });
    connection.clipboardIntake =
        spawnTask(strand(), [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingClipboardChannels(), peer, mailbox,
                                     [id](std::shared_ptr<ClipboardChannel> c) {
                                         return DisplaySessionInput(I::ClipboardChannel{id, std::move(c)});
                                     });
        });
    (void)peer;
    connections_.insert_or_assign(id, std::move(connection));
    log().info(LogCategory::displaySession,
               "connection " + id.uuidString() + " of Computer " + computer_.uuidString() + " adopted");
    co_await receive(greeted.greeting, id, greeted.arrival);
}
#pragma GCC diagnostic pop

void DisplaySession::beginLifetime() {
    state_ = DisplaySessionState(environment_.build, environment_.device, cable_, environment_.computerWake != nullptr);
    ++lifetime_;
    isDormant_ = false;
    panel_.reset();
    statedPanel_.reset();
    clockOffsets_.reset();
    cursorClock_ = CursorClockMapping();
    summary_ = SessionSummaryFacts();
    soundMargin_.reset();
    mailbox_->setDormant(false);
}

asio::awaitable<void> DisplaySession::connectionClosed(const ConnectionID& connection,
                                                       const ConnectionClosureCause& cause) {
    if (!isAdopted(connection)) {
        co_return;
    }
    log().info(LogCategory::displaySession, "connection " + connection.uuidString() + " closed: " + cause.description());
    co_await reduce(E::ConnectionEnded{connection, sessionConnectionFailure(cause)});
    forget(connection);
}

void DisplaySession::close(const ConnectionID& connection, ConnectionCloseReason reason) {
    auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    auto peer = adopted->connection;
    auto farewell = farewells_.extract(connection);
    if (farewell.empty()) {
        peer->close(reason);
    } else {
        const MonotonicInstant deadline = clock().now() + FarewellTiming::sendLimit;
        // Closings that already ended leave the table here; `farewellsDelivered` waits for the rest.
        std::erase_if(farewellClosures_, [](const auto& entry) { return entry.second.isFinished(); });
        farewellClosures_.insert_or_assign(
            connection, spawnTask(strand(), [peer, reason, connection, delivery = std::move(farewell.mapped()), deadline,
                                             clock = environment_.clock, log = environment_.log,
                                             executor = strand()]() -> asio::awaitable<void> {
                const auto outcome = co_await delivery.wait(deadline, *clock, executor);
                if (outcome.kind == FarewellDelivery::Outcome::Kind::late) {
                    // Closing now may drop what is still queued: the computer may never hear it.
                    log->warning(LogCategory::displaySession,
                                 std::string(wire::toToken(delivery.kind())) + " not written on " +
                                     connection.uuidString() + " within " +
                                     std::to_string(FarewellTiming::sendLimit.nanoseconds() / 1'000'000) +
                                     " ms; the connection closes without it");
                } else if (outcome.kind == FarewellDelivery::Outcome::Kind::failed) {
                    log->warning(LogCategory::displaySession,
                                 std::string(wire::toToken(delivery.kind())) + " not written on " +
                                     connection.uuidString() + ": " + outcome.failure +
                                     "; the connection closes without it");
                }
                peer->close(reason);
            }));
    }
    forget(connection);
}

void DisplaySession::forget(const ConnectionID& connection) {
    auto node = connections_.extract(connection);
    if (node.empty()) {
        return;
    }
    auto& removed = node.mapped();
    removed.cancelIntakes();
    dropSpeedTest(connection);
    if (sound_ && sound_->connection == connection) {
        endSound();
    }
    pictures_.forget(connection);
    if (removed.microphone) {
        removed.microphone->close();
    }
    if (const auto hub = environment_.desktopControl) {
        startDetached([hub, computer = computer_, connection]() -> asio::awaitable<void> {
            co_await hub->release(computer, connection);
        });
    }
    mailbox_->release();
}

asio::awaitable<void> DisplaySession::farewellsDelivered() {
    std::vector<TaskHandle<void>> closings;
    for (const auto& [id, task] : farewellClosures_) {
        closings.push_back(task.handle());
    }
    for (const auto& closing : closings) {
        std::error_code error;
        co_await closing.finished(asio::redirect_error(asio::use_awaitable, error));
    }
    std::erase_if(farewellClosures_, [](const auto& entry) { return entry.second.isFinished(); });
}

void DisplaySession::recordEnd(DisplaySessionEndCause cause) {
    log().info(LogCategory::displaySession,
               "session of Computer " + computer_.uuidString() + " ended: " + std::string(toToken(cause)));
    // A display that is also watched remotely keeps its sessions out of analytics.
    if (environment_.offersRemote || !environment_.analytics) {
        return;
    }
    const auto figures = summary_.endFigures(cause, clock().now());
    environment_.analytics(AnalyticsEvent::displaySessionEnded(DisplaySessionSummary::make(
        figures.link, figures.quality, figures.length, figures.endCause, figures.framesPerSecond, figures.latency,
        board_->computersShowingPicture(), figures.sound, figures.encrypted, figures.encoding)));
}

void DisplaySession::deliverFarewell(const wire::ControlMessage& message, const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    try {
        farewells_.insert_or_assign(connection, FarewellDelivery(message, *adopted->connection));
    } catch (const ControlSendFailure& failure) {
        log().warning(LogCategory::displaySession, std::string(wire::toToken(message.kind())) + " not sent on " +
                                                       connection.uuidString() + ": " + failure.what());
    }
}

bool DisplaySession::send(const wire::ControlMessage& message, const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        return false;
    }
    try {
        adopted->connection->send(message);
        return true;
    } catch (const ControlSendFailure& failure) {
        log().warning(LogCategory::displaySession, std::string(wire::toToken(message.kind())) + " not sent on " +
                                                       connection.uuidString() + ": " + failure.what());
        return false;
    }
}

bool DisplaySession::sendStatement(const wire::ControlMessage& message, const ConnectionID& connection) {
    if (send(message, connection)) {
        return true;
    }
    if (auto* adopted = find(connection)) {
        adopted->handshake->statementNotSent(message.kind());
    }
    return false;
}

} // namespace ov

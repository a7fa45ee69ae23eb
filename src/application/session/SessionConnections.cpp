#include "application/session/SessionConnections.h"

#include "ports/camera/CameraSender.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "ports/files/FilesConnection.h"
#include "ports/frame/FramePath.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/sound/SoundPorts.h"

#include <fmt/format.h>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <string>

namespace ov {

namespace {
namespace I = SessionInputs;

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

void DisplaySessionConnection::cancelIntakes() {
    intake.cancel();
    soundIntake.cancel();
    microphoneIntake.cancel();
    cameraIntake.cancel();
    filesIntake.cancel();
    clipboardIntake.cancel();
}

SessionConnections::SessionConnections(asio::any_io_executor strand, std::shared_ptr<ClockService> clock,
                                       std::shared_ptr<LogSink> log, std::shared_ptr<DisplaySessionMailbox> mailbox,
                                       SessionConnectionsHost& host)
    : strand_(std::move(strand)), clock_(std::move(clock)), log_(std::move(log)), mailbox_(std::move(mailbox)),
      host_(host) {}

// GCC 12 at -O2 pairs the coroutine frame's sized delete (asio's own operator delete) with the
// wrong allocation function after inlining these coroutines: a false alarm of that compiler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
ConnectionID SessionConnections::adopt(GreetedConnection& greeted) {
    const ConnectionID id = greeted.id;
    DisplaySessionConnection connection;
    connection.connection = greeted.connection;
    connection.handshake = std::move(greeted.handshake);
    connection.lastHeard = std::move(greeted.lastHeard);
    connection.intake =
        spawnTask(strand_, [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingVideoStreams(), peer, mailbox,
                                     [id](std::shared_ptr<FrameReceiver> r) {
                                         return DisplaySessionInput(I::VideoStream{id, std::move(r)});
                                     });
        });
    connection.microphoneIntake =
        spawnTask(strand_, [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingMicrophoneConnections(), peer, mailbox,
                                     [id](std::shared_ptr<MicrophoneSender> s) {
                                         return DisplaySessionInput(I::MicrophoneConnection{id, std::move(s)});
                                     });
        });
    connection.soundIntake =
        spawnTask(strand_, [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingSoundConnections(), peer, mailbox,
                                     [id](std::shared_ptr<SoundReceiver> r) {
                                         return DisplaySessionInput(I::SoundConnection{id, std::move(r)});
                                     });
        });
    connection.cameraIntake =
        spawnTask(strand_, [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingCameraConnections(), peer, mailbox,
                                     [id](std::shared_ptr<CameraSender> s) {
                                         return DisplaySessionInput(I::Camera{id, std::move(s)});
                                     });
        });
    connection.filesIntake =
        spawnTask(strand_, [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingFilesConnections(), peer, mailbox,
                                     [id](std::shared_ptr<FilesConnection> f) {
                                         return DisplaySessionInput(I::Files{id, std::move(f)});
                                     });
        });
    connection.clipboardIntake =
        spawnTask(strand_, [peer = greeted.connection, mailbox = mailbox_, id]() -> asio::awaitable<void> {
            co_await forwardIncoming(peer->incomingClipboardChannels(), peer, mailbox,
                                     [id](std::shared_ptr<ClipboardChannel> c) {
                                         return DisplaySessionInput(I::ClipboardChannel{id, std::move(c)});
                                     });
        });
    table_.insert_or_assign(id, std::move(connection));
    return id;
}

void SessionConnections::close(const ConnectionID& connection, ConnectionCloseReason reason) {
    auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    auto peer = adopted->connection;
    auto farewell = farewells_.extract(connection);
    if (farewell.empty()) {
        peer->close(reason);
    } else {
        const MonotonicInstant deadline = clock_->now() + FarewellTiming::sendLimit;
        // Closings that already ended leave the table here; `farewellsDelivered` waits for the rest.
        std::erase_if(farewellClosures_, [](const auto& entry) { return entry.second.isFinished(); });
        farewellClosures_.insert_or_assign(
            connection,
            spawnTask(strand_,
                      [peer, reason, connection, delivery = std::move(farewell.mapped()), deadline, clock = clock_,
                       log = log_, executor = strand_]() -> asio::awaitable<void> {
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
#pragma GCC diagnostic pop

void SessionConnections::forget(const ConnectionID& connection) {
    auto node = table_.extract(connection);
    if (node.empty()) {
        return;
    }
    auto& removed = node.mapped();
    if (removed.unsentMessages > 1) {
        log_->info(LogCategory::displaySession, fmt::format("{} more messages were not sent on {} before it was forgotten",
                                                            removed.unsentMessages - 1, connection.uuidString()));
    }
    removed.cancelIntakes();
    host_.connectionForgotten(connection, removed);
    mailbox_->release();
}

asio::awaitable<void> SessionConnections::farewellsDelivered() {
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

void SessionConnections::deliverFarewell(const wire::ControlMessage& message, const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    try {
        farewells_.insert_or_assign(connection, FarewellDelivery(message, *adopted->connection));
    } catch (const ControlSendFailure& failure) {
        log_->warning(LogCategory::displaySession, std::string(wire::toToken(message.kind())) + " not sent on " +
                                                       connection.uuidString() + ": " + failure.what());
    }
}

bool SessionConnections::send(const wire::ControlMessage& message, const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        return false;
    }
    try {
        adopted->connection->send(message);
        return true;
    } catch (const ControlSendFailure& failure) {
        if (adopted->unsentMessages++ == 0) {
            log_->warning(LogCategory::displaySession, std::string(wire::toToken(message.kind())) + " not sent on " +
                                                           connection.uuidString() + ": " + failure.what());
        }
        return false;
    }
}

bool SessionConnections::sendStatement(const wire::ControlMessage& message, const ConnectionID& connection) {
    if (send(message, connection)) {
        return true;
    }
    if (auto* adopted = find(connection)) {
        adopted->handshake->statementNotSent(message.kind());
    }
    return false;
}

std::vector<ComputerLink> SessionConnections::links(const ConnectionID& first) const {
    std::vector<const DisplaySessionConnection*> ordered;
    if (const auto found = table_.find(first); found != table_.end()) {
        ordered.push_back(&found->second);
    }
    for (const auto& [id, connection] : table_) {
        if (id != first) {
            ordered.push_back(&connection);
        }
    }
    std::vector<ComputerLink> links;
    for (const auto* connection : ordered) {
        const auto address = connection->connection->peerAddress();
        const auto interface = connection->connection->interface();
        if (address && interface) {
            links.push_back(ComputerLink{*address, *interface});
        }
    }
    return links;
}

void SessionConnections::stop() {
    for (auto& [id, connection] : table_) {
        connection.cancelIntakes();
    }
    for (auto& [id, closing] : farewellClosures_) {
        closing.cancel();
    }
}

DisplaySessionConnection* SessionConnections::find(const ConnectionID& connection) {
    const auto found = table_.find(connection);
    return found == table_.end() ? nullptr : &found->second;
}

const DisplaySessionConnection* SessionConnections::find(const ConnectionID& connection) const {
    const auto found = table_.find(connection);
    return found == table_.end() ? nullptr : &found->second;
}

std::vector<ConnectionID> SessionConnections::ids() const {
    std::vector<ConnectionID> ids;
    ids.reserve(table_.size());
    for (const auto& [id, connection] : table_) {
        ids.push_back(id);
    }
    return ids;
}

} // namespace ov

/*
 * Runs one connection's receive loop as a coroutine beside a timer that closes the connection when
 * no greeting comes. Messages before the greeting are dropped; an accepted greeting creates the
 * inbox and starts routing as a separate task, so the loop keeps reading while a session is being
 * found. A non-null `inbox_` is the state that `receive` and the end of `read` branch on. Closing
 * the connection does not itself leave the loop: that takes a Closed event or the end of the event
 * stream.
 */
#include "application/registry/GreetingReader.h"

#include "core/logging/ComputerLog.h"
#include "core/session/ReconnectPolicy.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/StreamAnnouncement.h"

#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace ov {

namespace {
constexpr LogCategory readerLog = LogCategory::displaySession;
} // namespace

GreetingReader::GreetingReader(Routing routing, ConnectionID id, std::shared_ptr<DisplayPeerConnection> connection,
                               AdmissionHandshake handshake, std::shared_ptr<ClockService> clock,
                               std::shared_ptr<LogSink> log, asio::any_io_executor pool)
    : routing_(std::move(routing)), id_(id), connection_(std::move(connection)), handshake_(std::move(handshake)),
      clock_(std::move(clock)), log_(std::move(log)), pool_(std::move(pool)) {}

asio::awaitable<void> GreetingReader::read() {
    // Started before the first event is awaited, so a peer that sends nothing at all is timed too.
    Task<void> deadline = closeUnlessGreeted();
    std::optional<ConnectionClosureCause> cause;
    auto& events = connection_->events();
    while (!cause) {
        auto event = co_await events.next(asio::use_awaitable);
        if (!event) {
            break;
        }
        if (auto* received = std::get_if<PeerConnectionEvent::Received>(&event->value)) {
            receive(std::move(received->message), deadline);
        } else if (auto* skipped = std::get_if<PeerConnectionEvent::SkippedUnknownMessage>(&event->value)) {
            // `second` is true only for a kind not yet in the set: skipped kinds 7, 7 and 9 give
            // two log lines, not three.
            if (reportedKinds_.insert(skipped->kind).second) {
                log_->info(readerLog, fmt::format("skipped message kind {} of {} bytes on {}", skipped->kind,
                                                    skipped->length, id_.description()));
            }
        } else if (auto* viability = std::get_if<PeerConnectionEvent::ViabilityChanged>(&event->value)) {
            log_->debug(readerLog, fmt::format("connection {} viable: {}", id_.description(), viability->isViable));
        } else if (auto* closed = std::get_if<PeerConnectionEvent::Closed>(&event->value)) {
            cause = closed->cause;
        }
    }
    // The stream can end without a Closed event; the session still needs a cause, so that counts
    // as the peer's ending.
    if (!cause) {
        cause = ConnectionClosureCause::endedByPeer();
    }
    // An ungreeted connection has no inbox and no session to tell. Otherwise the end takes the
    // same way as the messages, submitted after the last of them.
    if (inbox_) {
        inbox_->submit({RoutedSessionInput::Closed{id_, *cause}});
    }
    deadline.cancel();
    auto ending = routing_.ended(id_);
    co_await std::move(ending);
}

Task<void> GreetingReader::closeUnlessGreeted() {
    const auto until = clock_->now() + ReconnectPolicy::greetingDeadline;
    // The lambda holds copies of what it uses and not `this`, so it does not depend on the
    // reader's lifetime. `until` is fixed beforehand, so a late start of the task does not
    // lengthen the wait.
    return spawnTask(asio::make_strand(pool_), [clock = clock_, log = log_, connection = connection_, id = id_,
                                                until]() -> asio::awaitable<void> {
        co_await clock->sleep(until);
        log->warning(readerLog, "connection " + id.description() + " closed: no greeting in time");
        connection->close(ConnectionCloseReason::peerSilent);
    });
}

void GreetingReader::receive(ReceivedControlMessage message, Task<void>& deadline) {
    if (inbox_) {
        if (message.message().as<wire::StreamAnnouncement>()) {
            heard_->announced.store(true, std::memory_order_relaxed);
        } else if (message.message().as<wire::SleepNotice>()) {
            heard_->saidItSleeps.store(true, std::memory_order_relaxed);
        } else if (message.message().as<wire::WakeNotice>()) {
            heard_->saidItSleeps.store(false, std::memory_order_relaxed);
        }
        // The mark never moves back: with 50 held, an arrival of 40 leaves 50. The routed
        // connection shares this value, hence the lock.
        lastHeard_->withLock([&](MonotonicInstant& heard) { heard = std::max(heard, message.arrival); });
        if (!inbox_->submit({RoutedSessionInput::Message{id_, std::move(message.decoded.message), message.arrival}})) {
            log_->warning(readerLog, "connection " + id_.description() +
                                           " closed: it sent too much before it was routed");
            connection_->close(ConnectionCloseReason::protocolViolation);
        }
        return;
    }
    // Nothing reaches a session before the computer has said who it is.
    const auto* greeting = message.message().as<wire::ComputerGreeting>();
    if (!greeting) {
        return;
    }
    // The timer stops before the greeting is judged; `greeted` closes a connection it rejects with
    // its own reason.
    deadline.cancel();
    greeted(*greeting, std::move(message));
}

void GreetingReader::greeted(const wire::ComputerGreeting& greeting, ReceivedControlMessage message) {
    const auto facts = admission::computerFacts(greeting);
    if (!facts) {
        connection_->close(ConnectionCloseReason::protocolViolation);
        return;
    }
    // From now on the listener keeps this connection's place for its computer, and what the
    // session's connections make this display write is that computer's, charged to this address.
    auto computerLog = ComputerLog::of(log_, facts->peer.installationID);
    connection_->markGreeted(computerLog);
    lastHeard_ = std::make_shared<LockedValue<MonotonicInstant>>(message.arrival);
    // The greeting travels inside the routed connection; the inbox carries only what follows it.
    RoutedConnection routed{id_,
                            connection_,
                            handshake_,
                            std::move(message.decoded.message),
                            lastHeard_,
                            message.arrival,
                            std::move(computerLog)};
    inbox_ = std::make_shared<RoutingInbox>();
    heard_ = std::make_shared<HeardOnConnection>();
    // The task shares the inbox instead of capturing `this`. Messages submitted while `route` is
    // awaited are already in the inbox's hands when `deliver` brings the outcome, which is null
    // for a refused connection.
    spawnTask(asio::make_strand(pool_), [route = routing_.route, inbox = inbox_, routed = std::move(routed),
                                         peer = facts->peer.remembered(),
                                         heard = std::shared_ptr<const HeardOnConnection>(heard_)]() mutable
                                         -> asio::awaitable<void> {
        auto routing = route(std::move(routed), std::move(peer), std::move(heard));
        std::shared_ptr<RoutedSession> session = co_await std::move(routing);
        inbox->deliver(std::move(session));
    }).release();
}

} // namespace ov

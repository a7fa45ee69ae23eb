#pragma once

#include "application/registry/AdmissionHandshake.h"
#include "application/registry/RoutedSession.h"
#include "application/registry/RoutingInbox.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/logging/LogSink.h"
#include "core/peer/RememberedPeer.h"
#include "core/time/MonotonicInstant.h"
#include "ports/connection/PeerConnection.h"
#include "ports/listener/DisplayPeerConnection.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace ov {

/// What the reader of one greeted connection has heard that the registry judges its computer by:
/// raised by the reader as the messages come, read on the registry's strand.
struct HeardOnConnection {
    /// The computer announced a stream.
    std::atomic<bool> announced{false};
    /// The computer's last notice said it sleeps; a wake notice takes it back.
    std::atomic<bool> saidItSleeps{false};
};

/// Reads one admitted connection until it ends: waits at most the greeting deadline for the
/// computer's greeting, starts routing the greeted connection and then carries every message and
/// the end to the session through the connection's inbox.
///
/// Promises: nothing reaches a session before the greeting; a connection that does not greet in
/// `ReconnectPolicy::greetingDeadline` is closed as silent, one whose greeting names no computer
/// or that sends too much before it is routed as a protocol violation; a connection whose greeting
/// names a computer is marked greeted before it is routed; `Routing::ended` is awaited once, last. Thread rules: `read` runs as one task on a strand of `pool`; the routing and the end
/// hop onto the registry's strand through `Routing`.
class GreetingReader {
public:
    /// What the reader asks of the registry that admitted its connection.
    struct Routing {
        /// Routes a greeted connection to the session of its computer; null when refused or once
        /// the registry has gone.
        std::function<asio::awaitable<std::shared_ptr<RoutedSession>>(
            RoutedConnection connection, RememberedPeer peer, std::shared_ptr<const HeardOnConnection> heard)>
            route;
        /// The reader has ended: its connection leaves the registry's books.
        std::function<asio::awaitable<void>(ConnectionID connection)> ended;
    };

    GreetingReader(Routing routing, ConnectionID id, std::shared_ptr<DisplayPeerConnection> connection,
                   AdmissionHandshake handshake, std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                   asio::any_io_executor pool);

    asio::awaitable<void> read();

private:
    Task<void> closeUnlessGreeted();
    void receive(ReceivedControlMessage message, Task<void>& deadline);
    void greeted(const wire::ComputerGreeting& greeting, ReceivedControlMessage message);

    Routing routing_;
    ConnectionID id_;
    std::shared_ptr<DisplayPeerConnection> connection_;
    AdmissionHandshake handshake_;
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    asio::any_io_executor pool_;
    std::set<std::uint16_t> reportedKinds_;
    std::shared_ptr<RoutingInbox> inbox_;
    std::shared_ptr<LockedValue<MonotonicInstant>> lastHeard_;
    std::shared_ptr<HeardOnConnection> heard_;
};

} // namespace ov

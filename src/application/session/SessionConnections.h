#pragma once

#include "application/devices/ComputerLink.h"
#include "application/handshake/ConnectionFrameLimit.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/DisplaySessionMailbox.h"
#include "application/session/FarewellDelivery.h"
#include "application/session/PicturePipeline.h"
#include "application/session/SessionHandshake.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/logging/LogSink.h"
#include "core/session/ReconnectPolicy.h"
#include "core/wake/WakeTarget.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "wire/control/ControlMessage.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// One adopted connection of the computer and what the session keeps for it.
struct DisplaySessionConnection {
    /// Shared with the registry and the transport, and kept by the intakes while they unwind.
    std::shared_ptr<DisplayPeerConnection> connection;
    /// Shared: a message's handling keeps it across its waits, in which the connection may be forgotten.
    std::shared_ptr<session::SessionHandshake> handshake;
    /// Shared: the registry's reader stamps it on its own strand.
    std::shared_ptr<LockedValue<MonotonicInstant>> lastHeard;
    std::optional<session::AnnouncedStream> announced;
    std::optional<session::AnnouncedStream> configured;
    std::optional<std::uint64_t> cursorSequence;
    /// How the computer said it is woken, as stated on this connection (sealed ones only).
    std::optional<ComputerWakeStatement> computerWakeStatement;
    /// The frame length limit of every stream of the connection.
    ConnectionFrameLimit frameLimit;
    bool hasLastingPicture = false;
    /// Messages that could not be sent on it: the first is logged, the rest are counted and told
    /// once when the connection is forgotten (a connection that cannot take its writes fails every
    /// one of them, and a flood of replies must not flood the log).
    std::int64_t unsentMessages = 0;
    Task<void> intake;
    Task<void> soundIntake;
    Task<void> microphoneIntake;
    Task<void> cameraIntake;
    Task<void> filesIntake;
    Task<void> clipboardIntake;

    void cancelIntakes();
};

/// What the table of connections asks of the session that owns it.
class SessionConnectionsHost {
public:
    /// `connection` left the table (its intakes cancelled): what the session and its other parts
    /// keep for it ends now, before the mailbox is told the connection is gone.
    virtual void connectionForgotten(const ConnectionID& connection, DisplaySessionConnection& removed) = 0;

protected:
    ~SessionConnectionsHost() = default;
};

/// The computer's adopted connections: their table, what each one brings in (video, sound,
/// microphone, camera, files and clipboard, each forwarded to the mailbox as an input), what is
/// sent on them, and the farewells written before they close.
///
/// Promises: a connection leaves the table only through `forget` (or `close`, which forgets it),
/// and the host hears of each one exactly once; a farewell is written before its connection closes,
/// or the connection closes `FarewellTiming::sendLimit` after the close at the latest; a message
/// that cannot be sent is logged, never thrown. Not thread-safe: the session calls it on its strand,
/// where its intakes and closings run too. `host` is the session and outlives this; `stop` cancels
/// every task it started.
class SessionConnections {
public:
    using Table = std::map<ConnectionID, DisplaySessionConnection>;

    SessionConnections(asio::any_io_executor strand, std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                       std::shared_ptr<DisplaySessionMailbox> mailbox, SessionConnectionsHost& host);

    /// Takes the greeted connection into the table (replacing one of the same id) and starts
    /// forwarding what it brings in; returns its id.
    ConnectionID adopt(GreetedConnection& greeted);
    /// Closes the connection, after its farewell where one is being delivered, and forgets it.
    void close(const ConnectionID& connection, ConnectionCloseReason reason);
    void forget(const ConnectionID& connection);
    /// Returns once every farewell closing started so far has ended.
    asio::awaitable<void> farewellsDelivered();
    /// Starts writing `message` as the connection's farewell; its closing waits for it.
    void deliverFarewell(const wire::ControlMessage& message, const ConnectionID& connection);
    /// False (and a warning logged) when the message could not be sent.
    bool send(const wire::ControlMessage& message, const ConnectionID& connection);
    /// Sends a statement the handshake recorded as stated; one that cannot be sent is taken back,
    /// so that it is stated again at the next occasion.
    bool sendStatement(const wire::ControlMessage& message, const ConnectionID& connection);
    /// Where the computer is reached: the addresses and interfaces of the connections, `first` in
    /// front, the others in the table's order; a connection missing either adds nothing.
    std::vector<ComputerLink> links(const ConnectionID& first) const;
    void stop();

    DisplaySessionConnection* find(const ConnectionID& connection);
    const DisplaySessionConnection* find(const ConnectionID& connection) const;
    bool contains(const ConnectionID& connection) const { return table_.contains(connection); }
    std::size_t size() const noexcept { return table_.size(); }
    std::vector<ConnectionID> ids() const;
    Table::iterator begin() noexcept { return table_.begin(); }
    Table::iterator end() noexcept { return table_.end(); }
    Table::const_iterator begin() const noexcept { return table_.begin(); }
    Table::const_iterator end() const noexcept { return table_.end(); }

private:
    asio::any_io_executor strand_;
    // Shared: the intakes and the farewell closings keep them while they unwind a cancellation,
    // which may end after the session let them go.
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    std::shared_ptr<DisplaySessionMailbox> mailbox_;
    SessionConnectionsHost& host_;
    Table table_;
    std::map<ConnectionID, FarewellDelivery> farewells_;
    std::map<ConnectionID, Task<void>> farewellClosures_;
};

} // namespace ov

#pragma once

#include "application/session/DisplaySessionEnvironment.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/SessionHandshake.h"
#include "core/identity/Identifier.h"
#include "wire/control/ControlMessage.h"

#include <asio/awaitable.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ov {

class ClipboardChannel;
class DisplayPeerConnection;
class FilesConnection;

/// What the computer's files and clipboard ask of the session they serve.
class SessionFilesAndClipboardHost {
public:
    /// The connection's handshake and peer; null when the connection is not adopted.
    virtual session::SessionHandshake* handshake(const ConnectionID& connection) const = 0;
    virtual DisplayPeerConnection* peer(const ConnectionID& connection) const = 0;
    /// The adopted connections, in the table's order.
    virtual std::vector<ConnectionID> connectionIDs() const = 0;
    /// Sends a statement the handshake recorded as stated, taking it back when it cannot be sent.
    virtual bool sendStatement(const wire::ControlMessage& message, const ConnectionID& connection) = 0;
    /// Whether the computer is on the stage from this connection: its picture shown, or its setup
    /// shown while it connects.
    virtual bool showsComputer(const ConnectionID& connection) const = 0;

protected:
    ~SessionFilesAndClipboardHost() = default;
};

/// This machine's files and clipboard shared with the computer: files connections are admitted on
/// a connection only while the computer is on the stage there, and served for the computer the
/// handshake named; a clipboard channel is served on an accepted connection that agreed it.
///
/// Promises: a files connection or clipboard channel that may not be served is closed at once; a
/// connection is told to admit or refuse files connections only when that changes. Not
/// thread-safe: the session calls it on its strand. `environment` and `host` are the session's and
/// outlive this.
class SessionFilesAndClipboard {
public:
    SessionFilesAndClipboard(const DisplaySessionEnvironment& environment, InstallationID computer,
                             SessionFilesAndClipboardHost& host);

    /// The inputs that are the files' and clipboard's own, each returning the step the session
    /// awaits: a files connection or clipboard channel served or closed, and this machine's file
    /// sharing told to every computer.
    asio::awaitable<void> handle(SessionInputs::Files& input);
    asio::awaitable<void> handle(SessionInputs::ClipboardChannel& input);
    asio::awaitable<void> handle(const SessionInputs::FilesSharingChanged& input);
    /// Tells the computer whether this machine shares files, when that differs from what it was told.
    void tellFiles(const ConnectionID& connection);
    /// A settle pass: files connections are admitted where the computer is on the stage.
    void followStage();
    void connectionForgotten(const ConnectionID& connection);
    /// The identity key the last files connection that joined this control connection's session
    /// proved; none before one came, and once the connection is forgotten.
    std::optional<PeerIdentityKey> provenKey(const ConnectionID& connection) const;

private:
    const DisplaySessionEnvironment& environment_;
    const InstallationID computer_;
    SessionFilesAndClipboardHost& host_;
    /// The connections told to take files connections.
    std::set<ConnectionID> admitsFiles_;
    /// By control connection, while it is adopted: a proof made in one connection's session says
    /// nothing of whoever comes on another (a computer's installation identifier is no secret).
    std::map<ConnectionID, PeerIdentityKey> provenKeys_;
};

} // namespace ov

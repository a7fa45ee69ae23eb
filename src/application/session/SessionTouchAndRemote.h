#pragma once

#include "application/session/DisplaySessionEnvironment.h"
#include "application/session/SessionHandshake.h"
#include "core/identity/Identifier.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/session/TouchSessionSettings.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>

namespace ov {

class DisplayPeerConnection;
struct DisplaySessionConnection;

/// What routing touch and remote screens asks of the session.
class SessionTouchAndRemoteHost {
public:
    /// The adopted connection; null once it is forgotten.
    virtual DisplaySessionConnection* adoptedConnection(const ConnectionID& connection) = 0;
    /// The connection the session's picture and input follow, when it has one.
    virtual std::optional<ConnectionID> liveConnection() const = 0;
    /// What the session has learnt of the computer's clock.
    virtual std::optional<ClockOffsetEstimate> clockOffset() const = 0;
    /// Whether the computer's lock screen holds its input back.
    virtual bool holdsInput() const = 0;
    /// The session settings arrived on the live connection: the session reduces them.
    virtual asio::awaitable<void> sessionSettingsReceived(const ConnectionID& connection,
                                                          const TouchSessionSettings& settings) = 0;

protected:
    ~SessionTouchAndRemoteHost() = default;
};

/// Touch and remote screens for one computer: the live connection routed into the touch book (on a
/// touch display only) and into the remote-screen book when it agreed them, and what the computer
/// says of its session settings, its text focus and its screens passed on to those who show them.
///
/// Promises: only the live connection, accepted, with the feature agreed, is routed; what the
/// computer says counts only from the live connection; when the session ends its computer leaves
/// the touch book and the touch handlers. Not thread-safe: the session calls it on its strand.
/// `environment` and `host` are the session's and outlive this.
class SessionTouchAndRemote {
public:
    SessionTouchAndRemote(const DisplaySessionEnvironment& environment, InstallationID computer,
                          SessionTouchAndRemoteHost& host);

    /// What the computer says on `connection`; returns the step the session awaits.
    asio::awaitable<void> respond(const session::Reading::SessionSettings& reading, const ConnectionID& connection);
    asio::awaitable<void> respond(const session::Reading::TextFocus& reading, const ConnectionID& connection);
    asio::awaitable<void> respond(const session::Reading::RemoteScreens& reading, const ConnectionID& connection);

    /// Routes the live connection into the touch book (a touch display only) when it accepted the
    /// computer and agreed touch, with the clock estimate and whether input is held.
    void routeTouch();
    /// The session ended: its computer leaves the touch book and the touch handlers.
    void forgetTouch();
    /// Routes the live connection into the remote-screen book when it agreed remote screens.
    void routeRemoteScreens();

private:
    /// The live connection's peer when its handshake accepted the computer and agreed `feature`.
    std::shared_ptr<DisplayPeerConnection> livePeerAgreeing(bool session::SharedFeatures::*feature);

    const DisplaySessionEnvironment& environment_;
    const InstallationID computer_;
    SessionTouchAndRemoteHost& host_;
};

} // namespace ov

#pragma once

#include "application/session/DisplaySessionEnvironment.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/DisplaySessionMailbox.h"
#include "application/session/SessionHandshake.h"
#include "core/identity/Identifier.h"
#include "core/input/CursorClockMapping.h"
#include "core/input/CursorSample.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/time/MonotonicInstant.h"
#include "wire/control/ControlMessage.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class CursorPresenter;
struct DisplaySessionConnection;

/// What this machine's desktop, keyboard and pointer ask of the session.
class SessionDesktopHost {
public:
    /// The adopted connection; null once it is forgotten. The desktop reads its handshake and its
    /// peer, and keeps the last cursor position it played.
    virtual DisplaySessionConnection* adoptedConnection(const ConnectionID& connection) = 0;
    /// The connection the session's picture and input follow, when it has one.
    virtual std::optional<ConnectionID> liveConnection() const = 0;
    /// The computer's name once its handshake described it.
    virtual std::optional<std::string> computerName() const = 0;
    /// Whether the connection's picture is shown on the stage.
    virtual bool isPictureShown(const ConnectionID& connection) const = 0;
    virtual bool isScreenLocked() const = 0;
    /// The identity key a files connection proved in the session of that control connection, when
    /// one did.
    virtual std::optional<PeerIdentityKey> provenKey(const ConnectionID& connection) const = 0;
    /// The stage surface's cursor while the session has a surface; null otherwise.
    virtual CursorPresenter* cursorPresenter() = 0;
    /// What the session has learnt of the computer's clock.
    virtual std::optional<ClockOffsetEstimate> clockOffset() const = 0;
    /// A cursor sample played on the stage, kept with the connection's picture.
    virtual void cursorPlayed(const ConnectionID& connection, const CursorSample& sample) = 0;
    /// False (and a warning logged) when the message could not be sent.
    virtual bool send(const wire::ControlMessage& message, const ConnectionID& connection) = 0;
    /// The session's status changed: it is published again.
    virtual void statusChanged() = 0;

protected:
    ~SessionDesktopHost() = default;
};

/// This machine's desktop, keyboard and pointer as one computer uses them: the computer asking to
/// control this machine's desktop and posting input for it, its keyboard-and-mouse channel, its
/// cursor played on the stage (and the touch book told where it is) and its asking to close this app.
///
/// Promises: desktop control starts only for a computer whose picture is shown over a sealed
/// session, input for the desktop is posted only from a sealed control connection, and only a
/// sealed session's stop ends control; every request of an accepted computer to start or stop
/// control is answered, a refusal at once with `off` and a log line that says why; only the live
/// connection, accepted, with keyboard and mouse agreed, gets a keyboard-and-mouse channel; cursor
/// positions overtaken by a newer one, or repeated, are never played. Not thread-safe: the session
/// calls it on its strand. `environment` and `host` are the session's and outlive this.
class SessionDesktop {
public:
    SessionDesktop(const DisplaySessionEnvironment& environment, InstallationID computer,
                   std::shared_ptr<DisplaySessionMailbox> mailbox, SessionDesktopHost& host);

    /// The desktop-control hub changed the computer's control: the computer is told.
    asio::awaitable<void> handle(const SessionInputs::DesktopControl& input);

    /// What the computer says of this machine's desktop, keyboard and pointer on `connection`, which
    /// the message reached at `arrivedAt`; returns the step the session awaits.
    asio::awaitable<void> respond(const session::Reading::DesktopControlRequested& reading,
                                  const ConnectionID& connection, MonotonicInstant arrivedAt);
    asio::awaitable<void> respond(const session::Reading::DesktopInput& reading, const ConnectionID& connection,
                                  MonotonicInstant arrivedAt);
    asio::awaitable<void> respond(const session::Reading::KeyboardMouseStated& reading,
                                  const ConnectionID& connection, MonotonicInstant arrivedAt);
    asio::awaitable<void> respond(const session::Reading::AppCloseRequested& reading, const ConnectionID& connection,
                                  MonotonicInstant arrivedAt);
    asio::awaitable<void> respond(const session::Reading::CursorMoved& reading, const ConnectionID& connection,
                                  MonotonicInstant arrivedAt);
    asio::awaitable<void> respond(const session::Reading::CursorImaged& reading, const ConnectionID& connection,
                                  MonotonicInstant arrivedAt);

    /// Declares, refreshes or withdraws the computer's keyboard-and-mouse channel.
    void routeKeyboardMouse();
    /// Gives back the desktop control the computer asked for, when it asked for any.
    asio::awaitable<void> releaseControl();
    /// Forgets how the computer's cursor clock maps onto this machine's.
    void resetCursorClock() { cursorClock_ = CursorClockMapping(); }

private:
    /// Why a request to start control on `connection` is answered `off` without asking the hub;
    /// none when the hub answers it.
    std::optional<std::string> refusal(const DisplaySessionConnection& adopted, const ConnectionID& connection) const;
    void movePointer(const session::Reading::CursorMoved& cursor, const ConnectionID& connection,
                     MonotonicInstant arrivedAt);

    const DisplaySessionEnvironment& environment_;
    const InstallationID computer_;
    /// Shared: the desktop-control hub keeps it in the computer's `tell`, called from the hub's own task.
    const std::shared_ptr<DisplaySessionMailbox> mailbox_;
    SessionDesktopHost& host_;
    CursorClockMapping cursorClock_;
    bool asksControl_ = false;
};

} // namespace ov

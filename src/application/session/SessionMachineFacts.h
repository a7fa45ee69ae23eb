#pragma once

#include "application/session/DisplaySessionEnvironment.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/SessionHandshake.h"
#include "application/session/SessionNeighbours.h"
#include "core/identity/Identifier.h"
#include "core/updates/PanelBrightness.h"
#include "wire/control/ControlMessage.h"

#include <asio/awaitable.hpp>
#include <functional>
#include <optional>
#include <vector>

namespace ov {

/// What telling the computer this machine's facts asks of the session.
class SessionMachineFactsHost {
public:
    /// The connection's handshake; null when the connection is not adopted.
    virtual session::SessionHandshake* handshake(const ConnectionID& connection) const = 0;
    /// The adopted connections, in the table's order.
    virtual std::vector<ConnectionID> connectionIDs() const = 0;
    /// False (and a warning logged) when the message could not be sent.
    virtual bool send(const wire::ControlMessage& message, const ConnectionID& connection) = 0;
    /// Sends a statement the handshake recorded as stated, taking it back when it cannot be sent.
    virtual bool sendStatement(const wire::ControlMessage& message, const ConnectionID& connection) = 0;
    /// Whether a picture is built from the connection: one asked for again when this machine returns.
    virtual bool hasPicture(const ConnectionID& connection) const = 0;
    /// Work for other actors the session does not wait for; cancelled with the session.
    virtual void startDetached(std::function<asio::awaitable<void>()> work) = 0;

protected:
    ~SessionMachineFactsHost() = default;
};

/// What this machine tells the computer of itself: its screen lock, its panel's brightness, that
/// its user stepped away, its wake addresses and where the computer's picture is placed on the
/// stage. Each is told on a connection once its handshake has stated, and again when it changes.
///
/// Promises: a change is told to every connection that has stated, in the table's order; when the
/// lock lifts or the user returns, every connection with a picture is asked for a fresh one; wake
/// addresses go only to a connection that agreed power. Not thread-safe: the session calls it on
/// its strand. `environment`, `board` and `host` are the session's and outlive this.
class SessionMachineFacts {
public:
    SessionMachineFacts(const DisplaySessionEnvironment& environment, InstallationID computer, SessionStageBoard& board,
                        SessionMachineFactsHost& host, std::optional<PanelBrightness> brightness);

    bool isScreenLocked() const noexcept { return isScreenLocked_; }
    bool isSteppedAway() const noexcept { return isSteppedAway_; }

    /// This machine's facts changing, each told to every computer; returns the step the session awaits.
    asio::awaitable<void> handle(const SessionInputs::LockChanged& input);
    asio::awaitable<void> handle(const SessionInputs::BrightnessChanged& input);
    asio::awaitable<void> handle(const SessionInputs::WakeAddressesChanged& input);
    asio::awaitable<void> handle(const SessionInputs::PlacementChanged& input);
    /// The computer asks for a brightness; heard only from a connection whose handshake `accepted` it.
    asio::awaitable<void> respond(const session::Reading::BrightnessRequested& reading, bool accepted);
    /// The user stepped away or returned; false when that is what the computers were told already.
    bool stepAway(bool away);

    /// One fact told on a connection that has just stated. The lock and the wake addresses come
    /// from ports the session asks first (`console`: none without a power service); each looks
    /// the connection up when told, so one that ended while its port was asked is told nothing.
    void tellLock(const ConnectionID& connection, const std::optional<ConsoleState>& console);
    void tellBrightness(const ConnectionID& connection);
    void tellAway(const ConnectionID& connection);
    /// Whether the connection is told this machine's wake addresses: it agreed power, and the
    /// machine can be woken.
    bool wantsWakeAddresses(const ConnectionID& connection) const;
    void tellWakeAddresses(const std::vector<HardwareAddress>& addresses, const ConnectionID& connection);
    /// Tells the computer where its picture is placed on the stage, when that changed.
    void tellPlacement(const ConnectionID& connection);

private:
    /// Whether the connection is adopted and its handshake has stated.
    bool hasStated(const ConnectionID& connection) const;

    const DisplaySessionEnvironment& environment_;
    const InstallationID computer_;
    SessionStageBoard& board_;
    SessionMachineFactsHost& host_;
    bool isScreenLocked_ = false;
    std::optional<PanelBrightness> brightness_;
    bool isSteppedAway_ = false;
};

} // namespace ov

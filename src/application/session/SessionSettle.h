#pragma once

#include "application/session/DisplaySessionMailbox.h"
#include "application/session/SessionNeighbours.h"
#include "application/session/SessionStatus.h"
#include "core/identity/Identifier.h"
#include "core/session/DisplaySessionState.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>

namespace ov {

/// The steps of a settle pass that belong to the session, and what its status is made of.
class SessionSettleHost {
public:
    virtual bool hasSurface() const = 0;
    /// Whether one of the computer's connections has a configured picture stream.
    virtual bool hasConfiguredStream() const = 0;
    /// Opens (`wanted`) or closes the computer's surface on the stage.
    virtual asio::awaitable<void> showSurface(bool wanted) = 0;
    /// Awaits what `request` asks of another party; the ends of connections that come meanwhile
    /// are acted on as they come.
    virtual asio::awaitable<void> awaitOutside(std::function<asio::awaitable<void>()> request) = 0;
    /// The parts follow the stage as it now stands: the planned panel, microphones, desktop
    /// control, cameras and files.
    virtual asio::awaitable<void> followStage() = 0;
    /// The display-wide books (keyboard and mouse, tile streams, touch, remote screens) follow the
    /// live connection.
    virtual void routeLiveConnection() = 0;
    /// Adds to `status` what the session knows beyond its state: lifetime, surface, speed test,
    /// the live connection's link and features, keyboard and mouse.
    virtual void completeStatus(DisplaySessionStatus& status) const = 0;
    /// The pass found the session ended: it goes dormant, unless it already is.
    virtual asio::awaitable<void> settleEnded() = 0;

protected:
    ~SessionSettleHost() = default;
};

/// Settles the display around the computer after every input: holds the panel awake as the state
/// wants, opens or closes the computer's surface, lets the parts follow the stage, publishes the
/// session's status on the stage board and routes the live connection, in that order, and ends
/// with the session going dormant once it has ended.
///
/// Promises: one `pass` per input, whatever the input; the power activities hear of the panel hold
/// only when it changes, and a connection that ends while they settle is ended meanwhile; nothing is published once the mailbox is retired or while no computer is
/// known. Not thread-safe: the session calls it on its strand. `state`, `mailbox`, `board` and
/// `host` are the session's and outlive this; `activities` is shared with the requests that may
/// still wait on it once the session has let go.
class SessionSettle {
public:
    SessionSettle(InstallationID computer, const DisplaySessionState& state, const DisplaySessionMailbox& mailbox,
                  SessionStageBoard& board, std::shared_ptr<SessionPowerActivities> activities,
                  SessionSettleHost& host);

    asio::awaitable<void> pass();
    /// Publishes the session's status now, between passes.
    void publish();

    bool holdsPanelAwake() const noexcept { return holdsPanelAwake_; }
    std::uint64_t passes() const noexcept { return passes_; }

private:
    asio::awaitable<void> keepPanelAwake(bool wanted);
    bool wantsSurface() const;
    bool newcomerWantsSurface() const;

    const InstallationID computer_;
    const DisplaySessionState& state_;
    const DisplaySessionMailbox& mailbox_;
    SessionStageBoard& board_;
    std::shared_ptr<SessionPowerActivities> activities_;
    SessionSettleHost& host_;
    bool holdsPanelAwake_ = false;
    std::uint64_t passes_ = 0;
};

} // namespace ov

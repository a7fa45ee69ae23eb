/*
 * Takes a greeted connection into the session, lets go of it when it closes, and records how the
 * session ended. An ended session gets a fresh lifetime before the connection is registered, and
 * the greeting is then handed to `receive`. On the way out the reducer hears of the end first;
 * only then is the connection forgotten and its sound, pictures, files and desktop control let go.
 * The lookups at the end answer by connection id, with null or false for one that is not adopted.
 */
#include "application/session/DisplaySession.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/common/EnumTokens.h"
#include "core/session/PeerFarewell.h"

namespace ov {

namespace {
namespace E = SessionEvents;
} // namespace

asio::awaitable<void> DisplaySession::adopt(GreetedConnection& greeted) {
    // Must come before the registration and the greeting: the greeting is to be reduced against a
    // fresh state, not against the one that has already ended.
    if (state_.isEnded()) {
        beginLifetime();
    }
    const ConnectionID id = connections_.adopt(greeted);
    log().info(LogCategory::displaySession,
               "connection " + id.uuidString() + " of Computer " + computer_.uuidString() + " adopted");
    // The greeting travels with its own arrival time, so time spent waiting in the mailbox does
    // not count as part of its journey.
    co_await receive(greeted.greeting, id, greeted.arrival);
}

// Replaces what belonged to the previous lifetime and counts up `lifetime_`. The cable state is
// display-wide, so it is kept and seeds the new reducer state. Clock offset and cursor clock go
// together, since samples from before the end may no longer fit the computer's clock.
void DisplaySession::beginLifetime() {
    state_ = DisplaySessionState(environment_.build, environment_.device, cable_, environment_.computerWake != nullptr);
    ++lifetime_;
    isDormant_ = false;
    panel_.reset();
    statedPanel_.reset();
    clockOffsets_.reset();
    desktop_.resetCursorClock();
    summary_ = SessionSummaryFacts();
    devices_.beginLifetime();
    mailbox_->setDormant(false);
}

asio::awaitable<void> DisplaySession::connectionClosed(const ConnectionID& connection,
                                                       const ConnectionClosureCause& cause) {
    // A second report for the same connection ends here, because the first one removed it.
    if (!isAdopted(connection)) {
        co_return;
    }
    log().info(LogCategory::displaySession,
               "connection " + connection.uuidString() + " closed: " + cause.description());
    // Reduced while the connection is still registered, so effects of the end can find it by id.
    // Forgetting it first would make those lookups return null.
    co_await reduce(E::ConnectionEnded{connection, sessionConnectionFailure(cause)});
    connections_.forget(connection);
}

void DisplaySession::connectionForgotten(const ConnectionID& connection, DisplaySessionConnection& /*removed*/) {
    speedTest_.connectionForgotten(connection);
    // Sound is ended only when it comes from this very connection; a stream riding another
    // connection of the same computer plays on.
    if (devices_.playsSoundFrom(connection)) {
        devices_.endSound();
    }
    pictures_.forget(connection);
    devices_.connectionForgotten(connection);
    files_.connectionForgotten(connection);
    if (const auto hub = environment_.desktopControl) {
        // This function cannot await, so the release runs as a detached task. The closure holds
        // copies of the hub and the ids and needs nothing from the connection entry that is going
        // away.
        startDetached([hub, computer = computer_, connection]() -> asio::awaitable<void> {
            co_await hub->release(computer, connection);
        });
    }
}

namespace {

/// Why a session ended, in the log's words; `farewell`, what this display said when it ended the
/// session itself (it quits, or it let the computer go: the person's disconnect, or room made for
/// another computer, which the routing's line before says).
std::string endWords(DisplaySessionEndCause cause, std::optional<PeerFarewell> farewell) {
    using C = DisplaySessionEndCause;
    switch (cause) {
    case C::computerDisconnected: return "the Computer disconnected";
    case C::computerStoppedSharing: return "the Computer stopped sharing with this display";
    case C::computerQuit: return "the Computer's program quit";
    case C::computerAsleep: return "the Computer went to sleep";
    case C::cableUnplugged: return "the cable was unplugged";
    case C::linkLost: return "the connection was lost";
    case C::displayQuit:
        // Only this cause consults the farewell. With none recorded it counts as `quitting`, which
        // falls to the default words; `updating`, for instance, gives "this display quit to
        // update".
        switch (farewell.value_or(PeerFarewell::quitting)) {
        case PeerFarewell::disconnecting: return "this display disconnected it";
        case PeerFarewell::updating: return "this display quit to update";
        case PeerFarewell::sleeping: return "this display went to sleep";
        case PeerFarewell::signingIn:
        case PeerFarewell::signingOut: return "this display's session ends";
        case PeerFarewell::restarting: return "this display restarts";
        default: return "this display quit";
        }
    case C::displayAsleep: return "this display went to sleep";
    case C::incompatible: return "the Computer's version does not work with this display";
    }
    return "no cause known";
}

} // namespace

void DisplaySession::recordEnd(DisplaySessionEndCause cause) {
    log().info(LogCategory::displaySession,
               "session of Computer " + computer_.uuidString() + " ended: " + endWords(cause, quitFarewell_));
    // A display that is also watched remotely keeps its sessions out of analytics.
    if (environment_.offersRemote || !environment_.analytics) {
        return;
    }
    // The session's length and rates are closed at this moment, so call this at the end itself
    // rather than later.
    const auto figures = summary_.endFigures(cause, clock().now());
    environment_.analytics(AnalyticsEvent::displaySessionEnded(DisplaySessionSummary::make(
        figures.link, figures.quality, figures.length, figures.endCause, figures.framesPerSecond, figures.latency,
        board_->computersShowingPicture(), figures.sound, figures.encrypted, figures.encoding)));
}

// The pointer is borrowed from the connection's entry and is good only while that entry stays
// adopted; look it up again after a wait.
session::SessionHandshake* DisplaySession::handshake(const ConnectionID& connection) const {
    const auto* adopted = connections_.find(connection);
    return adopted ? adopted->handshake.get() : nullptr;
}

DisplayPeerConnection* DisplaySession::peer(const ConnectionID& connection) const {
    const auto* adopted = connections_.find(connection);
    return adopted ? adopted->connection.get() : nullptr;
}

bool DisplaySession::acceptsComputerOn(const ConnectionID& connection) const {
    const auto* adopted = connections_.find(connection);
    return adopted && adopted->handshake->isComputerAccepted();
}

session::VideoStreamRouter* DisplaySession::videoStream(const ConnectionID& connection, std::uint8_t index) {
    // Adoption is checked first, so a late request for a forgotten connection gets null without
    // reaching the pictures.
    return isAdopted(connection) ? pictures_.stream(connection, index) : nullptr;
}

} // namespace ov

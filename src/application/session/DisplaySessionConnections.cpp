#include "application/session/DisplaySession.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/common/EnumTokens.h"

namespace ov {

namespace {
namespace E = SessionEvents;
} // namespace

asio::awaitable<void> DisplaySession::adopt(GreetedConnection& greeted) {
    if (state_.isEnded()) {
        beginLifetime();
    }
    const ConnectionID id = connections_.adopt(greeted);
    log().info(LogCategory::displaySession,
               "connection " + id.uuidString() + " of Computer " + computer_.uuidString() + " adopted");
    co_await receive(greeted.greeting, id, greeted.arrival);
}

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
    if (!isAdopted(connection)) {
        co_return;
    }
    log().info(LogCategory::displaySession,
               "connection " + connection.uuidString() + " closed: " + cause.description());
    co_await reduce(E::ConnectionEnded{connection, sessionConnectionFailure(cause)});
    connections_.forget(connection);
}

void DisplaySession::connectionForgotten(const ConnectionID& connection, DisplaySessionConnection& /*removed*/) {
    speedTest_.connectionForgotten(connection);
    if (devices_.playsSoundFrom(connection)) {
        devices_.endSound();
    }
    pictures_.forget(connection);
    devices_.connectionForgotten(connection);
    files_.connectionForgotten(connection);
    if (const auto hub = environment_.desktopControl) {
        startDetached([hub, computer = computer_, connection]() -> asio::awaitable<void> {
            co_await hub->release(computer, connection);
        });
    }
}

void DisplaySession::recordEnd(DisplaySessionEndCause cause) {
    log().info(LogCategory::displaySession,
               "session of Computer " + computer_.uuidString() + " ended: " + std::string(toToken(cause)));
    // A display that is also watched remotely keeps its sessions out of analytics.
    if (environment_.offersRemote || !environment_.analytics) {
        return;
    }
    const auto figures = summary_.endFigures(cause, clock().now());
    environment_.analytics(AnalyticsEvent::displaySessionEnded(DisplaySessionSummary::make(
        figures.link, figures.quality, figures.length, figures.endCause, figures.framesPerSecond, figures.latency,
        board_->computersShowingPicture(), figures.sound, figures.encrypted, figures.encoding)));
}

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
    return isAdopted(connection) ? pictures_.stream(connection, index) : nullptr;
}

} // namespace ov

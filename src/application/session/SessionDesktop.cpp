#include "application/session/SessionDesktop.h"

#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/TouchChannels.h"
#include "application/session/SessionConnections.h"
#include "application/session/SessionNeighbours.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "ports/stage/StageSurface.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ov {

namespace {
namespace R = session::Reading;
} // namespace

SessionDesktop::SessionDesktop(const DisplaySessionEnvironment& environment, InstallationID computer,
                               std::shared_ptr<DisplaySessionMailbox> mailbox, SessionDesktopHost& host)
    : environment_(environment), computer_(computer), mailbox_(std::move(mailbox)), host_(host) {}

asio::awaitable<void> SessionDesktop::handle(const SessionInputs::DesktopControl& input) {
    if (host_.adoptedConnection(input.connection)) {
        const auto end = input.status.ended
                             ? std::optional(static_cast<wire::WireDesktopControlEnd>(*input.status.ended))
                             : std::nullopt;
        host_.send(wire::DesktopControlState(static_cast<wire::WireDesktopControlState>(input.status.kind), end),
                   input.connection);
    }
    co_return;
}

std::optional<std::string> SessionDesktop::refusal(const DisplaySessionConnection& adopted,
                                                   const ConnectionID& connection) const {
    if (!environment_.desktopControl) {
        return "this machine cannot post input on its desktop";
    }
    // Only a computer whose picture is shown, over a sealed session, may start to control this
    // machine's desktop: input posted here must not come from a path anyone on the network could
    // have written into.
    if (!adopted.connection->isControlSealed()) {
        return "its connection is not sealed";
    }
    if (adopted.connection->securityMode() != ConnectionSecurityMode::sealed) {
        return "only its control connection is sealed";
    }
    if (!host_.computerName()) {
        return "it has not said who it is";
    }
    if (!host_.isPictureShown(connection)) {
        return "its picture is not shown on the stage";
    }
    return std::nullopt;
}

asio::awaitable<void> SessionDesktop::respond(const R::DesktopControlRequested& reading, const ConnectionID& connection,
                                              MonotonicInstant) {
    const bool active = reading.wanted;
    const auto hub = environment_.desktopControl;
    const auto* adopted = host_.adoptedConnection(connection);
    if (!adopted || !adopted->handshake->isComputerAccepted()) {
        co_return;
    }
    // Every request is answered: one that is not passed to the hub is told `off` at once, and a
    // refusal says why. A stop is the hub's to answer only from a sealed session, the only kind that
    // can hold control: a plain connection that names the computer never ends its control.
    const bool isSealed =
        adopted->connection->isControlSealed() && adopted->connection->securityMode() == ConnectionSecurityMode::sealed;
    const auto why = active ? refusal(*adopted, connection) : std::nullopt;
    if (why) {
        environment_.log->info(LogCategory::displaySession,
                               "desktop control of " + computer_.uuidString() + " refused: " + *why);
    }
    if (why || !hub || !isSealed) {
        host_.send(wire::DesktopControlState(wire::WireDesktopControlState::off), connection);
        co_return;
    }
    const auto name = host_.computerName();
    asksControl_ = asksControl_ || active;
    // Named, not a temporary of the awaited call: GCC 12 destroys such temporaries twice.
    std::function<void(DesktopControlStatus)> tell = [mailbox = mailbox_, connection](DesktopControlStatus status) {
        mailbox->yield(SessionInputs::DesktopControl{connection, status});
    };
    // The computer is known by the identity key it named inside the sealed connection, which
    // proves nothing (a public key is no secret); the hub finds an earlier approval only for a key
    // a files connection proved in this connection's session.
    const auto statedKey = adopted->handshake->computerStatedKey();
    auto provenKey = host_.provenKey(connection);
    if (provenKey != statedKey) {
        provenKey.reset();
    }
    co_await hub->request(active, computer_, name.value_or(std::string()), connection, statedKey, provenKey,
                          host_.isScreenLocked(), tell);
}

asio::awaitable<void> SessionDesktop::respond(const R::DesktopInput& reading, const ConnectionID& connection,
                                              MonotonicInstant) {
    // Input for this machine's desktop never comes over a plain connection; the hub posts it only
    // for the computer and connection that hold control.
    const auto* adopted = host_.adoptedConnection(connection);
    if (adopted && adopted->handshake->isComputerAccepted() && environment_.desktopControl &&
        adopted->connection->isControlSealed()) {
        environment_.desktopControl->post(reading.events, computer_, connection);
    }
    co_return;
}

asio::awaitable<void> SessionDesktop::respond(const R::KeyboardMouseStated& reading, const ConnectionID& connection,
                                              MonotonicInstant) {
    if (host_.liveConnection() != connection || !environment_.keyboardMouse) {
        co_return;
    }
    routeKeyboardMouse();
    environment_.keyboardMouse->stated(reading.status, computer_);
    host_.statusChanged();
}

asio::awaitable<void> SessionDesktop::respond(const R::AppCloseRequested&, const ConnectionID& connection,
                                              MonotonicInstant) {
    const auto* adopted = host_.adoptedConnection(connection);
    if (!environment_.closeApp || !adopted || !adopted->handshake->isComputerAccepted() ||
        !adopted->handshake->shares().closeApp) {
        co_return;
    }
    environment_.log->info(LogCategory::displaySession,
                           "Computer " + computer_.uuidString() + " closes this app on " + connection.uuidString());
    co_await environment_.closeApp();
}

asio::awaitable<void> SessionDesktop::respond(const R::CursorMoved& reading, const ConnectionID& connection,
                                              MonotonicInstant arrivedAt) {
    movePointer(reading, connection, arrivedAt);
    co_return;
}

asio::awaitable<void> SessionDesktop::respond(const R::CursorImaged& reading, const ConnectionID& connection,
                                              MonotonicInstant) {
    // The presenter refuses (and logs) an image that is no PNG of its stated size.
    auto* presenter = host_.cursorPresenter();
    if (presenter && host_.liveConnection() == connection) {
        presenter->updateImage(reading.image);
    }
    co_return;
}

void SessionDesktop::routeKeyboardMouse() {
    const auto& channels = environment_.keyboardMouse;
    if (!channels) {
        return;
    }
    std::shared_ptr<DisplayPeerConnection> peer;
    bool takesCapsLockKey = false;
    if (const auto live = host_.liveConnection()) {
        if (const auto* adopted = host_.adoptedConnection(*live)) {
            const auto& handshake = *adopted->handshake;
            if (handshake.isComputerAccepted() && handshake.shares().keyboardMouse) {
                peer = adopted->connection;
            }
            takesCapsLockKey = handshake.computerTakesCapsLockKey();
        }
    }
    // The book withdraws the channel of a connection that is not sealed: this machine's keys never
    // travel in plain.
    channels->update(computer_, std::move(peer), takesCapsLockKey, host_.clockOffset(), environment_.log);
}

asio::awaitable<void> SessionDesktop::releaseControl() {
    const auto hub = environment_.desktopControl;
    if (!asksControl_ || !hub) {
        co_return;
    }
    asksControl_ = false;
    co_await hub->release(computer_, std::nullopt);
}

void SessionDesktop::movePointer(const R::CursorMoved& cursor, const ConnectionID& connection,
                                 MonotonicInstant arrivedAt) {
    auto* adopted = host_.adoptedConnection(connection);
    if (!adopted || host_.liveConnection() != connection) {
        return;
    }
    // Positions overtaken by a newer one, or repeated, are never played.
    if (adopted->cursorSequence && *adopted->cursorSequence >= cursor.sequence) {
        return;
    }
    adopted->cursorSequence = cursor.sequence;
    const CursorSample sample = cursorClock_.sample(cursor.presence, cursor.sampledAt, arrivedAt, host_.clockOffset());
    if (auto* presenter = host_.cursorPresenter()) {
        presenter->updatePresence(sample);
    }
    host_.cursorPlayed(connection, sample);
    if (environment_.device != DeviceKind::computer && environment_.touch && cursor.presence.isVisible()) {
        environment_.touch->pointerMoved(*cursor.presence.point(), computer_);
    }
}

} // namespace ov

#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/TouchChannels.h"
#include "application/session/DisplaySession.h"
#include "ports/stage/StageSurface.h"

namespace ov {

namespace {
namespace I = SessionInputs;
using PhaseKind = StagePhase::Kind;
} // namespace

bool DisplaySession::isPictureShown(const ConnectionID& connection) const {
    if (!acceptsComputerOn(connection)) {
        return false;
    }
    const auto phase = state_.stagePhase();
    return phase && (phase->kind == PhaseKind::connected || phase->kind == PhaseKind::computerLocked) &&
           state_.liveConnection() == connection && surface_ != nullptr;
}

bool DisplaySession::showsComputer(const ConnectionID& connection) const {
    if (isPictureShown(connection)) {
        return true;
    }
    const auto* found = connections_.find(connection);
    if (!found) {
        return false;
    }
    const auto& handshake = *found->handshake;
    const auto phase = state_.stagePhase();
    return handshake.isComputerAccepted() && handshake.isComputerInSetup() && state_.liveConnection() == connection &&
           phase && phase->kind == PhaseKind::connecting;
}

asio::awaitable<void> DisplaySession::desktopControlRequested(bool active, const ConnectionID& connection) {
    const auto hub = environment_.desktopControl;
    const auto* adopted = find(connection);
    if (!hub || !adopted || !adopted->handshake->isComputerAccepted() || !state_.computer) {
        co_return;
    }
    // Only a computer whose picture is shown, over a sealed control connection, may start to
    // control this machine's desktop: input posted here must not come from a path anyone on the
    // network could have written into.
    if (active && (!isPictureShown(connection) || !adopted->connection->isControlSealed())) {
        send(wire::DesktopControlState(wire::WireDesktopControlState::off), connection);
        co_return;
    }
    asksDesktopControl_ = asksDesktopControl_ || active;
    // Named, not a temporary of the awaited call: GCC 12 destroys such temporaries twice.
    std::function<void(DesktopControlStatus)> tell = [mailbox = mailbox_, connection](DesktopControlStatus status) {
        mailbox->yield(I::DesktopControl{connection, status});
    };
    // The computer is known by the identity key it named inside the sealed connection; the hub
    // lets only a key the user approved control this machine.
    const auto key = adopted->connection->isControlSealed() ? adopted->handshake->computerIdentityKey() : std::nullopt;
    co_await hub->request(active, computer_, state_.computer->name, connection, key, facts_.isScreenLocked(), tell);
}

asio::awaitable<void> DisplaySession::appCloseRequested(const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (!environment_.closeApp || !adopted || !adopted->handshake->isComputerAccepted() ||
        !adopted->handshake->shares().closeApp) {
        co_return;
    }
    log().info(LogCategory::displaySession,
               "Computer " + computer_.uuidString() + " closes this app on " + connection.uuidString());
    co_await environment_.closeApp();
}

void DisplaySession::routeKeyboardMouse() {
    const auto& channels = environment_.keyboardMouse;
    if (!channels) {
        return;
    }
    std::shared_ptr<DisplayPeerConnection> peer;
    bool takesCapsLockKey = false;
    if (const auto live = state_.liveConnection()) {
        if (const auto* adopted = find(*live)) {
            const auto& handshake = *adopted->handshake;
            if (handshake.isComputerAccepted() && handshake.shares().keyboardMouse) {
                peer = adopted->connection;
            }
            takesCapsLockKey = handshake.computerTakesCapsLockKey();
        }
    }
    // The book withdraws the channel of a connection that is not sealed: this machine's keys never
    // travel in plain.
    channels->update(computer_, std::move(peer), takesCapsLockKey, clockOffsets_.estimate());
}

void DisplaySession::keyboardMouseStated(KeyboardMouseStatus status, const ConnectionID& connection) {
    if (state_.liveConnection() != connection || !environment_.keyboardMouse) {
        return;
    }
    routeKeyboardMouse();
    environment_.keyboardMouse->stated(status, computer_);
    publish();
}

void DisplaySession::movePointer(const session::Reading::CursorMoved& cursor, const ConnectionID& connection,
                                 MonotonicInstant arrivedAt) {
    auto* adopted = find(connection);
    if (!adopted || state_.liveConnection() != connection) {
        return;
    }
    // Positions overtaken by a newer one, or repeated, are never played.
    if (adopted->cursorSequence && *adopted->cursorSequence >= cursor.sequence) {
        return;
    }
    adopted->cursorSequence = cursor.sequence;
    const CursorSample sample =
        cursorClock_.sample(cursor.presence, cursor.sampledAt, arrivedAt, clockOffsets_.estimate());
    if (surface_) {
        surface_->cursorPresenter().updatePresence(sample);
    }
    pictures_.recordCursor(connection, sample);
    if (environment_.device != DeviceKind::computer && environment_.touch && cursor.presence.isVisible()) {
        environment_.touch->pointerMoved(*cursor.presence.point(), computer_);
    }
}

void DisplaySession::adoptClockSample(const ClockSample& sample) {
    if (!clockOffsets_.add(sample)) {
        return;
    }
    const auto estimate = clockOffsets_.estimate();
    pictures_.updateClockOffset(estimate);
    devices_.clockOffsetChanged(estimate);
}

} // namespace ov

#include "application/devices/RemoteScreenChannels.h"
#include "application/devices/TouchChannels.h"
#include "application/session/DisplaySession.h"

namespace ov {

namespace {
namespace E = SessionEvents;
} // namespace

asio::awaitable<void> DisplaySession::followComputerWake(ComputerWakeCue cue) {
    const auto wake = environment_.computerWake;
    if (!wake) {
        co_return;
    }
    switch (cue.kind) {
    case ComputerWakeCue::Kind::pictureLasted: {
        auto* adopted = cue.connection ? find(*cue.connection) : nullptr;
        if (!adopted) {
            break;
        }
        adopted->hasLastingPicture = true;
        // A computer that said how it is woken is kept as a wake target by the networks it is seen
        // on; one that did not is not woken any more.
        if (auto statement = adopted->computerWakeStatement) {
            co_await wake->keep(computer_, std::move(*statement), connections_.links(*cue.connection));
        } else {
            co_await wake->forget(computer_);
        }
        break;
    }
    case ComputerWakeCue::Kind::greeted:
        if (wake->isCalling(computer_)) {
            co_await wake->connected(computer_);
        }
        break;
    case ComputerWakeCue::Kind::screensSlept:
        if (wake->isCalling(computer_)) {
            requestComputerWake();
        }
        break;
    case ComputerWakeCue::Kind::onStage:
        if (wake->isCalling(computer_)) {
            co_await wake->finish(computer_);
        }
        break;
    }
}

asio::awaitable<void> DisplaySession::computerWakeAddressesArrived(std::optional<ComputerWakeStatement> statement,
                                                                   const ConnectionID& connection) {
    const auto wake = environment_.computerWake;
    auto* adopted = find(connection);
    // Wake addresses steer where this machine sends wake packets: only a sealed control
    // connection's are taken, and only a valid statement.
    if (!wake || !adopted || !adopted->connection->isControlSealed() || !statement) {
        co_return;
    }
    adopted->computerWakeStatement = statement;
    if (adopted->hasLastingPicture) {
        co_await wake->keep(computer_, std::move(*statement), connections_.links(connection));
    } else {
        co_await wake->reach(statement->hosts);
    }
}

void DisplaySession::placementRequested(StagePlacement placement, const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (adopted && adopted->handshake->isComputerAccepted()) {
        board_->requestPlacement(placement, computer_);
    }
}

asio::awaitable<void> DisplaySession::sessionSettingsArrived(const TouchSessionSettings& settings,
                                                             const ConnectionID& connection) {
    if (state_.liveConnection() != connection || !find(connection)) {
        co_return;
    }
    co_await reduce(E::SessionSettingsReceived{connection, settings});
    routeTouch();
    if (environment_.touch) {
        environment_.touch->typingOffered(settings.keyboard, computer_);
    }
    if (environment_.sessionSettings) {
        environment_.sessionSettings(computer_, settings);
    }
}

void DisplaySession::textFocusArrived(const std::optional<TextFocusReport>& report, const ConnectionID& connection) {
    if (state_.liveConnection() == connection && environment_.textFocus) {
        environment_.textFocus(computer_, report);
    }
}

void DisplaySession::remoteScreensArrived(const RemoteScreenList& list, const ConnectionID& connection) {
    if (state_.liveConnection() != connection || !environment_.remoteScreens) {
        return;
    }
    routeRemoteScreens();
    environment_.remoteScreens->received(list, computer_);
}

void DisplaySession::routeTouch() {
    // This display is a touch display only where its device kind says so; otherwise the book is
    // never touched.
    if (environment_.device == DeviceKind::computer || !environment_.touch) {
        return;
    }
    const auto phase = state_.stagePhase();
    const bool holdsInput = phase && phase->kind == StagePhase::Kind::computerLocked;
    environment_.touch->update(computer_, livePeerAgreeing(&session::SharedFeatures::touch), clockOffsets_.estimate(),
                               holdsInput);
}

void DisplaySession::forgetTouch() {
    if (environment_.device == DeviceKind::computer) {
        return;
    }
    if (environment_.touch) {
        environment_.touch->update(computer_, nullptr, std::nullopt, false);
    }
    if (environment_.textFocus) {
        environment_.textFocus(computer_, std::nullopt);
    }
    if (environment_.sessionSettings) {
        environment_.sessionSettings(computer_, std::nullopt);
    }
}

void DisplaySession::routeRemoteScreens() {
    if (!environment_.remoteScreens) {
        return;
    }
    environment_.remoteScreens->update(computer_, livePeerAgreeing(&session::SharedFeatures::remote));
}

std::shared_ptr<DisplayPeerConnection> DisplaySession::livePeerAgreeing(bool session::SharedFeatures::*feature) {
    const auto live = state_.liveConnection();
    const auto* adopted = live ? find(*live) : nullptr;
    if (adopted && adopted->handshake->isComputerAccepted() && adopted->handshake->shares().*feature) {
        return adopted->connection;
    }
    return nullptr;
}

} // namespace ov

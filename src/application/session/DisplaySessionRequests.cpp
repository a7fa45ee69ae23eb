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

bool DisplaySession::holdsInput() const {
    const auto phase = state_.stagePhase();
    return phase && phase->kind == StagePhase::Kind::computerLocked;
}

asio::awaitable<void> DisplaySession::sessionSettingsReceived(const ConnectionID& connection,
                                                              const TouchSessionSettings& settings) {
    co_await reduce(E::SessionSettingsReceived{connection, settings});
}

} // namespace ov

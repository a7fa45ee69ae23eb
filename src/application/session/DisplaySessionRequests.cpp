#include "application/session/DisplaySession.h"

#include <functional>
#include <utility>

namespace ov {

namespace {
namespace E = SessionEvents;
} // namespace

asio::awaitable<void> DisplaySession::followComputerWake(ComputerWakeCue cue) {
    const auto wake = environment_.computerWake;
    if (!wake) {
        co_return;
    }
    // The wake targets live in a file of their own: whatever it asks of them waits as the stage
    // does, and an end that arrives meanwhile is acted on at once.
    std::function<asio::awaitable<void>()> request;
    switch (cue.kind) {
    case ComputerWakeCue::Kind::pictureLasted: {
        auto* adopted = cue.connection ? find(*cue.connection) : nullptr;
        if (!adopted) {
            break;
        }
        // A lasting picture makes the computer the person's: the registry hears of it once.
        if (!std::exchange(adopted->hasLastingPicture, true) && environment_.pictureLasted) {
            environment_.pictureLasted();
        }
        // A computer that said how it is woken is kept as a wake target by the networks it is seen
        // on; one that did not is not woken any more.
        if (auto statement = adopted->computerWakeStatement) {
            request = [wake, computer = computer_, statement = std::move(*statement),
                       links = connections_.links(*cue.connection)]() mutable {
                return wake->keep(computer, std::move(statement), std::move(links));
            };
        } else {
            request = [wake, computer = computer_] { return wake->forget(computer); };
        }
        break;
    }
    case ComputerWakeCue::Kind::greeted:
        if (wake->isCalling(computer_)) {
            request = [wake, computer = computer_] { return wake->connected(computer); };
        }
        break;
    case ComputerWakeCue::Kind::screensSlept:
        if (wake->isCalling(computer_)) {
            requestComputerWake();
        }
        break;
    case ComputerWakeCue::Kind::onStage:
        if (wake->isCalling(computer_)) {
            request = [wake, computer = computer_] { return wake->finish(computer); };
        }
        break;
    }
    if (request) {
        co_await awaitOutside(std::move(request));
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
    std::function<asio::awaitable<void>()> request;
    if (adopted->hasLastingPicture) {
        request = [wake, computer = computer_, statement = std::move(*statement),
                   links = connections_.links(connection)]() mutable {
            return wake->keep(computer, std::move(statement), std::move(links));
        };
    } else {
        request = [wake, hosts = statement->hosts]() mutable { return wake->reach(std::move(hosts)); };
    }
    co_await awaitOutside(std::move(request));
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

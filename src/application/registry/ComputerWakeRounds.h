#pragma once

#include "application/devices/ComputerWake.h"
#include "application/registry/DisplayReachability.h"
#include "application/registry/RegistryBoard.h"
#include "application/registry/RoutedSession.h"
#include "core/identity/Identifier.h"
#include "core/logging/LogSink.h"
#include "ports/identity/ConnectionIdentity.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace ov {

/// Waking computers on the registry's behalf: computer wake calls the remembered computers the
/// stage does not show, and the sessions of sleeping computers that agreed to be woken are asked to
/// wake their computers (those this display called, or those with a surface on the stage).
///
/// Promises: without computer wake nothing is called; no round starts while the standing holds the
/// display back or it has stopped; only a computer shown asleep that agreed to be woken is asked,
/// each with a log line saying why. Not thread-safe: the registry calls it on its strand, and
/// `TellSession` runs there.
class ComputerWakeRounds {
public:
    /// Hands one input to the session of `computer`, when it has one.
    using TellSession = std::function<void(const InstallationID& computer, const RoutedSessionInput& input)>;

    struct Environment {
        /// Nullable as the registry's: without computer wake no computer is asked or called.
        std::shared_ptr<ComputerWake> computerWake;  // optional
        RegistryBoard& board;
        LogSink& log;
    };

    /// `standing`, and the board and log of `environment`, are the registry's own and outlive this.
    ComputerWakeRounds(Environment environment, const RegistryStanding& standing, TellSession tell);

    /// Starts computer wake for this display, with the identity the listener uses; `askToWake`
    /// brings the computers it called back to `askToWake` on the strand.
    asio::awaitable<void> start(InstallationID display, std::optional<ConnectionIdentitySeed> seed,
                                ComputerWake::AskToWake askToWake);
    /// Starts a wake round for the remembered computers not shown on the stage (connected or at
    /// their lock screen).
    asio::awaitable<void> wakeComputers();
    /// Asks the computers shown asleep that may be woken to wake: with `only`, those this display
    /// called; without, those with a surface on the stage.
    void askToWake(const std::optional<std::unordered_set<InstallationID>>& only);
    /// No computer is called any more.
    void stop();
    /// What the computers stated and is still held is written, and later statements at once.
    asio::awaitable<void> writeHeld();

private:
    Environment environment_;
    const RegistryStanding& standing_;
    TellSession tell_;
};

} // namespace ov

/*
 * Chooses which computers to wake from what the board shows, along two paths. A wake round gives
 * computer wake the set of computers already showing, while asking goes through the sessions of
 * sleeping computers. Starting, stopping and writing held statements are passed on when computer
 * wake is present.
 */
#include "application/registry/ComputerWakeRounds.h"

#include <string>
#include <utility>

namespace ov {

ComputerWakeRounds::ComputerWakeRounds(Environment environment, const RegistryStanding& standing, TellSession tell)
    : environment_(std::move(environment)), standing_(standing), tell_(std::move(tell)) {}

asio::awaitable<void> ComputerWakeRounds::start(InstallationID display, std::optional<ConnectionIdentitySeed> seed,
                                                ComputerWake::AskToWake askToWake) {
    // This copy keeps computer wake alive while the coroutine is suspended.
    const auto wake = environment_.computerWake;
    if (!wake) {
        co_return;
    }
    // Made apart from its co_await: GCC 12 destroys a temporary callback made inside a co_await
    // expression twice, and the second time releases the registry's weak count once too often.
    auto starting = wake->start(display, std::move(seed), std::move(askToWake));
    co_await std::move(starting);
}

asio::awaitable<void> ComputerWakeRounds::wakeComputers() {
    const auto wake = environment_.computerWake;
    // Checked once, before the round starts; a standing that changes during the wait below is not
    // looked at again here.
    if (!wake || standing_.holdsBack() || standing_.isStopped) {
        co_return;
    }
    // These are the computers to leave out. One shown asleep is not among them, so a round still
    // covers it.
    std::unordered_set<InstallationID> showing;
    for (const auto& entry : environment_.board.computers()) {
        if (entry.phase &&
            (entry.phase->kind == StagePhase::Kind::connected || entry.phase->kind == StagePhase::Kind::computerLocked)) {
            showing.insert(entry.computer);
        }
    }
    co_await wake->wakeComputers(std::move(showing));
}

void ComputerWakeRounds::askToWake(const std::optional<std::unordered_set<InstallationID>>& only) {
    for (const auto& entry : environment_.board.computers()) {
        if (!entry.phase || entry.phase->kind != StagePhase::Kind::computerAsleep || !entry.canWakeComputer) {
            continue;
        }
        std::string reason;
        // An empty set differs from none: with an empty set nobody is asked, while with none every
        // willing sleeper that has a surface is. With a set, the surface does not matter.
        if (only) {
            if (!only->contains(entry.computer)) {
                continue;
            }
            reason = "this Display called it";
        } else {
            if (!entry.hasSurface) {
                continue;
            }
            reason = "a person woke the screens it darkened";
        }
        environment_.log.info(LogCategory::power,
                               "Computer " + entry.computer.uuidString() + " is asked to wake: " + reason);
        tell_(entry.computer, RoutedSessionInput{RoutedSessionInput::WakeComputer{}});
    }
}

void ComputerWakeRounds::stop() {
    if (environment_.computerWake) {
        environment_.computerWake->stop();
    }
}

// Completes at once without computer wake.
asio::awaitable<void> ComputerWakeRounds::writeHeld() {
    if (environment_.computerWake) {
        co_await environment_.computerWake->writeHeld();
    }
}

} // namespace ov

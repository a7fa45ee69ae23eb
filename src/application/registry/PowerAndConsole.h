#pragma once

#include "application/devices/ComputerWake.h"
#include "application/registry/DisplayReachability.h"
#include "application/registry/RoutedSession.h"
#include "application/registry/WakeCallGate.h"
#include "core/concurrency/ClockService.h"
#include "core/identity/Identifier.h"
#include "core/logging/LogSink.h"
#include "ports/power/PowerService.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {

class DisplayPowerActivities;
class KeyboardMouseChannels;

/// What following power and the console asks of the registry it serves.
class PowerAndConsoleHost {
public:
    /// The computers with a session now.
    virtual std::set<InstallationID> sessionComputers() const = 0;
    /// Whether a computer on the stage now keeps the panel awake.
    virtual bool stageKeepsPanelAwake() const = 0;
    /// Tells every session the display will sleep (with `reason`), closes what is not routed and
    /// withdraws the announcement.
    virtual asio::awaitable<void> endEverySession(std::optional<wire::WireSleepReason> reason) = 0;
    virtual void tellEverySession(const RoutedSessionInput& input) = 0;
    /// A wake made at this machine: the computers with a surface on the stage are asked to wake.
    virtual void askStagedComputersToWake() = 0;
    /// Starts a wake round for the remembered computers not shown on the stage.
    virtual asio::awaitable<void> wakeRememberedComputers() = 0;
    /// The standing changed: whether the machine is held awake for computers follows it.
    virtual asio::awaitable<void> availabilityChanged() = 0;
    /// Every computer waiting for the user's answer is declined.
    virtual void declineJoins() = 0;

protected:
    ~PowerAndConsoleHost() = default;
};

/// Follows this machine's sleep, wake, screen lock and console: it falls silent when the screens
/// sleep under a session (telling every computer), wakes again with the screens, hears the wake
/// calls of the computers it waits for, and leaves or returns to the console.
///
/// Promises: while silent or off the console the standing says so, so nothing is announced or
/// admitted; a wake call lights the panel only from a computer this display waits for, as
/// `WakeCallGate` allows. Not thread-safe: the registry calls it on its strand.
class PowerAndConsole {
public:
    struct Environment {
        PowerService& power;
        /// Both nullable as the registry's: what is offered to computers follows their presence.
        std::shared_ptr<ComputerWake> computerWake;            // optional
        std::shared_ptr<KeyboardMouseChannels> keyboardMouse;  // optional
        ClockService& clock;
        LogSink& log;
    };

    /// `activities`, `standing`, `reachability` and `host`, and the power service, clock and log of
    /// `environment`, are the registry's own and outlive this.
    PowerAndConsole(Environment environment, DisplayPowerActivities& activities, RegistryStanding& standing,
                    DisplayReachability& reachability, PowerAndConsoleHost& host);

    /// The console as read at start: the screen lock is told to the keyboard and mouse.
    void startFrom(const ConsoleState& console);

    asio::awaitable<void> powerChanged(PowerEvent event);
    asio::awaitable<void> wakeCallReceived(std::vector<std::uint8_t> datagram);
    asio::awaitable<void> leaveConsole(std::string because);
    asio::awaitable<void> returnToConsole(std::string because);

private:
    asio::awaitable<void> sleepDeliberately(wire::WireSleepReason reason);
    asio::awaitable<void> consoleChanged();

    Environment environment_;
    DisplayPowerActivities& activities_;
    RegistryStanding& standing_;
    DisplayReachability& reachability_;
    PowerAndConsoleHost& host_;
    WakeCallGate wakeCalls_;
    bool isScreenLocked_ = false;
};

} // namespace ov

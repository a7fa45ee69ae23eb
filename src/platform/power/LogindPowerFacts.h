#pragma once

#include "ports/power/PowerService.h"

#include <optional>
#include <variant>

namespace ov {

/// One thing systemd-logind (or the X server's power management) said about this machine or this
/// user's session.
struct LogindSignal {
    /// The manager's PrepareForSleep: true before the system sleeps, false once it woke.
    struct PrepareForSleep {
        bool starting = false;
    };
    /// The manager's PrepareForShutdown: true before power-off, restart or log-out; false when
    /// that was cancelled.
    struct PrepareForShutdown {
        bool starting = false;
    };
    /// The session was asked to lock or unlock its screen.
    struct Lock {};
    struct Unlock {};
    /// The session's Active property: whether it is the one on the seat's console.
    struct Active {
        bool isActive = true;
    };
    /// The session's LockedHint property: whether its screen locker says it is locked.
    struct LockedHint {
        bool isLocked = false;
    };
    /// The screens' power state as the display server reports it.
    struct ScreensAsleep {
        bool isAsleep = false;
    };

    std::variant<PrepareForSleep, PrepareForShutdown, Lock, Unlock, Active, LockedHint, ScreensAsleep> value;
};

/// What the power port reports, folded from logind's signals: the console state now and the power
/// event each signal stands for. Pure; the adapter feeds it from its bus thread under its lock.
///
/// Promises: a signal that repeats the state already held gives no event (a property change that
/// changes nothing, a second Lock), except sleep and shutdown, which are announcements, not states.
/// Until told otherwise the session is on the console, unlocked and awake.
class LogindPowerFacts {
public:
    LogindPowerFacts() = default;
    explicit LogindPowerFacts(ConsoleState start) : console_(start) {}

    /// Takes one signal: the console state follows it, and the event it stands for comes back.
    std::optional<PowerEvent> take(const LogindSignal& signal);
    ConsoleState console() const noexcept { return console_; }

private:
    ConsoleState console_;
};

} // namespace ov

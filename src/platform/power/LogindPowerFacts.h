#pragma once

#include "ports/power/PowerService.h"

#include <optional>
#include <string_view>
#include <variant>

namespace ov {

/// How this user's session ends, as far as systemd-logind has said: the machine shuts down or
/// restarts, or this program's login session ends (the user logs out).
enum class SessionEnding {
    shutDown,  // power-off or halt, or a shutdown whose kind logind did not say
    restart,   // reboot, kexec or soft reboot
    logOut,
};

/// The ending a shutdown's type stands for, as logind names it in PrepareForShutdownWithMetadata's
/// "type" and in ScheduledShutdown: a reboot of any kind is a restart, a power-off or halt a shut
/// down (a "dry-" rehearsal counts as what it rehearses); an empty or unknown type says nothing.
std::optional<SessionEnding> sessionEndingOfShutdownType(std::string_view type) noexcept;

/// One thing systemd-logind (or the X server's power management) said about this machine or this
/// user's session.
struct LogindSignal {
    /// The manager's PrepareForSleep: true before the system sleeps, false once it woke.
    struct PrepareForSleep {
        bool starting = false;
    };
    /// The manager's PrepareForShutdown (or PrepareForShutdownWithMetadata): true before the
    /// machine powers off or restarts, false when that was cancelled; with the kind when logind
    /// said it.
    struct PrepareForShutdown {
        bool starting = false;
        std::optional<SessionEnding> kind;
    };
    /// This program's login session ends: logind removed it (SessionRemoved) or it is closing
    /// (its State became "closing").
    struct SessionEnds {};
    /// The session's Active property: whether it is the one on the seat's console.
    struct Active {
        bool isActive = true;
    };
    /// The session's LockedHint property: whether its screen locker says it is locked. logind's
    /// Lock and Unlock signals only ask a locker to act: they tell no lock.
    struct LockedHint {
        bool isLocked = false;
    };
    /// Whether the desktop's screen saver (org.freedesktop.ScreenSaver, GNOME's org.gnome.ScreenSaver)
    /// says it is active, for the lockers that set no hint.
    struct ScreenSaverActive {
        bool isActive = false;
    };
    /// The screens' power state as the display server reports it.
    struct ScreensAsleep {
        bool isAsleep = false;
    };

    std::variant<PrepareForSleep, PrepareForShutdown, SessionEnds, Active, LockedHint, ScreenSaverActive, ScreensAsleep>
        value;
};

/// What the power port reports, folded from logind's signals: the console state now and the power
/// event each signal stands for. Pure; the adapter feeds it from its bus thread under its lock.
///
/// Promises: a signal that repeats the state already held gives no event (a property change that
/// changes nothing, a locked hint said twice), except sleep, which is an announcement, not a state. The end of
/// the session is told once as `willPowerOff`: a shutdown announced while one is already under way
/// (logind announces each twice, with and without its kind) and the session's end after a
/// shutdown or after itself give nothing more. A shutdown's kind, once known, is kept until the
/// shutdown is cancelled; a shutdown says more of the ending than the session's end that comes with
/// it, so it replaces a log-out, never the other way round. The screen is locked while the session's
/// hint or the desktop's screen saver says so, whichever told it; one event for each change of that.
/// Until told otherwise the session is on the console, unlocked and awake, and nothing ends.
class LogindPowerFacts {
public:
    LogindPowerFacts() = default;
    explicit LogindPowerFacts(ConsoleState start) : console_(start), isHintLocked_(start.isScreenLocked) {}

    /// Takes one signal: the console state follows it, and the event it stands for comes back.
    std::optional<PowerEvent> take(const LogindSignal& signal);
    ConsoleState console() const noexcept { return console_; }
    /// How the session ends; none while nothing ends.
    std::optional<SessionEnding> ending() const noexcept { return ending_; }
    /// A shutdown was announced and not cancelled.
    bool isShuttingDown() const noexcept { return isShuttingDown_; }

private:
    ConsoleState console_;
    bool isHintLocked_ = false;
    bool isSaverActive_ = false;
    std::optional<SessionEnding> ending_;
    bool isShuttingDown_ = false;
    bool hasSessionEnded_ = false;
};

} // namespace ov

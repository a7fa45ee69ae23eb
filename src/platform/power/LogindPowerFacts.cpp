/*
 * Turns each login signal into a change of the held state and at most one power event. Lock,
 * console and screen signals give an event only when the held value flips, while sleep signals
 * always give one. Shutdown and the session's end share `ending_`: whichever comes first announces
 * the power-off, and later ones can only refine the kind. The order in which signals are fed in
 * therefore matters.
 */
#include "platform/power/LogindPowerFacts.h"

namespace ov {

std::optional<SessionEnding> sessionEndingOfShutdownType(std::string_view type) noexcept {
    // "dry-reboot" is read as "reboot" and so gives a restart.
    if (type.starts_with("dry-")) {
        type.remove_prefix(4);
    }
    if (type == "reboot" || type == "kexec" || type == "soft-reboot") {
        return SessionEnding::restart;
    }
    if (type == "poweroff" || type == "halt") {
        return SessionEnding::shutDown;
    }
    return std::nullopt;
}

std::optional<PowerEvent> LogindPowerFacts::take(const LogindSignal& signal) {
    using S = LogindSignal;
    // Updates the held flag through its reference and names the event for the new side, or none if
    // nothing changed.
    const auto flip = [](bool& held, bool now, PowerEvent on, PowerEvent off) -> std::optional<PowerEvent> {
        if (held == now) {
            return std::nullopt;
        }
        held = now;
        return now ? on : off;
    };
    return std::visit(
        [&](const auto& value) -> std::optional<PowerEvent> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, S::PrepareForSleep>) {
                console_.isSystemAsleep = value.starting;
                return value.starting ? PowerEvent::systemWillSleep : PowerEvent::systemDidWake;
            } else if constexpr (std::is_same_v<T, S::PrepareForShutdown>) {
                if (!value.starting) {
                    // A cancelled shutdown leaves nothing to undo, and the session goes on.
                    if (isShuttingDown_) {
                        isShuttingDown_ = false;
                        // If the session had already ended, the ending falls back to a log-out
                        // instead of none.
                        ending_ = hasSessionEnded_ ? std::optional(SessionEnding::logOut) : std::nullopt;
                    }
                    return std::nullopt;
                }
                const bool wasEnding = ending_.has_value();
                // A first announcement without a kind gives `shutDown`, and a second one saying
                // restart replaces it. In the other order the restart stays, as a repeat without a
                // kind changes nothing.
                if (!isShuttingDown_ || value.kind) {
                    ending_ = value.kind.value_or(SessionEnding::shutDown);
                }
                isShuttingDown_ = true;
                // Read before `ending_` was overwritten: a shutdown following a log-out changes
                // the ending but sends no second event.
                return wasEnding ? std::nullopt : std::optional(PowerEvent::willPowerOff);
            } else if constexpr (std::is_same_v<T, S::SessionEnds>) {
                hasSessionEnded_ = true;
                if (ending_) {
                    return std::nullopt;
                }
                ending_ = SessionEnding::logOut;
                return PowerEvent::willPowerOff;
            } else if constexpr (std::is_same_v<T, S::LockedHint> || std::is_same_v<T, S::ScreenSaverActive>) {
                if constexpr (std::is_same_v<T, S::LockedHint>) {
                    isHintLocked_ = value.isLocked;
                } else {
                    isSaverActive_ = value.isActive;
                }
                // Either source alone keeps the screen locked: with both set, clearing the hint
                // gives no event until the saver stops too.
                return flip(console_.isScreenLocked, isHintLocked_ || isSaverActive_, PowerEvent::screenLocked,
                            PowerEvent::screenUnlocked);
            } else if constexpr (std::is_same_v<T, S::Active>) {
                return flip(console_.isOnConsole, value.isActive, PowerEvent::sessionReturnedToConsole,
                            PowerEvent::sessionLeftConsole);
            } else {
                // A new kind of signal without its own branch stops the build here.
                static_assert(std::is_same_v<T, S::ScreensAsleep>);
                return flip(console_.isMainDisplayAsleep, value.isAsleep, PowerEvent::screensDidSleep,
                            PowerEvent::screensDidWake);
            }
        },
        signal.value);
}

} // namespace ov

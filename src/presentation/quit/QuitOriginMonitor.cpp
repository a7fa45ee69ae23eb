/*
 * Ranks the signs of who asked to quit and answers with the first that applies; a power-off
 * notice, kept with its time, is weighed last.
 */
#include "presentation/quit/QuitOriginMonitor.h"

namespace ov::presentation {

// Absent sender and reason functions become ones that answer nothing, so `origin` calls them
// unchecked; `now` gets no default and must be supplied.
QuitOriginMonitor::QuitOriginMonitor(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.currentQuitSender) {
        environment_.currentQuitSender = [] { return std::optional<std::string>(); };
    }
    if (!environment_.currentQuitReason) {
        environment_.currentQuitReason = [] { return std::optional<std::uint32_t>(); };
    }
}

QuitOrigin QuitOriginMonitor::origin() const {
    if (isUpdaterRelaunching_) {
        return QuitOrigin::updater;
    }
    if (environment_.currentQuitSender() == std::optional<std::string>(systemSettingsSender)) {
        return QuitOrigin::systemSettings;
    }
    if (const auto fromReason = originOfQuitReason(environment_.currentQuitReason()); fromReason != QuitOrigin::user) {
        return fromReason;
    }
    if (!powerOffNoticedAt_) {
        return QuitOrigin::user;
    }
    // The bound is strict: after a notice at 100 s, a quit at 159 s is the system's, one at 160 s
    // the user's.
    return environment_.now() - *powerOffNoticedAt_ < powerOffWindowSeconds ? QuitOrigin::system : QuitOrigin::user;
}

void QuitOriginMonitor::powerOffNoticed() {
    // Stored before the callback, so a quit begun inside `onPowerOff` already finds the notice.
    powerOffNoticedAt_ = environment_.now();
    if (onPowerOff) {
        onPowerOff();
    }
}

} // namespace ov::presentation

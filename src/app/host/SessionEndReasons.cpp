/*
 * Combines a logind source that is asked anew at each `current` with a remembered desktop request,
 * and ranks the two in `reasonFor`.
 */
#include "app/host/SessionEndReasons.h"

#include "presentation/quit/QuitOrigin.h"

namespace ov::app {

std::optional<std::uint32_t> SessionEndReasons::reasonFor(std::optional<SessionEnding> logind,
                                                          bool desktopEndsSession) noexcept {
    // The order of the checks is the ranking: a restart from logind with `desktopEndsSession` true
    // gives "rest", not "logo".
    if (logind == SessionEnding::restart) {
        return presentation::fourCharCode("rest");
    }
    if (logind == SessionEnding::shutDown) {
        return presentation::fourCharCode("shut");
    }
    if (logind == SessionEnding::logOut || desktopEndsSession) {
        return presentation::fourCharCode("logo");
    }
    return std::nullopt;
}

void SessionEndReasons::follow(std::function<std::optional<SessionEnding>()> logind) {
    const std::lock_guard lock(mutex_);
    logind_ = std::move(logind);
}

void SessionEndReasons::desktopEndsSession() {
    const std::lock_guard lock(mutex_);
    desktopEndsSession_ = true;
}

std::optional<std::uint32_t> SessionEndReasons::current() const {
    std::function<std::optional<SessionEnding>()> logind;
    bool desktop = false;
    {
        // The source is copied under the lock and called after its release, so a slow source does
        // not hold up `follow`, and one that calls back into this object does not deadlock.
        const std::lock_guard lock(mutex_);
        logind = logind_;
        desktop = desktopEndsSession_;
    }
    // Without a source, the desktop's request alone decides.
    return reasonFor(logind ? logind() : std::nullopt, desktop);
}

} // namespace ov::app

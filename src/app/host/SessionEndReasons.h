#pragma once

#include "platform/power/LogindPowerFacts.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace ov::app {

/// The quit reason the quit-origin monitor reads, from what this machine has said of the end of the
/// user's session: systemd-logind's announcements (a restart, a shutdown, this login session's
/// removal) and the desktop's end-session request through its session manager (a log-out).
///
/// The reasons are the monitor's four-character codes: "rest" for a restart, "shut" for a shutdown
/// and "logo" for a log-out, so a restart ends the sessions as `restarting` and a log-out as
/// `signingOut`. A restart or shutdown logind announced outranks a log-out: at a restart the
/// desktop ends the session too. Nothing said gives no reason, and the origin falls through to the
/// power-off notice and then to the user.
///
/// Of the origins the monitor knows, two have no counterpart in these facts: no system settings
/// program quits this program (the sender of a quit is never known here, so `systemSettings` never
/// arises), and the updater is this program's own, whose relaunch the monitor follows from the app
/// coordinator's snapshots, not from a quit reason.
///
/// Threads: `follow` from any thread; `desktopEndsSession` and `current` on the main thread.
class SessionEndReasons {
public:
    /// The quit reason of these facts.
    static std::optional<std::uint32_t> reasonFor(std::optional<SessionEnding> logind,
                                                  bool desktopEndsSession) noexcept;

    /// Where logind's facts are read from once the power port runs.
    void follow(std::function<std::optional<SessionEnding>()> logind);
    /// The desktop's session manager asked the program to save its work: the session is ending.
    void desktopEndsSession();
    std::optional<std::uint32_t> current() const;

private:
    mutable std::mutex mutex_;
    std::function<std::optional<SessionEnding>()> logind_;
    bool desktopEndsSession_ = false;
};

} // namespace ov::app

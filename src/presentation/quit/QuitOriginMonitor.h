#pragma once

#include "application/services/PublishedSnapshot.h"
#include "presentation/quit/QuitOrigin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov::presentation {

/// Tells who asked to quit, afresh at every call: a relaunch for an update first, then a quit sent
/// by the system settings' privacy extension, then the quit reason the system gave, then a
/// power-off announced less than 60 seconds ago; anything else is the user. On Linux the power-off
/// notice comes from systemd-logind's shutdown signal and the end of the login session, and the quit
/// reason from what logind and the desktop's session manager said of the session's end (the
/// program's `app::SessionEndReasons` supplies it). No quit here has a known sender, and no system
/// settings program quits this one: the program gives no sender, so `systemSettings` never arises.
/// Main thread only.
class QuitOriginMonitor {
public:
    struct Environment {
        /// Seconds on a monotonic clock; only differences are used.
        std::function<double()> now;
        std::function<std::optional<std::uint32_t>()> currentQuitReason;
        /// The identifier of the program that sent the quit being handled, when known.
        std::function<std::optional<std::string>()> currentQuitSender;
    };

    static constexpr std::string_view systemSettingsSender = "com.apple.settings.PrivacySecurity.extension";
    static constexpr double powerOffWindowSeconds = 60.0;

    explicit QuitOriginMonitor(Environment environment);

    QuitOrigin origin() const;

    /// The system announced a power-off: remembered with the time, then `onPowerOff` runs.
    void powerOffNoticed();
    std::function<void()> onPowerOff;

    bool isUpdaterRelaunching() const noexcept { return isUpdaterRelaunching_; }
    /// Follows whether the program relaunches for an update, from any facade snapshot publisher.
    template <class Snapshot, class Projection>
    void followUpdaterRelaunch(const SnapshotPublisher<Snapshot>& snapshots, Projection relaunching) {
        updaterRelaunch_ = snapshots.subscribe([this, relaunching](const Snapshot& snapshot) {
            isUpdaterRelaunching_ = static_cast<bool>(relaunching(snapshot));
        });
    }
    void setUpdaterRelaunching(bool relaunching) noexcept { isUpdaterRelaunching_ = relaunching; }

private:
    Environment environment_;
    bool isUpdaterRelaunching_ = false;
    std::optional<double> powerOffNoticedAt_;
    SnapshotSubscription updaterRelaunch_;
};

} // namespace ov::presentation

#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/link/PathRateStepper.h"
#include "core/session/DeviceSettings.h"
#include "core/session/RemoteLinkFacts.h"
#include "core/session/RemoteScreenList.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/DisplaySoundState.h"
#include "core/time/BitRate.h"
#include "core/time/WallClockDate.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ov {

/// The order in which a viewer steps through the computer's screens: left to right, then top to
/// bottom, then by identifier.
struct ScreenStepPolicy {
    ScreenStepPolicy() = delete;
    static std::vector<RemoteScreen> ordered(std::vector<RemoteScreen> screens);
    /// Steps wrap around in both directions; none when `id` is not listed.
    static std::optional<std::uint32_t> screen(std::uint32_t after, std::int64_t step,
                                               const std::vector<RemoteScreen>& screens);
};

/// When the view follows the pointer to another screen.
struct ScreenFollowPolicy {
    ScreenFollowPolicy() = delete;
    static std::optional<std::uint32_t> screen(std::uint32_t showing, DesktopPoint pointer, bool movedByDevice,
                                               bool followPointer, const std::vector<RemoteScreen>& screens);
};

/// A secure screen appeared, moved, was chosen over or went away.
struct SecureScreenViewEvent {
    enum class Kind { began, homeChanged, chosen, ended };
    Kind kind = Kind::began;
    std::uint32_t screen = 0; ///< `home` of `began`; the screen of `homeChanged` and `chosen`
    std::uint32_t shown = 0;  ///< `began` only
    std::vector<std::uint32_t> listed; ///< `ended` only

    static SecureScreenViewEvent began(std::uint32_t shown, std::uint32_t home) { return {Kind::began, home, shown, {}}; }
    static SecureScreenViewEvent homeChanged(std::uint32_t screen) { return {Kind::homeChanged, screen, 0, {}}; }
    static SecureScreenViewEvent chosen(std::uint32_t screen) { return {Kind::chosen, screen, 0, {}}; }
    static SecureScreenViewEvent ended(std::vector<std::uint32_t> listed) { return {Kind::ended, 0, 0, std::move(listed)}; }

    friend bool operator==(const SecureScreenViewEvent&, const SecureScreenViewEvent&) = default;
};

/// Moves the view to the screen that shows a secure screen, and back to where it was afterwards.
class SecureScreenViewPolicy {
public:
    /// The screen to switch the viewer to, if any.
    std::optional<std::uint32_t> apply(const SecureScreenViewEvent& event);

    const std::optional<std::uint32_t>& returnTo() const noexcept { return returnTo_; }
    const std::optional<std::uint32_t>& showing() const noexcept { return showing_; }

    friend bool operator==(const SecureScreenViewPolicy&, const SecureScreenViewPolicy&) = default;

private:
    std::optional<std::uint32_t> returnTo_;
    std::optional<std::uint32_t> showing_;
};

/// Which of the viewer's sound and microphone switches changed since last reported.
class ViewerSwitchFollowing {
public:
    std::map<ConsentFeature, bool> follow(std::optional<DisplaySoundAvailability> sound,
                                          std::optional<DisplayMicrophoneAvailability> microphone);

    friend bool operator==(const ViewerSwitchFollowing&, const ViewerSwitchFollowing&) = default;

private:
    std::map<ConsentFeature, bool> stated_;
};

struct RemoteRateDecision {
    BitRate rate;
    bool carriesSound = true;
    friend constexpr bool operator==(const RemoteRateDecision&, const RemoteRateDecision&) = default;
};

/// How fast the picture is sent over a remote path, and whether sound goes along: the picture
/// takes 80 % of a known path ceiling, and sound is dropped when it no longer fits beside the
/// picture's floor, then tried again when a trial step shows room for both.
class RemoteRatePolicy {
public:
    static constexpr std::int64_t pathSharePercent = 80;

    RemoteRatePolicy() noexcept;
    RemoteRateDecision step(const RemoteLinkFacts& facts, BitRate levelCeiling, BitRate soundRate) noexcept;

    bool carriesSound() const noexcept { return carriesSound_; }
    const PathRateStepper& stepper() const noexcept { return stepper_; }

    friend bool operator==(const RemoteRatePolicy&, const RemoteRatePolicy&) = default;

private:
    bool trialCarriesSound(const RemoteLinkFacts& facts, BitRate floor, BitRate ceiling, BitRate need) const noexcept;

    PathRateStepper stepper_;
    bool carriesSound_ = true;
};

/// A paired device's activity, as a list of devices shows it.
struct RemoteDeviceActivity {
    enum class Kind { connectedNow, lastConnected, notConnectedYet, stopped };
    Kind kind = Kind::notConnectedYet;
    WallClockDate date; ///< `lastConnected` only

    friend bool operator==(const RemoteDeviceActivity& a, const RemoteDeviceActivity& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::lastConnected || a.date == b.date);
    }
};

} // namespace ov

template <>
struct std::hash<ov::RemoteRateDecision> {
    std::size_t operator()(const ov::RemoteRateDecision& d) const noexcept { return ov::hashValues(d.rate, d.carriesSound); }
};

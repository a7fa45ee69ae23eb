#pragma once

#include "core/camera/CameraAvailability.h"
#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// What to ask of the camera extension when the application launches.
enum class CameraExtensionLaunchAction { nothing, replace, activate };

/// Nothing unless a display's camera is switched on; an enabled extension is replaced whenever its
/// version texts differ from the carried one's, older or newer.
CameraExtensionLaunchAction cameraExtensionLaunchAction(const CameraExtensionState& state,
                                                        const CameraExtensionVersion& embeddedVersion,
                                                        bool isAnySwitchOn);

/// Notices an extension that the system calls enabled but that the camera helper cannot reach for
/// `unreachableAfter`, and repairs it by deactivating and activating it again, once; a failed
/// repair is tried again only when asked. Returned steps are system requests to submit now.
class CameraExtensionRepairRule {
public:
    enum class Step { deactivate, activate };

    static constexpr TimeSpan unreachableAfter = TimeSpan::seconds(20);

    CameraExtensionRepairRule() = default;

    /// The helper found no extension; `isEnabledWithNothingOutstanding` when the system calls it
    /// enabled and no activation or deactivation request is outstanding.
    std::optional<Step> foundNoExtension(MonotonicInstant at, bool isEnabledWithNothingOutstanding) noexcept;
    /// The helper attached: true when this ends a repair.
    bool attached() noexcept;
    void helperRetired() noexcept { unreachableSince_.reset(); }
    std::optional<Step> requestCompleted(Step step, bool isAnySwitchOn) noexcept;
    void requestFailed(Step step) noexcept;
    std::optional<Step> tryAgain() noexcept;

    bool isOver() const noexcept { return phase_ == Phase::over; }
    bool hasFailed() const noexcept { return phase_ == Phase::failed; }

    friend bool operator==(const CameraExtensionRepairRule&, const CameraExtensionRepairRule&) = default;
    std::size_t hash() const noexcept { return hashValues(static_cast<int>(phase_), unreachableSince_); }

private:
    enum class Phase { watching, deactivating, activating, verifying, failed, over };

    Phase phase_ = Phase::watching;
    std::optional<MonotonicInstant> unreachableSince_;
};

} // namespace ov

template <>
struct std::hash<ov::CameraExtensionRepairRule> {
    std::size_t operator()(const ov::CameraExtensionRepairRule& r) const noexcept { return r.hash(); }
};

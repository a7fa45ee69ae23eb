#pragma once

#include "core/camera/CameraAvailability.h"
#include "core/common/HashCombine.h"
#include "core/peer/SystemVersion.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// When to ask a display to request camera permission from its user: switching the camera on asks
/// every time the display is still undetermined; any other moment asks once per connection.
class CameraPermissionRequestRule {
public:
    enum class Moment { turnedOn, whileOn };

    CameraPermissionRequestRule() = default;

    void connectionStarted() noexcept { askedOnThisConnection_ = false; }
    bool shouldRequest(Moment moment, const std::optional<DisplayCameraAvailability>& availability,
                       bool isSwitchedOn) noexcept;

    bool askedOnThisConnection() const noexcept { return askedOnThisConnection_; }

    friend bool operator==(const CameraPermissionRequestRule&, const CameraPermissionRequestRule&) = default;

private:
    bool askedOnThisConnection_ = false;
};

/// At most one request for a fresh camera picture per `interval`; a refused request does not
/// move the window.
class CameraPictureRequestLimit {
public:
    static constexpr TimeSpan interval = TimeSpan::seconds(1);

    CameraPictureRequestLimit() = default;

    bool take(MonotonicInstant at) noexcept;

    const std::optional<MonotonicInstant>& last() const noexcept { return last_; }

    friend bool operator==(const CameraPictureRequestLimit&, const CameraPictureRequestLimit&) = default;

private:
    std::optional<MonotonicInstant> last_;
};

/// Whether the camera status is polled while a waiting row is shown: only on systems whose camera
/// status cannot be observed.
struct CameraStatusReads {
    CameraStatusReads() = delete;

    static constexpr TimeSpan interval = TimeSpan::seconds(2);
    static constexpr SystemVersion observerVersion{15, 1, 0};

    static std::optional<TimeSpan> pollingInterval(const SystemVersion& version, bool isWaitingRowShown) noexcept {
        return isWaitingRowShown && version < observerVersion ? std::optional(interval) : std::nullopt;
    }
};

} // namespace ov

template <>
struct std::hash<ov::CameraPermissionRequestRule> {
    std::size_t operator()(const ov::CameraPermissionRequestRule& r) const noexcept {
        return ov::hashValues(r.askedOnThisConnection());
    }
};
template <>
struct std::hash<ov::CameraPictureRequestLimit> {
    std::size_t operator()(const ov::CameraPictureRequestLimit& l) const noexcept { return ov::hashValues(l.last()); }
};

#pragma once

#include "core/common/HashCombine.h"
#include "core/link/PathRateStepper.h"
#include "core/session/RemoteLimits.h"
#include "core/session/RemoteLinkFacts.h"
#include "core/time/BitRate.h"

#include <functional>

namespace ov {

/// What the camera may send over a remote path.
struct CameraPathLimit {
    enum class Kind { rate, none, paused };

    Kind kind = Kind::none;
    /// Meaningful only for `rate`; zero otherwise so that equal limits compare equal.
    BitRate rate;

    static constexpr CameraPathLimit upTo(BitRate rate) noexcept { return {Kind::rate, rate}; }
    static constexpr CameraPathLimit unlimited() noexcept { return {Kind::none, BitRate()}; }
    static constexpr CameraPathLimit paused() noexcept { return {Kind::paused, BitRate()}; }

    friend constexpr bool operator==(const CameraPathLimit&, const CameraPathLimit&) = default;
};

/// Steps the camera's rate by each report of the remote path. A relayed path pauses the camera and
/// resets the rate, so the camera starts over at the start rate when the path changes.
struct CameraPathPolicy {
    PathRateStepper stepper = PathRateStepper::starting(RemoteLimits::cameraStartRate);

    constexpr CameraPathLimit step(const RemoteLinkFacts& facts) noexcept {
        switch (facts.path) {
        case RemotePathKind::sameNetwork:
            return CameraPathLimit::upTo(
                stepper.step(facts, RemoteLimits::cameraRateFloor, RemoteLimits::cameraSameNetworkCeiling));
        case RemotePathKind::internetIPv6:
        case RemotePathKind::mappedPort:
        case RemotePathKind::internetIPv4:
            return CameraPathLimit::upTo(
                stepper.step(facts, RemoteLimits::cameraRateFloor, RemoteLimits::cameraInternetCeiling));
        case RemotePathKind::relay:
            break;
        }
        stepper = PathRateStepper::starting(RemoteLimits::cameraStartRate);
        return CameraPathLimit::paused();
    }

    friend constexpr bool operator==(const CameraPathPolicy&, const CameraPathPolicy&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::CameraPathLimit> {
    std::size_t operator()(const ov::CameraPathLimit& limit) const noexcept {
        return ov::hashValues(limit.kind, limit.rate);
    }
};

template <>
struct std::hash<ov::CameraPathPolicy> {
    std::size_t operator()(const ov::CameraPathPolicy& policy) const noexcept {
        return std::hash<ov::PathRateStepper>{}(policy.stepper);
    }
};

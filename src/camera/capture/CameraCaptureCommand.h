#pragma once

#include "camera/capture/CameraFrameReceiver.h"
#include "ports/camera/CameraSource.h"

#include <cerrno>
#include <cstdint>
#include <memory>

namespace ov::camera {

/// One thing the camera source's command loop carries out: a port call, a device notification or
/// a timer, in the order they were sent.
struct CameraCaptureCommand {
    enum class Kind {
        prepare, start, runtimeError, interruptionCheck, follow, stop, devicesChanged, suspensionChanged, interrupted,
        interruptionEnded, close
    };
    Kind kind = Kind::follow;
    std::shared_ptr<CameraFrameReceiver> receiver; ///< of `prepare`
    CameraCaptureRequest request;                  ///< of `start`
    std::int64_t code = 0;                         ///< of `runtimeError`
    std::uint64_t interruption = 0;                ///< of `interruptionCheck`

    static CameraCaptureCommand of(Kind kind) { return {kind, nullptr, {}, 0, 0}; }
};

/// The capture error codes the camera's failures carry, the same numbers computers already know.
struct CameraCaptureCodes {
    static constexpr std::int64_t unknown = -11800;
    static constexpr std::int64_t sessionNotRunning = -11803;
    static constexpr std::int64_t deviceNotConnected = -11814;
    static constexpr std::int64_t deviceInUse = -11815;
    static constexpr std::int64_t formatUnsupported = -11864;
    static constexpr std::int64_t notAuthorized = -11852;
    static constexpr std::int64_t notAuthorizedForMedia = -11836;

    /// A device call's errno as a capture error code: EBUSY is a camera in use by another program,
    /// ENODEV and ENOENT a camera no longer there, EINVAL a format it does not give, EACCES and
    /// EPERM no access; EIO and every other errno an unknown failure.
    static std::int64_t ofErrno(int error) noexcept {
        switch (error) {
        case EBUSY:
            return deviceInUse;
        case ENODEV:
        case ENOENT:
        case ENXIO:
            return deviceNotConnected;
        case EINVAL:
            return formatUnsupported;
        case EACCES:
        case EPERM:
            return notAuthorized;
        default:
            return unknown;
        }
    }
    /// The failure a start reports for a code: no access for the two authorisation codes.
    static CameraSourceFailure failureOf(std::int64_t code) noexcept {
        if (code == notAuthorized || code == notAuthorizedForMedia) {
            return CameraSourceFailure::of(CameraSourceFailure::Case::notAuthorized);
        }
        return CameraSourceFailure::captureFailed(code);
    }
};

} // namespace ov::camera

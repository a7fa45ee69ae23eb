#pragma once

#include "camera/capture/CameraFrameReceiver.h"
#include "ports/camera/CameraSource.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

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
    std::string reason;                            ///< of `runtimeError`: the failed call and why

    static CameraCaptureCommand of(Kind kind) { return {kind, nullptr, {}, 0, 0, {}}; }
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
    /// A refused VIDIOC_STREAMON: streaming did not begin, so the session is not running, whatever
    /// the driver's reason (no USB bandwidth, an I/O error, a format it will not stream); a camera
    /// gone meanwhile is one no longer there.
    static std::int64_t ofStreamOn(int error) noexcept {
        switch (error) {
        case ENODEV:
        case ENOENT:
        case ENXIO:
            return deviceNotConnected;
        default:
            return sessionNotRunning;
        }
    }
    /// What the log says of a failed device call: the call, the system's text for the errno and,
    /// where the errno means something particular for a camera, what.
    static std::string reasonOf(std::string_view call, int error) {
        std::string reason(call);
        reason += ": " + std::error_code(error, std::generic_category()).message();
        if (call == "VIDIOC_STREAMON" && error == ENOSPC) {
            reason += " (the USB bus has no bandwidth left for this camera)";
        }
        return reason;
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

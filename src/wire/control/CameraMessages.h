#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/common/HashCombine.h"
#include "wire/control/EmptyControlBody.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireCameraAvailability : std::uint8_t {
    ready, noCamera, notDetermined, denied, suspended, unsupported, failed, turnedOff
};

template <>
struct WireTokenTable<WireCameraAvailability> {
    using E = WireCameraAvailability;
    static constexpr std::array<std::pair<E, std::string_view>, 8> entries{
        {{E::ready, "ready"}, {E::noCamera, "noCamera"}, {E::notDetermined, "notDetermined"}, {E::denied, "denied"},
         {E::suspended, "suspended"}, {E::unsupported, "unsupported"}, {E::failed, "failed"},
         {E::turnedOff, "turnedOff"}}};
};

/// One capture format. Its three members sit flat in the object of the message that
/// carries it; reading clamps them into range (sizes also made even) and reports it.
struct WireCameraFormat {
    struct Range {
        std::uint32_t lower;
        std::uint32_t upper;
    };
    static constexpr Range dimensions{2, 16384};
    static constexpr Range frameRates{1, 240};

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameRate = 0;

    void write(ObjectFields& fields) const;
    static WireCameraFormat read(FieldReader& reader);
    friend bool operator==(const WireCameraFormat&, const WireCameraFormat&) = default;
};

/// The state of this machine's camera as offered to the receiving computer. The largest
/// format is present exactly when the camera is ready; the constructor keeps that pairing.
class CameraState {
public:
    static constexpr MessageKind kind = MessageKind::cameraState;

    /// Any availability but `ready` drops the format; `ready` without one becomes `failed`.
    CameraState(WireCameraAvailability availability, std::optional<WireCameraFormat> largest = std::nullopt,
                bool holdsPicture = false) noexcept;

    WireCameraAvailability availability() const noexcept { return availability_; }
    const std::optional<WireCameraFormat>& largest() const noexcept { return largest_; }
    bool holdsPicture() const noexcept { return holdsPicture_; }

    void write(ObjectFields& fields) const;
    static CameraState read(FieldReader& reader);
    friend bool operator==(const CameraState&, const CameraState&) = default;

private:
    WireCameraAvailability availability_;
    std::optional<WireCameraFormat> largest_;
    bool holdsPicture_;
};

/// The computer asks the display to capture in one format; the format is the whole body.
struct CameraFormatRequest {
    static constexpr MessageKind kind = MessageKind::cameraFormatRequest;
    WireCameraFormat format;

    void write(ObjectFields& fields) const;
    static CameraFormatRequest read(FieldReader& reader);
    friend bool operator==(const CameraFormatRequest&, const CameraFormatRequest&) = default;
};

/// The computer asks to use the camera.
struct CameraPermissionRequest : EmptyControlBody<CameraPermissionRequest, MessageKind::cameraPermissionRequest> {};
/// The computer asks for the camera's picture.
struct CameraPictureRequest : EmptyControlBody<CameraPictureRequest, MessageKind::cameraPictureRequest> {};
/// The computer gives its request for the camera up.
struct CameraPermissionWithdrawal
    : EmptyControlBody<CameraPermissionWithdrawal, MessageKind::cameraPermissionWithdrawal> {};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireCameraFormat> {
    std::size_t operator()(const ov::wire::WireCameraFormat& f) const noexcept {
        return ov::hashValues(f.width, f.height, f.frameRate);
    }
};

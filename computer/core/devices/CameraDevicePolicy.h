#pragma once

#include "core/camera/CameraAvailability.h"
#include "core/camera/CameraFormats.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"
#include "core/identity/Identifier.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

enum class CameraDisplayPresence { connected, reconnecting, absent };

template <>
struct EnumTokens<CameraDisplayPresence> {
    static constexpr std::array<std::string_view, 3> tokens{"connected", "reconnecting", "absent"};
};

/// What the computer knows about one display's camera.
struct CameraDisplayFacts {
    InstallationID display;
    std::string name;
    CameraDisplayPresence presence = CameraDisplayPresence::absent;
    /// False when the display's software is too old for camera sharing.
    bool sharesCamera = false;
    /// Absent until the display has reported one.
    std::optional<DisplayCameraAvailability> availability;
    std::optional<CameraFormat> lastReadyFormat;
    bool isSwitchedOn = false;

    bool hasCamera() const noexcept { return sharesCamera && availability && availability->hasCamera(); }
    bool isSuspended() const noexcept {
        return availability && availability->kind == DisplayCameraAvailability::Kind::suspended;
    }
    /// The ready format, else the last format seen while ready.
    std::optional<CameraFormat> maximumFormat() const noexcept {
        return availability && availability->isReady() ? availability->format : lastReadyFormat;
    }

    friend bool operator==(const CameraDisplayFacts&, const CameraDisplayFacts&) = default;
};

/// One virtual camera device the camera extension is to publish.
struct CameraDeviceRequest {
    InstallationID display;
    std::string name;
    /// Largest first.
    std::vector<PixelSize> rasters;
    bool isSuspended = false;

    friend bool operator==(const CameraDeviceRequest&, const CameraDeviceRequest&) = default;
};

/// Which displays' cameras are published as virtual cameras, under which names and rasters.
struct CameraDevicePolicy {
    CameraDevicePolicy() = delete;

    /// Switched on, not gone (a reconnecting display keeps its device) and with a camera.
    static bool wantsCamera(const CameraDisplayFacts& facts) noexcept;
    /// Nothing off the console; otherwise the wanted displays in the order of their identifier
    /// text, named like their sound devices.
    static std::vector<CameraDeviceRequest> cameras(const std::vector<CameraDisplayFacts>& displays, bool isOnConsole);
};

/// Keeps a display's camera wanted for half a second after the last application stopped using
/// its virtual camera, so that an application switching cameras does not restart the display's.
class CameraDemandHold {
public:
    static constexpr TimeSpan hold = TimeSpan::milliseconds(500L);

    /// Repeated reports of zero do not extend the hold; a negative count is zero.
    void observe(std::int64_t streamingClients, MonotonicInstant now) noexcept;
    bool isDemanded(MonotonicInstant now) const noexcept;
    /// When a held demand ends; the caller asks again then.
    std::optional<MonotonicInstant> releasesAt() const noexcept;

    std::int64_t streamingClients() const noexcept { return streamingClients_; }
    const std::optional<MonotonicInstant>& zeroSince() const noexcept { return zeroSince_; }

    friend bool operator==(const CameraDemandHold&, const CameraDemandHold&) = default;

private:
    std::int64_t streamingClients_ = 0;
    std::optional<MonotonicInstant> zeroSince_;
};

} // namespace ov

template <>
struct std::hash<ov::CameraDisplayPresence> : ov::TokenHash<ov::CameraDisplayPresence> {};
template <>
struct std::hash<ov::CameraDemandHold> {
    std::size_t operator()(const ov::CameraDemandHold& h) const noexcept {
        return ov::hashValues(h.streamingClients(), h.zeroSince());
    }
};

#pragma once

#include "camera/device/V4L2DeviceReading.h"
#include "core/camera/CameraFormats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::camera {

/// What udev says of one video device node.
struct CameraNodeFacts {
    std::string node;              ///< "/dev/video0"
    std::optional<std::string> bus; ///< ID_BUS: "usb", "pci", ...
    /// sysfs says the USB port the camera hangs on is not removable ("fixed"): a built-in camera.
    bool onFixedPort = false;
    std::string vendor;            ///< ID_VENDOR_FROM_DATABASE, else ID_VENDOR
    std::string serial;            ///< ID_SERIAL
    bool operator==(const CameraNodeFacts&) const = default;
};

/// The facts of one camera that its choice rests on.
struct CameraDeviceFacts {
    enum class Kind { builtIn, external };

    std::string uniqueID;
    Kind kind = Kind::external;
    std::uint32_t transport = 0;
    std::string model;
    std::string manufacturer;
    bool isContinuityCamera = false;
    std::vector<CameraDeviceFormat> formats;

    bool operator==(const CameraDeviceFacts&) const = default;
};

struct CameraDeviceReading {
    /// The facts of a node from udev and from the device itself: its unique identifier is udev's
    /// serial, else the device's own name (a virtual camera names itself there); the transport comes
    /// from ID_BUS ("virt" for a loopback device without a bus, 0 when unknown); the model is the
    /// device's name and the manufacturer udev's vendor.
    static CameraDeviceFacts facts(const CameraNodeFacts& node, const V4L2DeviceDescription& description);
};

/// The code of a four-character text, its first byte most significant.
constexpr std::uint32_t cameraFourCC(std::string_view text) noexcept {
    std::uint32_t code = 0;
    for (const char c : text) {
        code = code * 256 + static_cast<std::uint8_t>(c);
    }
    return code;
}

/// Chooses the camera to capture among those found.
struct CameraDeviceRule {
    static constexpr std::uint32_t fourCC(std::string_view text) noexcept { return cameraFourCC(text); }
    static constexpr std::uint32_t virtualTransport = cameraFourCC("virt");
    static constexpr std::uint32_t usbTransport = cameraFourCC("usb ");
    static constexpr std::uint32_t thunderboltTransport = cameraFourCC("thun");
    static constexpr std::uint32_t pciTransport = cameraFourCC("pci ");

    static bool isHardwareTransport(std::uint32_t transport) noexcept {
        return transport == usbTransport || transport == thunderboltTransport || transport == pciTransport;
    }

    /// Leaves out Continuity-style cameras, virtual ones, this product's own and those without a
    /// format at the ladder's rate; then the first built-in camera, else the first external one on
    /// a hardware transport, else none.
    static std::optional<std::size_t> choose(const std::vector<CameraDeviceFacts>& devices);
};

} // namespace ov::camera

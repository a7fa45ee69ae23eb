#pragma once

#include "camera/device/VideoDevice.h"
#include "core/camera/CameraFormats.h"
#include "core/display/PixelSize.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::camera {

/// One capture format a device offers: its V4L2 pixel format, frame size and frame rates.
struct V4L2Format {
    std::uint32_t pixelFormat = 0;
    PixelSize size;
    std::vector<CameraFrameRateRange> rates;
    bool operator==(const V4L2Format&) const = default;
};

/// What a device node says of itself.
struct V4L2DeviceDescription {
    std::string driver;
    std::string card;
    std::string busInfo;
    /// Only the pixel formats this program can turn into NV12, NV12 first, then YUYV, then MJPEG,
    /// each in the device's order of sizes.
    std::vector<V4L2Format> formats;
    /// Every pixel format the device lists, in its order, those this program cannot convert too.
    std::vector<std::uint32_t> listed;
    bool operator==(const V4L2DeviceDescription&) const = default;
};

/// Reads a video device's capabilities and formats over the device seam.
struct V4L2DeviceReading {
    /// The formats this program converts, in the order of preference above.
    static bool isConvertible(std::uint32_t pixelFormat) noexcept;
    /// None when the node is no streaming video-capture device (a metadata node of a USB camera, an
    /// output device) or does not answer.
    static std::optional<V4L2DeviceDescription> describe(VideoDevice& device);
    /// The formats as the device choice sees them: NV12 ones are the "420v" ones.
    static std::vector<CameraDeviceFormat> cameraFormats(const std::vector<V4L2Format>& formats);
    /// The privacy switch (V4L2_CID_PRIVACY) where the camera has one: true while it is closed.
    static std::optional<bool> privacy(VideoDevice& device);
    /// The card name as a person reads it. The kernel cuts a card name to the 31 bytes its field
    /// holds, even inside a character: a name that fills the field ends, after its last whole
    /// character, in an ellipsis.
    static std::string shownName(const std::string& card);
    /// "YUYV", "MJPG": the four characters of a pixel format.
    static std::string fourCCText(std::uint32_t pixelFormat);
    /// "MJPG 640x360 at 15.00; YUYV 640x360 at 30.00,15.00; H264 (not converted)": what a device
    /// offers, as a log line names it; "no formats" when it lists none.
    static std::string offeredLine(const V4L2DeviceDescription& description);
    /// "YUYV 640x360".
    static std::string formatText(const V4L2Format& format);
};

} // namespace ov::camera

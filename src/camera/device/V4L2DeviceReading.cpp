/*
 * Asks a V4L2 device what it is and what it can deliver, and puts the answer into plain structures
 * and log text. `describe` drives the enumeration: for each convertible pixel format it reads the
 * sizes, and for each size the frame rates. Every list is read by counting an index up until the
 * driver refuses it, so a failing query shortens a list instead of raising an error. The remaining
 * methods reshape such a description or read a single control.
 */
#include "camera/device/V4L2DeviceReading.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ov::camera {

namespace {

// The order matters: `describe` walks this list, so its formats come NV12 first, then YUYV, then
// MJPEG, whatever order the driver uses.
constexpr std::array<std::uint32_t, 3> convertible{V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
// A device that lists more than this of anything is broken; the reading stops there.
constexpr std::uint32_t mostEntries = 256;
constexpr std::int64_t largestSide = 16384;

// The field has a fixed size, so the search for the terminator stops at its end; without one, the
// whole field is the text.
std::string textOf(const __u8* bytes, std::size_t size) {
    const auto* end = static_cast<const __u8*>(std::memchr(bytes, 0, size));
    return std::string(reinterpret_cast<const char*>(bytes), end ? static_cast<std::size_t>(end - bytes) : size);
}

// Turns frame intervals into rates, which swaps the ends: a shortest interval of 1/30 s and a
// longest of 1/5 s give 5 to 30 frames per second. A zero in any part gives no rate, which also
// avoids dividing by zero.
std::optional<CameraFrameRateRange> rateOf(const v4l2_fract& shortest, const v4l2_fract& longest) {
    if (shortest.numerator == 0 || shortest.denominator == 0 || longest.numerator == 0 || longest.denominator == 0) {
        return std::nullopt;
    }
    return CameraFrameRateRange{static_cast<double>(longest.denominator) / longest.numerator,
                                static_cast<double>(shortest.denominator) / shortest.numerator};
}

std::vector<CameraFrameRateRange> ratesOf(VideoDevice& device, std::uint32_t pixelFormat, PixelSize size) {
    std::vector<CameraFrameRateRange> rates;
    for (std::uint32_t index = 0; index < mostEntries; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = static_cast<__u32>(size.width);
        interval.height = static_cast<__u32>(size.height);
        if (device.control(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) {
            break;
        }
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // A discrete interval is both shortest and longest, so its range has equal ends. An
            // unusable one is skipped and the reading goes on.
            if (auto rate = rateOf(interval.discrete, interval.discrete)) {
                rates.push_back(*rate);
            }
            continue;
        }
        if (auto rate = rateOf(interval.stepwise.min, interval.stepwise.max)) {
            rates.push_back(*rate);
        }
        break; // a stepwise or continuous range is the only entry
    }
    return rates;
}

std::vector<PixelSize> sizesOf(VideoDevice& device, std::uint32_t pixelFormat) {
    std::vector<PixelSize> sizes;
    for (std::uint32_t index = 0; index < mostEntries; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = pixelFormat;
        if (device.control(VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
            break;
        }
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back({size.discrete.width, size.discrete.height});
            continue;
        }
        // A stepwise or continuous range: the ladder's rasters that fit it, and its largest size.
        const auto& range = size.stepwise;
        for (const auto& raster : CameraFormatLadder::rasters) {
            if (raster.width >= range.min_width && raster.width <= range.max_width && raster.height >= range.min_height &&
                raster.height <= range.max_height) {
                sizes.push_back(raster);
            }
        }
        sizes.push_back({range.max_width, range.max_height});
        break;
    }
    // Applies to discrete and range sizes alike. A driver claiming a maximum of 32768x32768 loses
    // that entry but keeps the ladder's rasters found within its range.
    std::erase_if(sizes, [](PixelSize s) {
        return s.width <= 0 || s.height <= 0 || s.width > largestSide || s.height > largestSide;
    });
    return sizes;
}

} // namespace

// The driver's card field has 32 bytes, the last for the terminator, so a name of 31 bytes may
// have been cut. Names up to 30 bytes are returned unchanged; longer ones are trimmed and end in
// an ellipsis.
std::string V4L2DeviceReading::shownName(const std::string& card) {
    if (card.size() + 1 < sizeof(v4l2_capability::card)) {
        return card;
    }
    std::string shown = card;
    // Drops a character the cut left incomplete: its lead byte and the continuation bytes after it.
    std::size_t lead = shown.size();
    // Steps back over UTF-8 continuation bytes, after which `lead - 1` is the index of the last
    // character's first byte.
    while (lead > 0 && (static_cast<unsigned char>(shown[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead > 0) {
        const auto first = static_cast<unsigned char>(shown[lead - 1]);
        const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        // Compares the bytes present with the length the first byte announces. A two-byte
        // character cut after its first byte has 1 of 2 and is dropped; a whole one has 2 of 2 and
        // stays.
        if (shown.size() - (lead - 1) < length) {
            shown.resize(lead - 1);
        }
    }
    // Removes spaces left at the cut, so the ellipsis follows the last word directly.
    while (!shown.empty() && shown.back() == ' ') {
        shown.pop_back();
    }
    return shown + "\u2026";
}

bool V4L2DeviceReading::isConvertible(std::uint32_t pixelFormat) noexcept {
    return std::find(convertible.begin(), convertible.end(), pixelFormat) != convertible.end();
}

std::optional<V4L2DeviceDescription> V4L2DeviceReading::describe(VideoDevice& device) {
    v4l2_capability capability{};
    if (device.control(VIDIOC_QUERYCAP, &capability) != 0) {
        return std::nullopt;
    }
    // `capabilities` covers the whole physical device, which may have several nodes;
    // `device_caps`, when the driver fills it, speaks for this node alone. Preferring it keeps out
    // a camera's nodes that carry no pictures.
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        return std::nullopt;
    }
    V4L2DeviceDescription description;
    description.driver = textOf(capability.driver, sizeof capability.driver);
    description.card = textOf(capability.card, sizeof capability.card);
    description.busInfo = textOf(capability.bus_info, sizeof capability.bus_info);

    std::vector<std::uint32_t> offered;
    for (std::uint32_t index = 0; index < mostEntries; ++index) {
        v4l2_fmtdesc format{};
        format.index = index;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (device.control(VIDIOC_ENUM_FMT, &format) != 0) {
            break;
        }
        offered.push_back(format.pixelformat);
    }
    // Keeps every pixel format the driver named, including those left out below, so that
    // `offeredLine` can mention them.
    description.listed = offered;
    for (const auto pixelFormat : convertible) {
        if (std::find(offered.begin(), offered.end(), pixelFormat) == offered.end()) {
            continue;
        }
        for (const auto size : sizesOf(device, pixelFormat)) {
            // A size without any readable rate is still listed, with empty rates.
            description.formats.push_back({pixelFormat, size, ratesOf(device, pixelFormat, size)});
        }
    }
    return description;
}

std::vector<CameraDeviceFormat> V4L2DeviceReading::cameraFormats(const std::vector<V4L2Format>& formats) {
    std::vector<CameraDeviceFormat> result;
    result.reserve(formats.size());
    for (const auto& format : formats) {
        // One entry for each format, in the same order; the flag is true for NV12 and false for
        // YUYV and MJPEG.
        result.push_back({format.size, format.pixelFormat == V4L2_PIX_FMT_NV12, format.rates});
    }
    return result;
}

std::optional<bool> V4L2DeviceReading::privacy(VideoDevice& device) {
    v4l2_control control{};
    control.id = V4L2_CID_PRIVACY;
    // A refused query gives no answer rather than false, so a device without the control is not
    // mistaken for one with privacy off.
    if (device.control(VIDIOC_G_CTRL, &control) != 0) {
        return std::nullopt;
    }
    return control.value != 0;
}

std::string V4L2DeviceReading::fourCCText(std::uint32_t pixelFormat) {
    std::string text(4, ' ');
    for (int index = 0; index < 4; ++index) {
        // V4L2 puts the first character in the lowest byte, so NV12 reads 'N' from bits 0 to 7.
        // `cameraFourCC` packs the other way round, and its codes would come out reversed here.
        const char c = static_cast<char>((pixelFormat >> (8 * index)) & 0xff);
        // Bytes outside printable ASCII become '?', which keeps a strange code from putting
        // control characters into the text.
        text[static_cast<std::size_t>(index)] = (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return text;
}

std::string V4L2DeviceReading::formatText(const V4L2Format& format) {
    return fmt::format("{} {}x{}", fourCCText(format.pixelFormat), format.size.width, format.size.height);
}

// Gives one line such as "NV12 1280x720 at 30.00; H264 (not converted)", with the formats that can
// be used first.
std::string V4L2DeviceReading::offeredLine(const V4L2DeviceDescription& description) {
    std::vector<std::string> parts;
    for (const auto& format : description.formats) {
        std::vector<std::string> rates;
        for (const auto& rate : format.rates) {
            const auto minimum = fmt::format("{:.2f}", rate.minimum);
            const auto maximum = fmt::format("{:.2f}", rate.maximum);
            // The printed texts are compared, not the numbers, so ends of 29.970 and 29.971 show
            // as a single "29.97".
            rates.push_back(minimum == maximum ? minimum : minimum + "-" + maximum);
        }
        parts.push_back(formatText(format) + (rates.empty() ? " at no rate" : " at " + fmt::format("{}", fmt::join(rates, ","))));
    }
    for (const auto pixelFormat : description.listed) {
        if (!isConvertible(pixelFormat)) {
            parts.push_back(fourCCText(pixelFormat) + " (not converted)");
        }
    }
    return parts.empty() ? std::string("no formats") : fmt::format("{}", fmt::join(parts, "; "));
}

} // namespace ov::camera

#pragma once

#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"
#include "core/time/FrameRate.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// A raster and rate a camera stream travels at.
struct CameraFormat {
    PixelSize raster;
    FrameRate frameRate;
    bool operator==(const CameraFormat&) const = default;
};

struct CameraFrameRateRange {
    double minimum = 0;
    double maximum = 0;
    bool operator==(const CameraFrameRateRange&) const = default;
};

/// One capture format of a camera as the display sees it.
struct CameraDeviceFormat {
    PixelSize dimensions;
    /// 4:2:0 bi-planar video range ("420v").
    bool isVideoRange420 = false;
    std::vector<CameraFrameRateRange> frameRateRanges;

    /// The range whose maximum lies within 0.5 of the ladder rate, the closest (first of a tie).
    std::optional<std::size_t> ladderRateIndex() const noexcept;

    bool operator==(const CameraDeviceFormat&) const = default;
};

/// Every camera picture travels at one of three rasters, at 30 frames per second.
struct CameraFormatLadder {
    static constexpr std::array<PixelSize, 3> rasters{PixelSize{1920, 1080}, PixelSize{1280, 720}, PixelSize{640, 360}};
    static constexpr FrameRate frameRate{30};

    /// The first ladder raster the request covers in both sides; 640 × 360 when it covers none.
    static PixelSize raster(PixelSize request) noexcept;
    /// The ladder rasters inside the cap (all without one); 640 × 360 alone when none fits.
    static std::vector<PixelSize> rastersCappedBy(std::optional<PixelSize> cap);
    /// The largest ladder raster within the cap that some computer asked for; none for no requests.
    static std::optional<PixelSize> raster(const std::vector<PixelSize>& requests, std::optional<PixelSize> cap);
};

/// The capture format and rate range to ask a camera for.
struct CameraDeviceFormatChoice {
    std::int64_t formatIndex = 0;
    std::int64_t frameRateRangeIndex = 0;

    /// The smallest 16:9 format that covers the wanted raster; when none covers it, the largest.
    static std::optional<CameraDeviceFormatChoice> make(PixelSize wanted, const std::vector<CameraDeviceFormat>& formats);
    /// The largest ladder raster some format at the ladder rate covers, at 30 fps.
    static std::optional<CameraFormat> largest(const std::vector<CameraDeviceFormat>& formats);

    bool operator==(const CameraDeviceFormatChoice&) const = default;
};

struct CameraDeviceFormatSummary {
    /// "1920x1080 420v 1.00-30.00; 1280x720 other 30.00,60.00", or "no formats".
    static std::string line(const std::vector<CameraDeviceFormat>& formats);
};

} // namespace ov

template <>
struct std::hash<ov::CameraFormat> {
    std::size_t operator()(const ov::CameraFormat& f) const noexcept { return ov::hashValues(f.raster, f.frameRate); }
};
template <>
struct std::hash<ov::CameraDeviceFormat> {
    std::size_t operator()(const ov::CameraDeviceFormat& f) const noexcept {
        std::size_t seed = ov::hashValues(f.dimensions, f.isVideoRange420, f.frameRateRanges.size());
        for (const auto& range : f.frameRateRanges) {
            ov::hashCombine(seed, ov::hashDouble(range.minimum));
            ov::hashCombine(seed, ov::hashDouble(range.maximum));
        }
        return seed;
    }
};

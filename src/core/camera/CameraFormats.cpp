/*
 * Matches what computers ask for and what a camera device offers against a fixed ladder of three
 * rasters at one frame rate. CameraFormatLadder settles the raster a stream travels at, from the
 * requests and an optional cap. CameraDeviceFormatChoice then searches the device's formats,
 * considering only those for which ladderRateIndex finds a range. The searches over the ladder
 * take the first hit, so they depend on its rasters standing largest first.
 */
#include "core/camera/CameraFormats.h"

#include <fmt/format.h>

#include <cmath>

namespace ov {
namespace {

// Both sides must reach, and equal counts. Sides are not swapped: 1080 × 1920 does not cover 1280
// × 720.
constexpr bool covers(PixelSize size, PixelSize raster) noexcept {
    return size.width >= raster.width && size.height >= raster.height;
}

bool isSixteenByNine(PixelSize size) noexcept {
    if (size.isEmpty()) {
        return false;
    }
    __extension__ using Wide = __int128; // the products of two 64-bit sides need more room
    // Cross-multiplying keeps the test exact: 1366 × 768 gives 12,294 against 12,288 and is not
    // 16:9.
    return static_cast<Wide>(size.width) * 9 == static_cast<Wide>(size.height) * 16;
}

struct Candidate {
    std::size_t position;
    std::size_t rangeIndex;
    // Points into the caller's list, so a candidate is valid only while that list is unchanged.
    const CameraDeviceFormat* format;
};

} // namespace

std::optional<std::size_t> CameraDeviceFormat::ladderRateIndex() const noexcept {
    const double ladder = static_cast<double>(CameraFormatLadder::frameRate.framesPerSecond());
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t index = 0; index < frameRateRanges.size(); ++index) {
        const double distance = std::fabs(frameRateRanges[index].maximum - ladder);
        // Only the maximum counts: 29.97 is 0.03 away and passes, while a range of 1 to 60 fails
        // although it contains 30. `!best` admits the first match, since bestDistance starts at 0.
        if (distance < 0.5 && (!best || distance < bestDistance)) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

PixelSize CameraFormatLadder::raster(PixelSize request) noexcept {
    for (const auto& raster : rasters) {
        if (covers(request, raster)) {
            return raster;
        }
    }
    return rasters.back();
}

std::vector<PixelSize> CameraFormatLadder::rastersCappedBy(std::optional<PixelSize> cap) {
    std::vector<PixelSize> result;
    for (const auto& raster : CameraFormatLadder::rasters) {
        if (!cap || covers(*cap, raster)) {
            result.push_back(raster);
        }
    }
    // Keeps the result from ever being empty, even under a cap smaller than the ladder.
    if (result.empty()) {
        result.push_back(CameraFormatLadder::rasters.back());
    }
    return result;
}

std::optional<PixelSize> CameraFormatLadder::raster(const std::vector<PixelSize>& requests, std::optional<PixelSize> cap) {
    for (const auto& raster : rastersCappedBy(cap)) {
        for (const auto& request : requests) {
            // The request is first brought onto the ladder, so 320 × 240 counts as 640 × 360. With
            // requests for 1920 × 1080 and 640 × 360 and a cap of 1280 × 720, the answer is 1280 ×
            // 720.
            if (covers(CameraFormatLadder::raster(request), raster)) {
                return raster;
            }
        }
    }
    // Reached only without requests: the capped list always ends in 640 × 360, which every request
    // on the ladder covers.
    return std::nullopt;
}

std::optional<CameraDeviceFormatChoice> CameraDeviceFormatChoice::make(PixelSize wanted,
                                                                       const std::vector<CameraDeviceFormat>& formats) {
    std::vector<Candidate> candidates;
    for (std::size_t position = 0; position < formats.size(); ++position) {
        if (const auto range = formats[position].ladderRateIndex()) {
            candidates.push_back({position, *range, &formats[position]});
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    std::vector<Candidate> fitting;
    for (const auto& candidate : candidates) {
        if (covers(candidate.format->dimensions, wanted)) {
            fitting.push_back(candidate);
        }
    }
    // Each comparison answers whether `a` goes strictly before `b`; ties keep the earlier position.
    const auto better = [](const Candidate& a, const Candidate& b, bool fits) {
        const bool wideA = isSixteenByNine(a.format->dimensions);
        const bool wideB = isSixteenByNine(b.format->dimensions);
        const auto pixelsA = a.format->dimensions.pixelCount();
        const auto pixelsB = b.format->dimensions.pixelCount();
        // Among formats that fit, shape comes before size: for 1280 × 720, a 1920 × 1080 format
        // beats the smaller 1280 × 960.
        if (fits) {
            if (wideA != wideB) {
                return wideA;
            }
            if (pixelsA != pixelsB) {
                return pixelsA < pixelsB;
            }
        } else {
            // When nothing fits, size comes first: 1600 × 1200 beats 1280 × 720 although only the
            // latter is 16:9.
            if (pixelsA != pixelsB) {
                return pixelsA > pixelsB;
            }
            if (wideA != wideB) {
                return wideA;
            }
        }
        return a.format->isVideoRange420 && !b.format->isVideoRange420;
    };
    const bool fits = !fitting.empty();
    const auto& pool = fits ? fitting : candidates;
    const Candidate* chosen = &pool.front();
    for (const auto& candidate : pool) {
        if (better(candidate, *chosen, fits)) {
            chosen = &candidate;
        }
    }
    // The position counts in the caller's list, not in the filtered pool, and the range index
    // counts within that format's ranges.
    return CameraDeviceFormatChoice{static_cast<std::int64_t>(chosen->position),
                                    static_cast<std::int64_t>(chosen->rangeIndex)};
}

std::optional<CameraFormat> CameraDeviceFormatChoice::largest(const std::vector<CameraDeviceFormat>& formats) {
    for (const auto& raster : CameraFormatLadder::rasters) {
        for (const auto& format : formats) {
            if (format.ladderRateIndex() && covers(format.dimensions, raster)) {
                // Reports the ladder raster, not the device's own size: a 4032 × 3024 format at 30
                // gives 1920 × 1080.
                return CameraFormat{raster, CameraFormatLadder::frameRate};
            }
        }
    }
    return std::nullopt;
}

std::string CameraDeviceFormatSummary::line(const std::vector<CameraDeviceFormat>& formats) {
    if (formats.empty()) {
        return "no formats";
    }
    std::string line;
    for (const auto& format : formats) {
        if (!line.empty()) {
            line += "; ";
        }
        line += fmt::format("{}x{} {} ", format.dimensions.width, format.dimensions.height,
                            format.isVideoRange420 ? "420v" : "other");
        if (format.frameRateRanges.empty()) {
            line += "no rates";
            continue;
        }
        bool first = true;
        for (const auto& range : format.frameRateRanges) {
            if (!first) {
                line += ",";
            }
            first = false;
            const auto minimum = fmt::format("{:.2f}", range.minimum);
            const auto maximum = fmt::format("{:.2f}", range.maximum);
            // Compares the rounded text, so 29.998 to 30.001 prints as a single "30.00".
            line += minimum == maximum ? minimum : minimum + "-" + maximum;
        }
    }
    return line;
}

} // namespace ov

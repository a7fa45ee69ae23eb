#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/quality/QualityLevel.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ov {

/// Which raster a compressed level encodes.
enum class CompressedRasterRule { desktopPixels, onePixelPerPoint };

template <>
struct EnumTokens<CompressedRasterRule> {
    static constexpr std::array<std::string_view, 2> tokens{"desktopPixels", "onePixelPerPoint"};
};

/// What H.264 needs to carry a level at the whole raster.
struct H264WholeRaster {
    BitRate minimumLinkRate;
    BitRate averageBitRate;

    friend constexpr bool operator==(const H264WholeRaster&, const H264WholeRaster&) = default;
};

/// One row of the compressed level table.
struct CompressedLevel {
    QualityLevel level = QualityLevel::low;
    CompressedRasterRule raster = CompressedRasterRule::desktopPixels;
    FrameRate frameRateLimit;
    /// The encoder's target average rate.
    BitRate averageBitRate;
    /// The least usable link rate at which the level is chosen.
    BitRate minimumLinkRate;
    /// Up to this many pixels the level may encode the full raster.
    std::optional<std::int64_t> fullRasterPixelLimit;
    std::optional<H264WholeRaster> h264WholeRaster;

    friend constexpr bool operator==(const CompressedLevel&, const CompressedLevel&) = default;
};

/// The fixed table of the three compressed levels.
struct CompressedLevelTable {
    CompressedLevelTable() = delete;

    static constexpr CompressedLevel low{QualityLevel::low,
                                         CompressedRasterRule::onePixelPerPoint,
                                         FrameRate(30),
                                         BitRate(5'000'000),
                                         BitRate(0),
                                         4'100'000,
                                         H264WholeRaster{BitRate(25'000'000), BitRate(12'000'000)}};
    static constexpr CompressedLevel medium{QualityLevel::medium,  CompressedRasterRule::desktopPixels,
                                            FrameRate(60),         BitRate(30'000'000),
                                            BitRate(100'000'000),  std::nullopt,
                                            std::nullopt};
    static constexpr CompressedLevel high{QualityLevel::high,    CompressedRasterRule::desktopPixels,
                                          FrameRate(60),         BitRate(40'000'000),
                                          BitRate(300'000'000),  std::nullopt,
                                          std::nullopt};
    static constexpr std::array<CompressedLevel, 3> all{low, medium, high};

    /// The longest measured encode time per frame at which the full raster is still encoded.
    static constexpr TimeSpan fullRasterEncodeLimit = TimeSpan::milliseconds(std::int64_t{30});

    /// The row of `level`; none for `highest`, which is not compressed.
    static constexpr std::optional<CompressedLevel> entry(QualityLevel level) noexcept {
        for (const auto& row : all) {
            if (row.level == level) {
                return row;
            }
        }
        return std::nullopt;
    }
};

OV_DECLARE_STORED_ENUM(CompressedRasterRule);

} // namespace ov

template <>
struct std::hash<ov::H264WholeRaster> {
    std::size_t operator()(const ov::H264WholeRaster& h) const noexcept {
        return ov::hashValues(h.minimumLinkRate, h.averageBitRate);
    }
};

template <>
struct std::hash<ov::CompressedLevel> {
    std::size_t operator()(const ov::CompressedLevel& row) const noexcept {
        std::size_t seed = ov::hashValues(row.level, row.raster, row.frameRateLimit, row.averageBitRate,
                                          row.minimumLinkRate);
        ov::hashCombine(seed, row.fullRasterPixelLimit ? std::hash<std::int64_t>{}(*row.fullRasterPixelLimit) : 0);
        ov::hashCombine(seed, row.h264WholeRaster ? std::hash<ov::H264WholeRaster>{}(*row.h264WholeRaster) : 0);
        return seed;
    }
};

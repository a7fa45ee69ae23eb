#pragma once

#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"
#include "core/format/OfferedFormat.h"
#include "core/time/FrameRate.h"

#include <optional>

namespace ov {

/// How large and fast an offered format may be; an absent limit does not limit.
struct FormatLimits {
    std::optional<PixelSize> maximumSize;
    std::optional<FrameRate> maximumFrameRate;

    static const FormatLimits unlimited;

    /// The size fits the maximum as given (no turning) and the rate is within the limit.
    bool admits(PixelSize size, FrameRate frameRate) const noexcept;
    /// As `admits`, but the size may also fit turned by 90 degrees.
    bool admitsInEitherOrientation(PixelSize size, FrameRate frameRate) const noexcept;

    friend bool operator==(const FormatLimits&, const FormatLimits&) = default;
};

inline constexpr FormatLimits FormatLimits::unlimited{};

/// One format the display offers to take, with its limits and how it decodes it.
struct FormatOffer {
    OfferedFormat format = OfferedFormat::raw(PixelLayout::nv12VideoRange);
    FormatLimits limits;
    bool isHardwareAccelerated = false;
    /// The hardware decodes even the maximum size in the orientation given.
    bool decodesMaximumSizeInHardware = false;

    /// The offer with its maximum size turned to the shape's orientation. Turning a non-square
    /// maximum drops `decodesMaximumSizeInHardware`: the hardware was only probed the other way.
    FormatOffer turned(PixelSize shape) const noexcept;

    friend bool operator==(const FormatOffer&, const FormatOffer&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::FormatLimits> {
    std::size_t operator()(const ov::FormatLimits& limits) const noexcept {
        std::size_t seed = 0;
        ov::hashCombine(seed, limits.maximumSize ? std::hash<ov::PixelSize>{}(*limits.maximumSize) : 0);
        ov::hashCombine(seed, limits.maximumFrameRate ? std::hash<ov::FrameRate>{}(*limits.maximumFrameRate) : 0);
        return seed;
    }
};

template <>
struct std::hash<ov::FormatOffer> {
    std::size_t operator()(const ov::FormatOffer& offer) const noexcept {
        return ov::hashValues(offer.format, offer.limits, offer.isHardwareAccelerated,
                              offer.decodesMaximumSizeInHardware);
    }
};

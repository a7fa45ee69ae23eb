#pragma once

#include "core/display/DisplayPanel.h"
#include "core/display/PixelSize.h"
#include "core/link/LinkKind.h"
#include "core/link/LinkMeasurement.h"
#include "core/link/SpeedTest.h"
#include "core/quality/QualityLevel.h"
#include "core/quality/QualityRecommendation.h"
#include "core/quality/RawQualification.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"

#include <optional>

namespace ov {

/// Turns a link measurement and the display's panel into a quality level. Pure: no state, no clock.
struct QualityPolicy {
    QualityPolicy() = delete;

    /// The frame rate the uncompressed stream is sized for.
    static constexpr FrameRate rawFrameRate{60};
    /// The largest backing raster that is measured as the uncompressed raster (11,289,600 pixels).
    static constexpr PixelSize rawMeasuredRaster{4480, 2520};

    /// The uncompressed NV12 stream's rate for the panel at `rawFrameRate`.
    static BitRate rawBitRate(const DisplayPanel& panel) noexcept;
    /// The burst rate when no sustained rate was measured, else the smaller of the two.
    static BitRate usableRate(const LinkMeasurement& measurement) noexcept;
    /// The panel is usable and the link's usable rate carries the uncompressed stream.
    static bool carriesRaw(const LinkMeasurement& measurement, const DisplayPanel& panel) noexcept;
    static QualityLevel recommendedLevel(const LinkMeasurement& measurement, const DisplayPanel& panel) noexcept;
    static QualityRecommendation recommendation(const LinkMeasurement& measurement, const DisplayPanel& panel) noexcept;
    static SpeedTestResult speedTestResult(const LinkMeasurement& measurement, const DisplayPanel& panel);
    /// The level assumed before any measurement.
    static QualityLevel provisionalLevel(LinkKind link) noexcept;
    static QualityRecommendation provisionalRecommendation(LinkKind link) noexcept;
    static RawQualification rawQualification(const std::optional<LinkMeasurement>& measurement,
                                             const DisplayPanel& panel) noexcept;
    /// The level by which links are ranked; without a panel the uncompressed stream is judged
    /// against the largest measured raster.
    static QualityLevel rankingLevel(const LinkMeasurement& measurement,
                                     const std::optional<DisplayPanel>& panel) noexcept;
    /// The raster of the uncompressed stream, limited by `within` when given.
    static PixelSize rawStreamBound(const DisplayPanel& panel, std::optional<PixelSize> within) noexcept;

private:
    static QualityLevel compressedLevel(const LinkMeasurement& measurement) noexcept;
};

} // namespace ov

// The quality policy, the H.264 level limits and the stored forms of the quality vocabulary.
#include "core/common/StoredForm.h"
#include "core/format/PixelLayout.h"
#include "core/quality/CompressedLevelTable.h"
#include "core/quality/H264LevelLimits.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityPolicy.h"
#include "core/quality/QualityRecommendation.h"
#include "core/quality/RawQualification.h"
#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

OV_DEFINE_STORED_ENUM(CompressedRasterRule)
OV_DEFINE_STORED_ENUM(RawQualification)

namespace {

/// The area of a size, or none when it overflows.
std::optional<std::int64_t> area(PixelSize size) noexcept {
    // The product goes through a checked multiplication because plain signed overflow would be
    // undefined behaviour; callers can then treat none as a raster beyond any limit.
    std::int64_t product = 0;
    if (__builtin_mul_overflow(size.width, size.height, &product)) {
        return std::nullopt;
    }
    return product;
}

// The dereference relies on 4480 × 2520 = 11,289,600 fitting in 64 bits. A changed raster constant
// must keep this true, because reading an empty optional is undefined behaviour.
const std::int64_t rawMeasuredPixelCount = *area(QualityPolicy::rawMeasuredRaster);

/// The scaled mode's backing size when it may be streamed uncompressed; none sends callers to the
/// surface's own pixel size.
std::optional<PixelSize> measurableBacking(const DisplayPanel& panel) noexcept {
    const auto backing = panel.scaledBackingPixelSize();
    if (!backing) {
        return std::nullopt;
    }
    const auto pixels = area(*backing);
    // The limit is on area, not on either side: 5120 × 2205 is exactly 11,289,600 pixels and
    // passes, while 5120 × 2880 has 14,745,600 and gives none. An overflowing area counts as too
    // large.
    if (!pixels || *pixels > rawMeasuredPixelCount) {
        return std::nullopt;
    }
    return backing;
}

PixelSize limitedTo(PixelSize size, std::optional<PixelSize> within) noexcept {
    if (!within) {
        return size;
    }
    // Each side is cut on its own, so the aspect ratio can change: 2560 × 1440 within 1920 × 1600
    // becomes 1920 × 1440.
    return {std::min(size.width, within->width), std::min(size.height, within->height)};
}

} // namespace

// MARK: H.264 level limits

std::int64_t H264LevelLimits::macroblockCount(PixelSize size) noexcept {
    if (size.width <= 0 || size.height <= 0) {
        return 0;
    }
    // Partly covered blocks at the right and bottom edges count as whole ones, so 1920 × 1080
    // takes 120 × 68 = 8,160 macroblocks.
    return multiplyingSaturating(ceilingDivision(size.width, macroblockSide), ceilingDivision(size.height, macroblockSide));
}

FrameRate H264LevelLimits::frameRate(FrameRate rate, PixelSize size) noexcept {
    if (size.width <= 0 || size.height <= 0) {
        return rate;
    }
    const std::int64_t macroblocks = macroblockCount(size);
    if (macroblocks <= 0) {
        return rate;
    }
    // Whole frames per second the level can carry, rounded down. 3840 × 2160 has 32,400
    // macroblocks and a limit of 64, so 60 stays 60; 4096 × 2304 has 36,864 and a limit of 56, so
    // 60 becomes 55. A single frame above the per-second maximum gives 0, which the lower bound in
    // the last line turns into 1.
    const std::int64_t limit =
        macroblocks <= maximumMacroblocksPerSecond ? maximumMacroblocksPerSecond / macroblocks : 0;
    if (limit >= rate.framesPerSecond()) {
        return rate;
    }
    return FrameRate(std::max<std::int64_t>(limit - 1, 1));
}

// MARK: Quality policy

BitRate QualityPolicy::rawBitRate(const DisplayPanel& panel) noexcept {
    // Without a backing size that passes the area limit, the rate is that of the panel's surface.
    // rawStreamBound applies the same test, so the rate checked against the link and the
    // unrestricted raster stay in step; change both together.
    const PixelSize raster = measurableBacking(panel).value_or(panel.surfacePixelSize);
    // The namespace qualifier is needed because the member function of the same name hides the
    // free one.
    return ov::rawBitRate(PixelLayout::nv12VideoRange, raster, rawFrameRate);
}

BitRate QualityPolicy::usableRate(const LinkMeasurement& measurement) noexcept {
    if (!measurement.sustainedRate) {
        return measurement.burstRate;
    }
    return std::min(*measurement.sustainedRate, measurement.burstRate);
}

bool QualityPolicy::carriesRaw(const LinkMeasurement& measurement, const DisplayPanel& panel) noexcept {
    // A rate exactly equal to the stream's is enough. An unusable panel gives false whatever the
    // link measures, which leaves recommendedLevel with a compressed level.
    return panel.isUsable() && usableRate(measurement) >= rawBitRate(panel);
}

QualityLevel QualityPolicy::compressedLevel(const LinkMeasurement& measurement) noexcept {
    const BitRate rate = usableRate(measurement);
    // Rows are tried from high down to low, so the first one the link can carry is the best. This
    // relies on the table being sorted by rising minimum rate: 250 Mbit/s misses the 300 of high
    // and takes medium at 100. The row for low has a minimum of 0 and catches slower links.
    for (auto row = CompressedLevelTable::all.rbegin(); row != CompressedLevelTable::all.rend(); ++row) {
        if (row->minimumLinkRate <= rate) {
            return row->level;
        }
    }
    return QualityLevel::low;
}

QualityLevel QualityPolicy::recommendedLevel(const LinkMeasurement& measurement, const DisplayPanel& panel) noexcept {
    return carriesRaw(measurement, panel) ? QualityLevel::highest : compressedLevel(measurement);
}

QualityRecommendation QualityPolicy::recommendation(const LinkMeasurement& measurement,
                                                    const DisplayPanel& panel) noexcept {
    return {recommendedLevel(measurement, panel), RecommendationBasis::speedTest(measurement.measuredAt)};
}

SpeedTestResult QualityPolicy::speedTestResult(const LinkMeasurement& measurement, const DisplayPanel& panel) {
    return {measurement, recommendedLevel(measurement, panel)};
}

QualityLevel QualityPolicy::provisionalLevel(LinkKind link) noexcept {
    // There is no default label, so compilers that check enum switches can report a newly added
    // link kind. The return after the switch covers values outside the enumeration.
    switch (link) {
    case LinkKind::unknown: return QualityLevel::low;
    case LinkKind::deviceCable:
    case LinkKind::usbNetwork:
    case LinkKind::remote: return QualityLevel::medium;
    case LinkKind::wifi:
    case LinkKind::ethernet: return QualityLevel::high;
    case LinkKind::thunderbolt: return QualityLevel::highest;
    }
    return QualityLevel::low;
}

QualityRecommendation QualityPolicy::provisionalRecommendation(LinkKind link) noexcept {
    return {provisionalLevel(link), RecommendationBasis::linkClass(link)};
}

RawQualification QualityPolicy::rawQualification(const std::optional<LinkMeasurement>& measurement,
                                                 const DisplayPanel& panel) noexcept {
    if (!measurement) {
        return RawQualification::unconfirmed;
    }
    if (carriesRaw(*measurement, panel)) {
        return RawQualification::confirmed;
    }
    // Thunderbolt keeps a qualification that isConfirmed accepts even though carriesRaw failed;
    // every other kind of link gets one that it rejects. carriesRaw also fails for an unusable
    // panel, so these two results do not always mean a slow link.
    return measurement->link == LinkKind::thunderbolt ? RawQualification::confirmedBelowRawRate
                                                      : RawQualification::measuredBelowRawRate;
}

QualityLevel QualityPolicy::rankingLevel(const LinkMeasurement& measurement,
                                         const std::optional<DisplayPanel>& panel) noexcept {
    if (!panel) {
        // Computed once, on the first call without a panel, from constants only, so keeping it
        // between calls does not make the result depend on earlier input.
        static const BitRate rawMeasuredRate =
            ov::rawBitRate(PixelLayout::nv12VideoRange, rawMeasuredRaster, rawFrameRate);
        return usableRate(measurement) >= rawMeasuredRate ? QualityLevel::highest : compressedLevel(measurement);
    }
    return recommendedLevel(measurement, *panel);
}

PixelSize QualityPolicy::rawStreamBound(const DisplayPanel& panel, std::optional<PixelSize> within) noexcept {
    const auto backing = panel.scaledBackingPixelSize();
    if (!backing) {
        return limitedTo(panel.surfacePixelSize, within);
    }
    // A bound smaller than the backing in either direction switches to the surface size and limits
    // that, instead of cutting the backing raster. With a 3840 × 2160 backing, a 2560 × 1440
    // surface and a bound of 3000 × 3000, the result is 2560 × 1440.
    if (within && (within->width < backing->width || within->height < backing->height)) {
        return limitedTo(panel.surfacePixelSize, within);
    }
    if (!measurableBacking(panel)) {
        return limitedTo(panel.surfacePixelSize, within);
    }
    // The backing size needs no limiting here, since both of its sides already fit within any
    // given bound.
    return *backing;
}

// MARK: Stored forms

void to_json(nlohmann::json& json, const RecommendationBasis& value) {
    if (const auto* linkClass = value.as<RecommendationBasis::LinkClass>()) {
        // The doubled braces matter: each level is a list of key and value pairs, which the JSON
        // library turns into an object rather than an array.
        json = {{"linkClass", {{"_0", linkClass->link}}}};
    } else {
        json = {{"speedTest", {{"measuredAt", value.as<RecommendationBasis::SpeedTest>()->measuredAt}}}};
    }
}

void from_json(const nlohmann::json& json, RecommendationBasis& value) {
    const nlohmann::json* linkClass = stored::optionalKey(json, "linkClass");
    const nlohmann::json* speedTest = stored::optionalKey(json, "speedTest");
    // The two tests are equal when both keys are present and when both are absent, so this one
    // comparison rejects both cases. Past it, exactly one pointer is non-null, which the code
    // below relies on.
    if ((linkClass == nullptr) == (speedTest == nullptr)) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Invalid number of keys found, expected one.");
    }
    try {
        if (linkClass != nullptr) {
            value = RecommendationBasis::linkClass(stored::readKey<LinkKind>(*linkClass, "_0"));
        } else {
            value = RecommendationBasis::speedTest(stored::readKey<WallClockDate>(*speedTest, "measuredAt"));
        }
    } catch (const StoredFormError& error) {
        // The error is passed on with the name of the case key that was being read, so the report
        // covers the outer key as well as the inner one.
        throw error.nestedIn(linkClass != nullptr ? "linkClass" : "speedTest");
    }
}

void to_json(nlohmann::json& json, const QualityRecommendation& value) {
    json = {{"level", value.level}, {"basis", value.basis}};
}

void from_json(const nlohmann::json& json, QualityRecommendation& value) {
    value.level = stored::readKey<QualityLevel>(json, "level");
    value.basis = stored::readKey<RecommendationBasis>(json, "basis");
}

void to_json(nlohmann::json& json, const QualityChoice& value) {
    if (const auto level = value.chosenLevel()) {
        json = std::string(toToken(*level));
    } else {
        json = "recommended";
    }
}

void from_json(const nlohmann::json& json, QualityChoice& value) {
    const std::string text = stored::readString(json);
    // No level has this token, so the word for following the recommendation cannot clash with a
    // chosen level.
    if (text == "recommended") {
        value = QualityChoice::recommended();
    } else if (const auto level = fromToken<QualityLevel>(text)) {
        value = QualityChoice::level(*level);
    } else {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Unknown quality choice " + text);
    }
}

void to_json(nlohmann::json& json, QualityRestriction value) { json = std::string(toToken(value)); }

void from_json(const nlohmann::json& json, QualityRestriction& value) {
    const std::string text = stored::readString(json);
    // The older name is not among the enum's tokens, so it has to be matched before the lookup.
    // Writing uses the current token, so a value read this way is stored under the new name next
    // time.
    if (text == "requiresThunderbolt") {
        value = QualityRestriction::linkTooSlowForLossless; // the name before the rule covered every link
    } else if (const auto restriction = fromToken<QualityRestriction>(text)) {
        value = *restriction;
    } else {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Unknown quality restriction " + text);
    }
}

} // namespace ov

#pragma once

#include "core/blockvideo/TileEncoderFigures.h"
#include "core/debug/ExperimentSwitches.h"
#include "core/display/PixelSize.h"
#include "core/format/BC7Offer.h"
#include "core/format/CodecKind.h"
#include "core/format/TileLayerProfile.h"
#include "core/format/TileVocabulary.h"
#include "core/quality/QualityLevel.h"
#include "core/settings/SettingValueTypes.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// Everything the computer knows when it decides how a picture stream uses BC7 tiles.
struct TileLayerFacts {
    QualityLevel level = QualityLevel::medium;
    EncoderPreference encoderPreference = EncoderPreference::automatic;
    CodecKind videoCodec = CodecKind::hevc;
    PixelSize captureRaster;
    PixelSize videoRaster;
    FrameRate frameRate;
    std::optional<BC7Offer> offer;
    bool displayProbeIsTransient = false;
    bool displayDecodesHEVCInHardware = false;
    bool videoDecodesInHardware = false;
    std::optional<BitRate> sustainedRate;
    std::optional<TileEncoderProbeAnswer> computerProbe;
    std::optional<ScaledEncodeCost> scaledVideoEncode;
    ColourMode colour = ColourMode::standard;
    bool videoRefinesStill = false;
    ExperimentSwitches experiments;

    /// The video is encoded narrower or lower than the screen is captured.
    bool isRasterLimited() const noexcept {
        return videoRaster.width < captureRaster.width || videoRaster.height < captureRaster.height;
    }
};

/// The decision: a mode, why, and the profile the computer announces. A plan without a profile is
/// always off, whatever mode it was made with.
class TileLayerPlan {
public:
    TileLayerPlan(TileLayerMode mode, std::optional<TileLayerReason> reason,
                  std::optional<TileLayerProfile> profile) noexcept
        : mode_(profile ? mode : TileLayerMode::off), reason_(reason), profile_(std::move(profile)) {}

    static TileLayerPlan off(std::optional<TileLayerReason> reason) noexcept {
        return TileLayerPlan(TileLayerMode::off, reason, std::nullopt);
    }

    TileLayerMode mode() const noexcept { return mode_; }
    const std::optional<TileLayerReason>& reason() const noexcept { return reason_; }
    const std::optional<TileLayerProfile>& profile() const noexcept { return profile_; }

    friend bool operator==(const TileLayerPlan&, const TileLayerPlan&) = default;

private:
    friend class TileLayerPolicy;
    TileLayerMode mode_;
    std::optional<TileLayerReason> reason_;
    std::optional<TileLayerProfile> profile_;
};

/// How a computer's picture stream uses BC7 tiles: not at all, as a layer beside the video, or as
/// the whole picture. Pure: reads no clock, keeps no state, cannot fail; every outcome says why.
class TileLayerPolicy {
public:
    static constexpr BitRate linkFloor{20'000'000};
    static constexpr BitRate burstAboveQHD{500'000'000};
    static constexpr BitRate burstAtOrBelowQHD{250'000'000};
    static constexpr std::int64_t qhdPixelCount = 3'686'400;
    static constexpr TimeSpan typedEncodeLimit = TimeSpan::milliseconds(std::int64_t{5});
    static constexpr TimeSpan fullBetterEncodeLimit = TimeSpan::milliseconds(std::int64_t{100});
    static constexpr TimeSpan fullChangeComposeLimit = TimeSpan::milliseconds(std::int64_t{100});
    static constexpr TimeSpan scaleAllowance = TimeSpan::milliseconds(std::int64_t{2});
    static constexpr TimeSpan motionScaleAllowance = TimeSpan::microseconds(std::int64_t{2'500});

    static TileLayerPlan plan(const TileLayerFacts& facts);

    /// The link carries a whole changed picture in a burst: 500 Mbit/s above 2560×1440 pixels, 250
    /// at or below.
    static bool passesBurstRule(BitRate rate, PixelSize raster) noexcept;
    /// The display decodes the BC7 blocks of the whole raster within the compose limit at its ceiling.
    static bool composesFullChange(BitRate ceiling, PixelSize raster) noexcept;
    /// What keeps a BC7 layer from carrying full colour, or none.
    static std::optional<TileLayerReason> colourBlock(EncoderPreference encoderPreference,
                                                      const std::optional<BC7Offer>& offer,
                                                      bool displayProbeIsTransient, PixelSize captureRaster,
                                                      std::optional<BitRate> sustainedRate,
                                                      const std::optional<TileEncoderProbeAnswer>& computerProbe,
                                                      bool failedInSession);
};

} // namespace ov

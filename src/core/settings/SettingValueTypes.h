#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/format/CodecKind.h"
#include "core/format/PixelLayout.h"
#include "core/quality/QualityLevel.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>

// The small values the advanced settings of a display hold: encoder preference, colour mode,
// frame-rate cap, bit-rate limit and the stage layout.
namespace ov {

enum class EncoderPreference : std::uint8_t { automatic, lossless, hevc, h264, bc7 };
template <> struct EnumTokens<EncoderPreference> {
    static constexpr std::array<std::string_view, 5> tokens{"automatic", "lossless", "hevc", "h264",
                                                            "bc7"};
};
/// The codec asked of the computer: H.264 only when the user picked it, HEVC otherwise.
constexpr CompressedCodec preferredCodec(EncoderPreference preference) noexcept {
    return preference == EncoderPreference::h264 ? CompressedCodec::h264 : CompressedCodec::hevc;
}

enum class ColourMode : std::uint8_t { standard, full };
template <> struct EnumTokens<ColourMode> {
    static constexpr std::array<std::string_view, 2> tokens{"standard", "full"};
};
/// The layout of uncompressed frames in the colour mode.
constexpr PixelLayout rawPixelLayout(ColourMode mode) noexcept {
    return mode == ColourMode::full ? PixelLayout::bgra : PixelLayout::nv12VideoRange;
}

enum class StageLayout : std::uint8_t { separate, sideBySide };
template <> struct EnumTokens<StageLayout> {
    static constexpr std::array<std::string_view, 2> tokens{"separate", "sideBySide"};
};

/// The frame-rate ceiling chosen for a display; stored as its integer raw value.
enum class FrameRateCap : std::uint8_t { thirty, fortyFive, sixty };
template <> struct EnumTokens<FrameRateCap> {
    static constexpr std::array<std::string_view, 3> tokens{"thirty", "fortyFive", "sixty"};
};
constexpr std::int64_t rawValue(FrameRateCap cap) noexcept {
    return 30 + 15 * static_cast<std::int64_t>(cap);
}
constexpr std::optional<FrameRateCap> frameRateCapFromRawValue(std::int64_t raw) noexcept {
    for (const auto cap : {FrameRateCap::thirty, FrameRateCap::fortyFive, FrameRateCap::sixty}) {
        if (rawValue(cap) == raw) {
            return cap;
        }
    }
    return std::nullopt;
}
constexpr FrameRate frameRate(FrameRateCap cap) noexcept {
    return FrameRate(rawValue(cap));
}

/// The ceiling of a compressed stream's bit rate: a fixed limit, or automatic.
class BitRateLimit {
public:
    static constexpr BitRate allowedMinimum{5'000'000};
    static constexpr BitRate allowedMaximum{500'000'000};
    /// What the limit control shows while the setting is automatic.
    static constexpr BitRate suggestedLimit{200'000'000};

    constexpr BitRateLimit() noexcept = default; // automatic
    static constexpr BitRateLimit automatic() noexcept { return BitRateLimit(); }
    static constexpr BitRateLimit limitOf(BitRate rate) noexcept { return BitRateLimit(rate); }

    static constexpr bool isAllowed(BitRate rate) noexcept {
        return rate >= allowedMinimum && rate <= allowedMaximum;
    }

    constexpr bool isAutomatic() const noexcept { return !limit_.has_value(); }
    /// The fixed limit; none for automatic.
    constexpr std::optional<BitRate> limit() const noexcept { return limit_; }
    /// The rate under this limit. A limit outside the allowed range does not limit anything.
    constexpr BitRate limiting(BitRate rate) const noexcept {
        if (limit_ && isAllowed(*limit_)) {
            return rate < *limit_ ? rate : *limit_;
        }
        return rate;
    }
    constexpr bool isValidSettingValue() const noexcept { return !limit_ || isAllowed(*limit_); }

    /// A starting value for a fixed limit: the highest average rate of the running compressed
    /// levels (the high level's when none runs compressed), clamped into the allowed range.
    static BitRate startingLimit(std::span<const QualityLevel> runningLevels) noexcept;

    friend constexpr bool operator==(const BitRateLimit&, const BitRateLimit&) = default;

private:
    constexpr explicit BitRateLimit(BitRate rate) noexcept : limit_(rate) {}
    std::optional<BitRate> limit_;
};

OV_DECLARE_STORED_ENUM(EncoderPreference);
OV_DECLARE_STORED_ENUM(ColourMode);
OV_DECLARE_STORED_ENUM(StageLayout);
/// Stored as the integer raw value (30, 45 or 60).
void to_json(nlohmann::json& json, FrameRateCap value);
void from_json(const nlohmann::json& json, FrameRateCap& value);
/// {"kind": "automatic"} or {"kind": "limit", "bitsPerSecond": n}.
void to_json(nlohmann::json& json, const BitRateLimit& value);
void from_json(const nlohmann::json& json, BitRateLimit& value);

} // namespace ov

template <> struct std::hash<ov::BitRateLimit> {
    std::size_t operator()(const ov::BitRateLimit& v) const noexcept {
        return ov::hashValues(v.limit());
    }
};

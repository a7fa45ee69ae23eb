/*
 * Holds the values of a smoothness check: the stream measured, the figures, the verdict with its
 * optional shortfall and advice, and the reasons for an interruption or a failed share.
 * SmoothnessResult gathers the stream, figures and verdict into one comparable, hashable value.
 * Each enum has a token table beside it and a stored-form declaration near the end, and the hash
 * specialisations build on one another in the order they stand.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/desktop/CanvasSizing.h"
#include "core/link/LinkKind.h"
#include "core/statistics/LatencySummary.h"
#include "core/stream/StreamProfile.h"
#include "core/time/FrameRate.h"
#include "core/time/WallClockDate.h"

#include "core/common/HashCombine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ov {

/// The stream a smoothness check measured.
struct SmoothnessStream {
    LinkKind link = LinkKind::unknown;
    StreamProfile profile;
    VirtualDisplayMode desktop;

    // Compressed encodings report NV12 as their layout, so only raw BGRA counts.
    bool isFullColour() const noexcept {
        return profile.encoding.isRaw() && profile.encoding.pixelLayout() == PixelLayout::bgra;
    }
    CodecKind codec() const noexcept { return profile.encoding.codec(); }
    friend bool operator==(const SmoothnessStream&, const SmoothnessStream&) = default;
};

// An absent latency means there was no summary, which differs from a latency of zero. Equality
// compares the frame rate exactly, without tolerance.
struct SmoothnessMeasurement {
    double framesPerSecond = 0.0;
    std::int64_t framesDropped = 0;
    std::optional<LatencySummary> latency;
    std::int64_t displayWindows = 0;
    friend bool operator==(const SmoothnessMeasurement&, const SmoothnessMeasurement&) = default;
};

enum class SmoothnessVerdict { smooth, mostlySmooth, choppy };
template <>
struct EnumTokens<SmoothnessVerdict> {
    // Tokens stand in enumerator order, and only their position ties them to a value here. Insert
    // or reorder both lists together.
    static constexpr std::array<std::string_view, 3> tokens{"smooth", "mostlySmooth", "choppy"};
};

enum class SmoothnessShortfall { frameRate, dropped, latency };
template <>
struct EnumTokens<SmoothnessShortfall> {
    static constexpr std::array<std::string_view, 3> tokens{"frameRate", "dropped", "latency"};
};

enum class SmoothnessAdvice {
    thunderboltCable,
    thunderboltCableOrLowerQuality,
    turnOnBridge,
    addBridge,
    allowAccessory,
    thunderboltPort,
    highestQuality,
    lowerQuality,
    standardColour,
    preferThunderbolt,
    preferredConnection,
};
template <>
struct EnumTokens<SmoothnessAdvice> {
    // The written size does not catch a forgotten token: with 11 kept and 10 strings given, the
    // last entry compiles as an empty view. Raise the size along with the enum.
    static constexpr std::array<std::string_view, 11> tokens{
        "thunderboltCable", "thunderboltCableOrLowerQuality", "turnOnBridge",   "addBridge",
        "allowAccessory",   "thunderboltPort",                "highestQuality", "lowerQuality",
        "standardColour",   "preferThunderbolt",              "preferredConnection"};
};

enum class SmoothnessInterruption { pictureLost, streamChanged, patternNotShown, mirrored, nothingMeasured };
template <>
struct EnumTokens<SmoothnessInterruption> {
    static constexpr std::array<std::string_view, 5> tokens{"pictureLost", "streamChanged", "patternNotShown",
                                                            "mirrored", "nothingMeasured"};
};

enum class SmoothnessShareSource { ask, button };
template <>
struct EnumTokens<SmoothnessShareSource> {
    static constexpr std::array<std::string_view, 2> tokens{"ask", "button"};
};

enum class SmoothnessShareFailure { offline, unavailable, refused };
template <>
struct EnumTokens<SmoothnessShareFailure> {
    static constexpr std::array<std::string_view, 3> tokens{"offline", "unavailable", "refused"};
};

// A default-built result already reads smooth with zero figures, so the verdict has to be set
// along with the measurement. Nothing in the type ties shortfall or advice to the verdict; whoever
// fills it in keeps them consistent.
struct SmoothnessResult {
    SmoothnessStream stream;
    FrameRate targetFrameRate;
    SmoothnessMeasurement measurement;
    SmoothnessVerdict verdict = SmoothnessVerdict::smooth;
    std::optional<SmoothnessShortfall> shortfall;
    std::optional<SmoothnessAdvice> advice;
    WallClockDate checkedAt;
    friend bool operator==(const SmoothnessResult&, const SmoothnessResult&) = default;
};

OV_DECLARE_STORED_ENUM(SmoothnessVerdict);
OV_DECLARE_STORED_ENUM(SmoothnessShortfall);
OV_DECLARE_STORED_ENUM(SmoothnessAdvice);
OV_DECLARE_STORED_ENUM(SmoothnessInterruption);
OV_DECLARE_STORED_ENUM(SmoothnessShareSource);
OV_DECLARE_STORED_ENUM(SmoothnessShareFailure);

} // namespace ov

template <>
struct std::hash<ov::SmoothnessStream> {
    // Lists the same fields as the defaulted equality. A new member joins the equality by itself
    // but must be added here by hand, or values differing only in it will collide.
    std::size_t operator()(const ov::SmoothnessStream& s) const noexcept {
        return ov::hashValues(s.link, s.profile, s.desktop);
    }
};

template <>
struct std::hash<ov::SmoothnessMeasurement> {
    std::size_t operator()(const ov::SmoothnessMeasurement& m) const noexcept {
        return ov::hashValues(m.framesPerSecond, m.framesDropped, m.latency, m.displayWindows);
    }
};

// Stays below the stream and measurement specialisations, since hashing a result uses both and
// they must be declared before that use.
template <>
struct std::hash<ov::SmoothnessResult> {
    std::size_t operator()(const ov::SmoothnessResult& r) const noexcept {
        return ov::hashValues(r.stream, r.targetFrameRate, r.measurement, r.verdict, r.shortfall, r.advice,
                              r.checkedAt);
    }
};

#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/display/BackingScale.h"
#include "core/display/DesktopScale.h"
#include "core/display/PhysicalSize.h"
#include "core/display/PixelSize.h"
#include "core/display/PointSize.h"
#include "core/time/RefreshRate.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <unordered_set>
#include <vector>

namespace ov {

struct DisplayPanel;

/// The user's scale choice for a display's virtual desktop.
enum class ScaleOption : std::uint8_t { largerText, default_, moreSpace };
template <> struct EnumTokens<ScaleOption> {
    static constexpr std::array<std::string_view, 3> tokens{"largerText", "default", "moreSpace"};
};
/// The factor the option applies to the surface size: 0.8, 1.0 or 1.25.
constexpr double desktopFactor(ScaleOption option) noexcept {
    switch (option) {
    case ScaleOption::largerText:
        return 0.8;
    case ScaleOption::default_:
        return 1.0;
    case ScaleOption::moreSpace:
        return 1.25;
    }
    return 1.0;
}
void to_json(nlohmann::json& json, ScaleOption value);
void from_json(const nlohmann::json& json, ScaleOption& value);

/// Each side times the scale's factor, saturating at the largest signed 64-bit value.
PixelSize pixelSize(PointSize size, DesktopScale scale) noexcept;
constexpr bool hasEvenSides(PixelSize size) noexcept {
    return size.width % 2 == 0 && size.height % 2 == 0;
}

/// The mode of a computer's virtual display.
struct VirtualDisplayMode {
    PointSize size;
    DesktopScale scale = DesktopScale::standard;
    RefreshRate refreshRate;

    PixelSize pixelSize() const noexcept { return ov::pixelSize(size, scale); }

    friend bool operator==(const VirtualDisplayMode&, const VirtualDisplayMode&) = default;
};

/// A nominal physical size for a virtual display mode: a 109 pixels-per-inch panel for standard
/// modes, 218 for HiDPI ones.
PhysicalSize nominalPhysicalSize(const VirtualDisplayMode& mode) noexcept;

/// The full mode of a virtual display, the smaller mode it is created with first, and the
/// largest pixel side it is created to allow.
struct DesktopSizing {
    VirtualDisplayMode desktop;
    VirtualDisplayMode startMode;
    std::int64_t pixelCeiling = 0;

    bool startsSmall() const noexcept { return !(startMode == desktop); }

    friend bool operator==(const DesktopSizing&, const DesktopSizing&) = default;
};

/// Desktop sizes at which the system refused a HiDPI mode.
struct HiDPIRefusals {
    std::unordered_set<PointSize> sizes;

    void insert(PointSize size) { sizes.insert(size); }
    bool contains(PointSize size) const { return sizes.contains(size); }

    friend bool operator==(const HiDPIRefusals&, const HiDPIRefusals&) = default;
};

struct ScaleOptionPreview {
    ScaleOption option = ScaleOption::default_;
    PointSize desktopSize;

    friend bool operator==(const ScaleOptionPreview&, const ScaleOptionPreview&) = default;
};

/// The rules that turn a display panel and the user's scale option into a virtual display's mode.
namespace CanvasSizing {

inline constexpr double hiDPIPanelScale = 1.5;
inline constexpr std::int64_t smallestHiDPIShortSide = 526;
inline constexpr std::int64_t largestPixelSide = 8192;
inline constexpr std::int64_t smallestPixelSide = 2;
inline constexpr PointSize startEnvelope{3200, 1800};

enum class Rounding { toNearestOrAwayFromZero, down };

DesktopScale scale(BackingScale backing) noexcept;
DesktopScale scale(const DisplayPanel& panel) noexcept;
std::optional<VirtualDisplayMode> desktop(const DisplayPanel& panel, ScaleOption option,
                                          const HiDPIRefusals& refusals);
std::optional<VirtualDisplayMode> standardFallback(const DisplayPanel& panel);
std::vector<ScaleOptionPreview> previews(const DisplayPanel& panel, const HiDPIRefusals& refusals);
std::optional<DesktopSizing> sizing(const VirtualDisplayMode& mode) noexcept;

// The steps of the rules above, open for tests.
std::int64_t roundedInteger(double value, Rounding rule) noexcept;
PointSize raisedToHiDPIMinimum(PointSize size) noexcept;
PointSize cappedToLargestSide(PointSize size, DesktopScale scale) noexcept;

} // namespace CanvasSizing

} // namespace ov

template <> struct std::hash<ov::VirtualDisplayMode> {
    std::size_t operator()(const ov::VirtualDisplayMode& m) const noexcept {
        return ov::hashValues(m.size, m.scale, m.refreshRate);
    }
};
template <> struct std::hash<ov::DesktopSizing> {
    std::size_t operator()(const ov::DesktopSizing& s) const noexcept {
        return ov::hashValues(s.desktop, s.startMode, s.pixelCeiling);
    }
};
template <> struct std::hash<ov::HiDPIRefusals> {
    std::size_t operator()(const ov::HiDPIRefusals& r) const noexcept {
        // Order-free, as the set is.
        std::size_t sum = 0;
        for (const auto& size : r.sizes) {
            sum += std::hash<ov::PointSize>{}(size);
        }
        return sum;
    }
};
template <> struct std::hash<ov::ScaleOptionPreview> {
    std::size_t operator()(const ov::ScaleOptionPreview& p) const noexcept {
        return ov::hashValues(p.option, p.desktopSize);
    }
};

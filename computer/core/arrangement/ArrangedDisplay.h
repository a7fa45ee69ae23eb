#pragma once

#include "computer/core/arrangement/SystemDisplayID.h"
#include "computer/core/arrangement/VirtualDisplayIdentity.h"
#include "core/common/EnumTokens.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/display/BackingScale.h"
#include "core/display/PixelSize.h"
#include "core/format/ColourTags.h"
#include "core/identity/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ov::computer {

/// One display of the system's arrangement, as the platform side reports it.
struct ArrangedDisplay {
    SystemDisplayID display;
    DesktopRect frame;
    bool isActive = false;
    bool isOnline = false;
    bool isMain = false;
    bool isInMirrorSet = false;
    /// A virtual display made by this system (for another connected display or this one).
    bool isOurs = false;
    std::optional<VirtualDisplayIdentity> identity;
    bool isBuiltIn = false;
    bool isAsleep = false;
    /// The system's persistent identifier of the display.
    std::optional<Uuid> uuid;
    /// The display this one mirrors, when it does.
    std::optional<SystemDisplayID> mirrors;
    std::string name;
    PixelSize pixelSize;
    BackingScale scale;
    DesktopColourSpace colourSpace = DesktopColourSpace::standard;

    constexpr bool canBeMain() const noexcept { return isActive && !isInMirrorSet; }
    constexpr bool canBeShown() const noexcept { return isOnline && (isActive || isAsleep); }

    friend bool operator==(const ArrangedDisplay&, const ArrangedDisplay&) = default;
};

/// Why a snapshot of the arrangement is not settled enough to act on.
enum class LayoutInstability : std::uint8_t {
    inactive,
    offline,
    mainDisplay,
    mirrored,
    emptyBounds,
    unintendedSize,
    unintendedMode,
    otherMirrorSet,
};

OV_DECLARE_STORED_ENUM(LayoutInstability);

/// One snapshot of the arrangement as seen from the virtual display.
struct DisplayLayoutFacts {
    /// The virtual display's present frame.
    DesktopRect bounds;
    bool isActive = false;
    bool isOnline = false;
    bool isMain = false;
    bool isMirrored = false;
    bool isInIntendedMode = false;
    SystemDisplayID mainDisplay;
    DesktopRect mainDisplayBounds;
    /// Every display of the arrangement other than the virtual display.
    std::vector<ArrangedDisplay> otherDisplays;
    /// Some other mirror set exists.
    bool isOtherDisplayMirrored = false;
    bool isSystemAsleep = false;
    /// The virtual display's mirroring follows a set that lasts only while the application runs.
    bool followsAppRunSet = false;

    /// The other displays' numbers, and the main display's when the virtual display is not main.
    DisplayIDSet neighbourDisplays() const;
    /// The first failing test, or none when the snapshot is settled for that size. Another mirror
    /// set is never reported here: the arrangement policy raises that itself.
    std::optional<LayoutInstability> instability(PointSize intendedSize) const noexcept;
    bool isStable(PointSize intendedSize) const noexcept { return !instability(intendedSize).has_value(); }

    friend bool operator==(const DisplayLayoutFacts&, const DisplayLayoutFacts&) = default;
};

} // namespace ov::computer

namespace ov {
template <> struct EnumTokens<computer::LayoutInstability> {
    static constexpr std::array<std::string_view, 8> tokens{"inactive",       "offline",       "mainDisplay",
                                                            "mirrored",       "emptyBounds",   "unintendedSize",
                                                            "unintendedMode", "otherMirrorSet"};
};
} // namespace ov

template <> struct std::hash<ov::computer::LayoutInstability> : ov::TokenHash<ov::computer::LayoutInstability> {};
template <> struct std::hash<ov::computer::ArrangedDisplay> {
    std::size_t operator()(const ov::computer::ArrangedDisplay& d) const noexcept {
        std::size_t seed =
            ov::hashValues(d.display, d.frame, d.isActive, d.isOnline, d.isMain, d.isInMirrorSet, d.isOurs, d.isBuiltIn,
                           d.isAsleep, d.name, d.pixelSize, d.scale, static_cast<int>(d.colourSpace));
        ov::hashCombine(seed, d.identity ? std::hash<ov::computer::VirtualDisplayIdentity>{}(*d.identity) : 0);
        ov::hashCombine(seed, d.uuid ? std::hash<ov::Uuid>{}(*d.uuid) : 0);
        ov::hashCombine(seed, d.mirrors ? std::hash<ov::computer::SystemDisplayID>{}(*d.mirrors) + 1 : 0);
        return seed;
    }
};
template <> struct std::hash<ov::computer::DisplayLayoutFacts> {
    std::size_t operator()(const ov::computer::DisplayLayoutFacts& f) const noexcept {
        std::size_t seed =
            ov::hashValues(f.bounds, f.isActive, f.isOnline, f.isMain, f.isMirrored, f.isInIntendedMode, f.mainDisplay,
                           f.mainDisplayBounds, f.isOtherDisplayMirrored, f.isSystemAsleep, f.followsAppRunSet);
        ov::hashRange(seed, f.otherDisplays);
        return seed;
    }
};

#pragma once

#include "computer/core/arrangement/VirtualDisplayIdentity.h"
#include "core/desktop/CanvasSizing.h"
#include "core/display/PhysicalSize.h"
#include "core/format/ColourTags.h"

#include <optional>
#include <string>

namespace ov::computer {

/// Everything the system is told when the computer asks it to create a virtual display: its name,
/// identity, starting mode, the largest pixel side any of its modes may have, its physical size and
/// colour space.
struct VirtualDisplaySpecification {
    std::string name;
    VirtualDisplayIdentity identity;
    VirtualDisplayMode initialMode;
    std::int64_t pixelCeiling = 0;
    std::optional<PhysicalSize> physicalSize;
    DesktopColourSpace colourSpace = DesktopColourSpace::standard;

    /// From the sizing agreed with the display; a physical size that is absent, not finite or not
    /// positive is replaced by the nominal size of the desktop mode, so the result always has one.
    static VirtualDisplaySpecification fromSizing(std::string name, VirtualDisplayIdentity identity,
                                                  const DesktopSizing& sizing, std::optional<PhysicalSize> physicalSize,
                                                  DesktopColourSpace colourSpace);

    /// Both pixel sides above 0 and neither above the ceiling; the refresh rate plays no part.
    bool admits(const VirtualDisplayMode& mode) const noexcept;
    bool isConsistent() const noexcept;

    friend bool operator==(const VirtualDisplaySpecification&, const VirtualDisplaySpecification&) = default;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::VirtualDisplaySpecification> {
    std::size_t operator()(const ov::computer::VirtualDisplaySpecification& s) const noexcept {
        std::size_t seed =
            ov::hashValues(s.name, s.identity, s.initialMode, s.pixelCeiling, static_cast<int>(s.colourSpace));
        ov::hashCombine(seed, s.physicalSize ? std::hash<ov::PhysicalSize>{}(*s.physicalSize) : 0);
        return seed;
    }
};

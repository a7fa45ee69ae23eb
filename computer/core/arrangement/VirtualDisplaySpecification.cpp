/*
 * Builds the description of a virtual display from an agreed sizing and checks modes against its
 * pixel ceiling.
 */
#include "computer/core/arrangement/VirtualDisplaySpecification.h"

namespace ov::computer {

VirtualDisplaySpecification VirtualDisplaySpecification::fromSizing(std::string name, VirtualDisplayIdentity identity,
                                                                    const DesktopSizing& sizing,
                                                                    std::optional<PhysicalSize> physicalSize,
                                                                    DesktopColourSpace colourSpace) {
    // The nominal size follows the desktop mode, even where the display starts in a different
    // `startMode`.
    const auto physical =
        physicalSize && physicalSize->isUsable() ? *physicalSize : nominalPhysicalSize(sizing.desktop);
    return {std::move(name), identity, sizing.startMode, sizing.pixelCeiling, physical, colourSpace};
}

// A side equal to the ceiling is admitted; the default ceiling of 0 admits no mode at all.
bool VirtualDisplaySpecification::admits(const VirtualDisplayMode& mode) const noexcept {
    // The pixel size saturates, so a mode too large to count is never admitted.
    const auto pixels = mode.pixelSize();
    return pixels.width > 0 && pixels.height > 0 && pixels.width <= pixelCeiling && pixels.height <= pixelCeiling;
}

// An absent physical size passes here; one that is present must be usable.
bool VirtualDisplaySpecification::isConsistent() const noexcept {
    return admits(initialMode) && (!physicalSize || physicalSize->isUsable());
}

} // namespace ov::computer

/*
 * Reads a snapshot of the arrangement in two ways: which displays surround the virtual one, and
 * what, if anything, keeps the snapshot from being settled.
 */
#include "computer/core/arrangement/ArrangedDisplay.h"

#include "core/common/StoredForm.h"

namespace ov::computer {

OV_DEFINE_STORED_ENUM(LayoutInstability)

DisplayIDSet DisplayLayoutFacts::neighbourDisplays() const {
    DisplayIDSet result;
    for (const auto& other : otherDisplays) {
        result.insert(other.display);
    }
    // otherDisplays may already hold the main display; the set keeps it once.
    if (!isMain) {
        result.insert(mainDisplay);
    }
    return result;
}

// The order decides what is reported: a display both inactive and mirrored yields inactive.
std::optional<LayoutInstability> DisplayLayoutFacts::instability(PointSize intendedSize) const noexcept {
    if (!isActive) {
        return LayoutInstability::inactive;
    }
    if (!isOnline) {
        return LayoutInstability::offline;
    }
    if (isMain) {
        return LayoutInstability::mainDisplay;
    }
    if (isMirrored) {
        return LayoutInstability::mirrored;
    }
    if (bounds.size.width <= 0 || bounds.size.height <= 0) {
        return LayoutInstability::emptyBounds;
    }
    if (bounds.size != intendedSize) {
        return LayoutInstability::unintendedSize;
    }
    if (!isInIntendedMode) {
        return LayoutInstability::unintendedMode;
    }
    return std::nullopt;
}

} // namespace ov::computer

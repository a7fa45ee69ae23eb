/*
 * Keeps the last captured area together with its screen, and yields it only for a set of screens
 * that still holds that one.
 */
#include "computer/core/capture/CaptureMemory.h"

namespace ov::computer {

void CaptureMemory::taken(CaptureKind kind, SystemDisplayID on, const PointRect& area) noexcept {
    const bool remembers = kind == CaptureKind::area || kind == CaptureKind::repeatArea || kind == CaptureKind::text;
    // A window or screen capture, or an area without width or height, leaves the earlier area in
    // place.
    if (remembers && area.size.width > 0 && area.size.height > 0) {
        lastArea = LastArea{on, area};
    }
}

void CaptureMemory::screensChanged(const std::unordered_set<SystemDisplayID>& screens) noexcept {
    if (lastArea && !screens.contains(lastArea->screen)) {
        lastArea.reset();
    }
}

std::optional<LastArea> CaptureMemory::lastAreaAmong(const std::unordered_set<SystemDisplayID>& screens) const noexcept {
    return lastArea && screens.contains(lastArea->screen) ? lastArea : std::nullopt;
}

} // namespace ov::computer

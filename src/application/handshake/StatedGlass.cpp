/*
 * Keeps track of which picture sizes may still arrive while panels change. `state` compares each
 * new panel with the older ones, `pictureShown` drops the older ones once they are outdated, and
 * `admits` asks whatever remains.
 */
#include "application/handshake/StatedGlass.h"

#include <algorithm>

namespace ov {
namespace {

/// The backing size of a scaled mode that a newer panel must still admit.
std::optional<PixelSize> relevantBacking(const DisplayPanel& panel) noexcept {
    if (panel.isNativeModeActive || !panel.surfaceBackingPixelSize) {
        return std::nullopt;
    }
    const PixelSize backing = *panel.surfaceBackingPixelSize;
    if (backing.width < 2 || backing.height < 2) {
        return std::nullopt;
    }
    return backing;
}

/// `next` admits everything `old` admitted.
bool covers(const DisplayPanel& next, const DisplayPanel& old) noexcept {
    if (!next.admitsAnnouncedRaster(old.nativePixelSize)) {
        return false;
    }
    const auto backing = relevantBacking(old);
    return !backing || next.admitsAnnouncedRaster(*backing);
}

} // namespace

void StatedGlass::state(const DisplayPanel& next, std::optional<CaptureGeneration> lastAnnounced) {
    // Compared before `panel` is overwritten below, as the old panel is needed here.
    if (panel && !covers(next, *panel)) {
        earlier.push_back(*panel);
        // With 7 as the latest announced generation, pictures up to 7 keep the earlier panels and
        // 8 clears them. With none announced, the next picture shown clears them.
        earlierAfter = lastAnnounced;
    }
    // A panel that returns to a larger range makes older entries redundant, so they go at once
    // without waiting for a picture.
    std::erase_if(earlier, [&](const DisplayPanel& old) { return covers(next, old); });
    panel = next;
}

void StatedGlass::pictureShown(CaptureGeneration generation) {
    if (!earlierAfter || *earlierAfter < generation) {
        earlier.clear();
    }
}

bool StatedGlass::admits(PixelSize raster) const noexcept {
    if (!panel) {
        return false;
    }
    return panel->admitsAnnouncedRaster(raster) ||
           std::any_of(earlier.begin(), earlier.end(), [&](const DisplayPanel& old) { return old.admitsAnnouncedRaster(raster); });
}

} // namespace ov

#pragma once

#include "core/display/DisplayPanel.h"
#include "core/session/DisplaySessionEvent.h"

#include <optional>
#include <vector>

namespace ov {

/// The panels the display has stated on one connection. When a new panel no longer admits what an
/// older one did, the older one is kept in `earlier`, so that a stream the computer announced for
/// it in the meantime is still taken while the computer catches up with the change.
struct StatedGlass {
    std::optional<DisplayPanel> panel;
    std::vector<DisplayPanel> earlier;
    /// The latest announced stream generation when a panel was last moved into `earlier`.
    std::optional<CaptureGeneration> earlierAfter;

    void state(const DisplayPanel& next, std::optional<CaptureGeneration> lastAnnounced);
    /// A picture of `generation` was shown: once it is newer than every stream announced while an
    /// earlier panel was kept, the computer has caught up and the earlier panels admit nothing more.
    void pictureShown(CaptureGeneration generation);
    /// The current panel or any earlier one admits the raster; false while nothing was stated.
    bool admits(PixelSize raster) const noexcept;

    friend bool operator==(const StatedGlass&, const StatedGlass&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::StatedGlass> {
    std::size_t operator()(const ov::StatedGlass& g) const noexcept {
        std::size_t seed = ov::hashValues(g.panel, g.earlierAfter);
        ov::hashRange(seed, g.earlier);
        return seed;
    }
};
